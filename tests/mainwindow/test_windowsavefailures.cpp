// Every save path of the main window with its document unwritable: a folder stands where the file
// belongs, which stops root too. Each path tells the operator once, naming the file, and what the
// program shows is what the file holds once it can be written again; a change data.xml never got
// is told again at exit.
#include "mainwindowfixture.h"
#include "savefailurefixture.h"

#include "core/initlanguage.h"
#include "core/startup.h"
#include "core/tabtype.h"
#include "logic/deviceref.h"
#include "logic/mainwindowops.h"
#include "mainwindow/sessionfiles.h"
#include "pages/devices/deviceswidget.h"
#include "widgets/iconbutton.h"
#include "widgets/porttable.h"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <thread>

using namespace mwfixture;

namespace {
enum class SavePath {
    RowDelete,    // the Devices page's row button
    TickedDelete, // the Devices page's ticked rows
    CloudDelete,  // the login module's thread, as a cloud account's delete
    GroupDelete,
    GroupAdd,
    GroupRename,
    LastPage,
    Preview,
    SwitchUser,
};

QString Path(const QString& name)
{
    return DataFolder() + QLatin1Char('/') + name;
}

QPushButton* RowButton(CPortTable* table, int row, const char* name)
{
    QWidget* cell = table->cellWidget(row, CDevicesWidget::kOperationColumn);
    return cell ? cell->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

bool GroupNamed(const char* name)
{
    return COrganizationData::GetInstance()->GetOrganizationIdByName(name) != 0;
}
} // namespace

Q_DECLARE_METATYPE(SavePath)

class TestWindowSaveFailures : public QObject
{
    Q_OBJECT

    struct Seams
    {
        QStringList informed; // the main window's message boxes
        QStringList pageTold; // the Devices page's own
    };

    static std::unique_ptr<FatherTabWidget> MakeWindow(Seams& s)
    {
        return SaveFailureWindow([&s](const QString& text) { s.informed << text; });
    }

    static std::unique_ptr<CDevicesWidget> DevicesPage(Seams& s)
    {
        return SaveFailureDevicesPage([&s](const QString& text) { s.pageTold << text; });
    }

    static int CountTold(const QStringList& told, const QString& text, const QString& file)
    {
        return int(std::count_if(told.begin(), told.end(),
                                 [&](const QString& t) { return t.contains(text) && t.contains(file); }));
    }

private slots:
    void initTestCase() { Setup(); }
    void init()
    {
        FreshStart();
        FatherTabWidget::ClearRestartRequest();
    }

    void failedSaveIsToldAndTheFileHoldsWhatIsShown_data()
    {
        QTest::addColumn<SavePath>("path");
        QTest::addColumn<QString>("file");
        const QString data = QStringLiteral("data.xml");
        QTest::newRow("row delete") << SavePath::RowDelete << data;
        QTest::newRow("ticked delete") << SavePath::TickedDelete << data;
        QTest::newRow("cloud delete") << SavePath::CloudDelete << data;
        QTest::newRow("group delete") << SavePath::GroupDelete << data;
        QTest::newRow("group add") << SavePath::GroupAdd << data;
        QTest::newRow("group rename") << SavePath::GroupRename << data;
        QTest::newRow("tabs at exit") << SavePath::LastPage << QStringLiteral("LastPage.xml");
        QTest::newRow("live windows at exit") << SavePath::Preview << QStringLiteral("preview.xml");
        QTest::newRow("switch user") << SavePath::SwitchUser << QStringLiteral("Config.ini");
    }

    void failedSaveIsToldAndTheFileHoldsWhatIsShown()
    {
        QFETCH(SavePath, path);
        QFETCH(QString, file);
        CAppContext* ctx = CAppContext::GetInstance();
        COrganizationData* store = COrganizationData::GetInstance();
        Seams s;
        auto w = MakeWindow(s);
        std::unique_ptr<CDevicesWidget> page;
        if (path == SavePath::RowDelete || path == SavePath::TickedDelete)
            page = DevicesPage(s);

        // The layouts a former run left, so that what the next start finds can be read back.
        const QVector<CSessionFiles::Page> formerTabs{{-1, 0, 10, 20, {TAB_LIVE}}};
        QVERIFY(CSessionFiles::WriteLastPage(Path(QStringLiteral("LastPage.xml")), formerTabs));
        CSessionFiles::Preview formerLive;
        formerLive.valid = true;
        formerLive.screenNumber = 41;
        QVERIFY(CSessionFiles::WritePreview(Path(QStringLiteral("preview.xml")), formerLive));
        QSettings(Path(QStringLiteral("Config.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Login/AutoLogin"), QStringLiteral("true"));

        BlockedFile blocked(Path(file));
        QVERIFY(blocked.IsBlocked());
        ORG_INFO org;
        // What the file must hold once it can be written: the marker of the changed item, whether
        // the program shows it, and whether it should once the change is kept (added or renamed).
        QByteArray marker;
        std::function<bool()> shown;
        bool shownAfterChange = false;
        QString told;
        switch (path) {
        case SavePath::RowDelete: {
            const int row = RowOf(page->tableAll, 10);
            QVERIFY(row >= 0);
            QPushButton* del = RowButton(page->tableAll, row, "btndelete");
            QVERIFY(del);
            del->click();
            marker = "DevName=\"Cam A\"";
            shown = [] { return Held(10); };
            break;
        }
        case SavePath::TickedDelete:
            for (int id : {10, 12}) {
                const int row = RowOf(page->tableAll, id);
                QVERIFY(row >= 0);
                page->tableAll->item(row, 0)->setCheckState(Qt::Checked);
            }
            page->btnDelete->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Held(10) && !Held(12) && page->btnDelete->isEnabled(), 10000);
            marker = "Adress=\"10.0.0.2\"";
            shown = [] { return Held(12); };
            break;
        case SavePath::CloudDelete: {
            // The login module deletes on its own thread; the message comes on the window's.
            const DEVICE_INFO d = *CDeviceRef(store->GetDevice(11)).get();
            std::thread module([d] { CMainWindowOps::Registered()->DeleteDevice(d); });
            module.join();
            marker = "DevName=\"Cloud cam\"";
            shown = [] { return Held(11); };
            break;
        }
        case SavePath::GroupDelete:
            QCOMPARE(store->GetOrganization(3, &org), 0);
            QVERIFY(CMainWindowOps::Registered()->DeleteGroupOrg(org) != 0);
            marker = "OrgName=\"Floor &amp; 1\"";
            shown = [] { return GroupNamed("Floor & 1"); };
            break;
        case SavePath::GroupAdd:
            org.OrgID = 1;
            qstrncpy(org.OrgName, "Annex", sizeof org.OrgName);
            QVERIFY(CMainWindowOps::Registered()->AddGroupOrg(&org) != 0);
            marker = "OrgName=\"Annex\"";
            shown = [] { return GroupNamed("Annex"); };
            shownAfterChange = true;
            break;
        case SavePath::GroupRename:
            QCOMPARE(store->GetOrganization(1, &org), 0);
            qstrncpy(org.OrgName, "Site North", sizeof org.OrgName);
            QVERIFY(CMainWindowOps::Registered()->EditGroupOrg(org) != 0);
            marker = "OrgName=\"Site North\"";
            shown = [] { return GroupNamed("Site North"); };
            shownAfterChange = true;
            break;
        case SavePath::LastPage:
            ctx->nInit = 2;
            w->SavePreview();
            break;
        case SavePath::Preview:
            ctx->bRecoverPreview = true;
            w->SavePreview();
            break;
        case SavePath::SwitchUser: w->slo_Switch_click(); break;
        }

        if (file == QLatin1String("data.xml")) {
            told = Tr("Main.The change could not be written to data.xml. It stays for this session and is written "
                      "again on its own:");
            // Told once, by the main window, whichever path made the change.
            QTRY_COMPARE_WITH_TIMEOUT(CountTold(s.informed, told, file), 1, 10000);
            QVERIFY2(s.pageTold.isEmpty(), qPrintable(s.pageTold.join('\n')));
            // The change is kept for the session (the page shows it) ...
            QCOMPARE(shown(), shownAfterChange);
            if (page)
                QTRY_COMPARE_WITH_TIMEOUT(RowOf(page->tableAll, 10), -1, 10000);
            // ... and an exit before the file could take it says so.
            s.informed.clear();
            w->SavePreview();
            QCOMPARE(CountTold(s.informed,
                               Tr("Main.These files could not be written at exit; the next start finds "
                                  "them as they were before:"),
                               file),
                     1);
            // Once the file can be written, the next try (the autosave's) makes it hold what is shown.
            blocked.Release();
            QCOMPARE(store->SaveChange(), 0);
            QFile saved(Path(file));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll().contains(marker), shown());
        } else if (path == SavePath::SwitchUser) {
            QCOMPARE(CountTold(s.informed,
                               Tr("Main.The automatic login could not be turned off; the login window opens anyway."),
                               file),
                     1);
            QVERIFY(FatherTabWidget::RestartRequested());
            blocked.Release();
            // The file still says log in automatically (read as bytes: this process's settings
            // cache keeps the change it could not write); the next instance asks all the same.
            QFile config(Path(file));
            QVERIFY(config.open(QIODevice::ReadOnly));
            QVERIFY(config.readAll().contains("AutoLogin=true"));
            QVERIFY(LoginAsked(RestartArguments({}, FatherTabWidget::RestartAsksLogin())));
            FatherTabWidget::ClearRestartRequest();
            QVERIFY(!FatherTabWidget::RestartAsksLogin());
        } else {
            QCOMPARE(CountTold(s.informed,
                               Tr("Main.These files could not be written at exit; the next start finds them as they "
                                  "were before:"),
                               file),
                     1);
            // data.xml had nothing unsaved: its name is not in the message.
            QCOMPARE(CountTold(s.informed, QString(), QStringLiteral("data.xml")), 0);
            blocked.Release();
            // What the next start finds is the former layout, as the message said.
            if (path == SavePath::LastPage) {
                QVector<CSessionFiles::Page> pages;
                QVERIFY(CSessionFiles::ReadLastPage(Path(file), &pages));
                QCOMPARE(pages.size(), 1);
                QCOMPARE(pages[0].tabs, formerTabs[0].tabs);
            } else {
                QCOMPARE(CSessionFiles::ReadPreview(Path(file)).screenNumber, 41);
            }
        }
        ctx->nInit = 0;
        ctx->bRecoverPreview = false;
    }

    // A session layout that can be written says nothing at exit.
    void writableExitSaysNothing()
    {
        CAppContext* ctx = CAppContext::GetInstance();
        Seams s;
        auto w = MakeWindow(s);
        ctx->nInit = 2;
        ctx->bRecoverPreview = true;
        w->SavePreview();
        QVERIFY2(s.informed.isEmpty(), qPrintable(s.informed.join('\n')));
        QVERIFY(QFileInfo(Path(QStringLiteral("LastPage.xml"))).isFile());
        QVERIFY(QFileInfo(Path(QStringLiteral("preview.xml"))).isFile());
        ctx->nInit = 0;
        ctx->bRecoverPreview = false;
    }
};

QTEST_MAIN(TestWindowSaveFailures)
#include "test_windowsavefailures.moc"
