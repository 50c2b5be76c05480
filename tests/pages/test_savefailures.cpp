// Every page save whose document cannot be written, offscreen: users and roles, saved views and
// their groups, tour plans, the event configuration and the e-map. Each says so, and afterwards the
// documents hold what they held and the page shows what they hold.
#include "../core/filesizelimit.h"
#include "docfixture.h"
#include "emapfixture.h"
#include "savefailuresusers.h"

#include "data/alarmlinkconfig.h"
#include "data/xmlmonitorscheme.h"
#include "data/xmlviewinfo.h"
#include "pages/alarmconfig/eventcfg.h"
#include "pages/emap/emapeditpage.h"
#include "pages/emap/mappicturecopy.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/liveview/videogroupadddialog.h"
#include "pages/liveview/viewtreewidget.h"
#include "pages/tour/tourtaskwidget.h"
#include "quadrix/quadrix.h"
#include "widgets/devicetreewidget.h"
#include "widgets/information.h"
#include "widgets/messageseam.h"
#include "widgets/organizationsignals.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

// Gives the item texts in row order, so a plan that was added, removed or moved shows up when two
// results are compared.
QStringList ListTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

using docfixture::ReadFile;
using docfixture::WriteFile;
using savefailures::SaveCase;
using savefailures::TreeTexts;

// Each row names a step, and Make() turns it into a SaveCase: the files at stake, a function that
// reads what is shown, the action that saves, and a last check. The test records files and
// display, makes writing fail, runs the action and compares. Whatever the pages tell the user is
// collected in m_told through the callbacks of their environments.
class TestSaveFailures : public QObject
{
    Q_OBJECT
    EmapFixture f;
    COrganizationSignals m_signals;
    QTemporaryDir m_dir;
    QTemporaryDir m_sources;
    QStringList m_told;
    // Owns the pages of the current row. It is declared last and therefore destroyed first, while
    // the fixture, signals and folders that the pages use still exist.
    std::vector<std::unique_ptr<QWidget>> m_pages;

    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key)); }
    QString Views() const { return XMLViewInfo::FilePath(); }
    QString Scheme() const { return m_dir.filePath(QStringLiteral("MonitorScheme.xml")); }
    QString Links() const { return f.store.dir.filePath(QStringLiteral("alarmlink.xml")); }

    // Hands the page to m_pages and returns the plain pointer for the lambdas to capture. That
    // pointer is valid until cleanup() clears the list.
    template <class T>
    T* Keep(T* page)
    {
        m_pages.emplace_back(page);
        return page;
    }

    // Groups 2 "Gate" and 10 "Yard", view 3 "Entrance" in Gate; padded past the limit.
    void WriteViews()
    {
        // A failing QVERIFY returns from this function only. The caller goes on building its case,
        // and the test notices the failure after Make().
        QVERIFY(
            WriteFile(Views(),
                      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ViewInfo>" + savefailures::kPadding
                          + +"<MaxID value=\"11\" /><ViewGroud><Groud id=\"2\" Name=\"Gate\" />"
                             "<Groud id=\"10\" Name=\"Yard\" /></ViewGroud><View><monitor id=\"3\" Groudid=\"2\" "
                             "ScreenNumber=\"1\" Name=\"Entrance\"><Wnd WndNo=\"0\" RealPlayType=\"2\" DevID=\"10\" "
                             "ChannelNo=\"1\" PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"0\" /></monitor></View>"
                             "</ViewInfo>"));
    }

    SaveCase Views(const QString& step)
    {
        WriteViews();
        CLiveViewEnv env = f.Env();
        env.inform = [this](const QString& t) { m_told << t; };
        // Any question is answered with yes at once, so a step doesn't stop at one.
        env.ask = [](const QString&) { return true; };
        auto* panel = Keep(new CViewTreeWidget(0, nullptr, env));
        // This can only be set once the panel exists. The live view page below is built from env
        // afterwards and so gets the callback that refreshes the panel.
        env.updateView = [panel] { panel->slot_updatetree(); };
        // The action is empty for now, and one of the branches below must fill it. The last check
        // is left out, although the test calls it for every case, so SaveCase has to supply a
        // default.
        SaveCase c{{Views()}, [panel] { return TreeTexts(panel->Tree()); }, {}};
        // The search is recursive because views lie below their groups. Without a match value(0)
        // is a null pointer, and the tree is left with no current item.
        auto select = [panel](const char* name) {
            panel->Tree()->setCurrentItem(
                panel->Tree()->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive).value(0));
        };
        if (step == "view save") {
            auto* live = Keep(new CLiveViewWidget(0, nullptr, env));
            // Stands in for the question about name and group. "10" is the id of the group "Yard"
            // from WriteViews().
            live->SetSaveViewAsker([](QString& name, QString& group) {
                name = QStringLiteral("Morning");
                group = QStringLiteral("10");
                return true;
            });
            c.act = [live] { live->SaveCurrentView(); };
        } else if (step == "group delete") {
            // Captured by value because select is a local variable and the action runs after this
            // function has returned.
            c.act = [=] {
                select("Yard");
                panel->slot_DelGroup_click();
            };
        } else if (step == "view delete") {
            c.act = [=] {
                select("Entrance");
                panel->slot_DelView_click();
            };
        } else {
            // The add and rename dialog, which stays open with the name typed.
            auto* dialog = Keep(new CVideoGroupAddDialog(nullptr, nullptr, f.store.store.get()));
            // The dialog writes to the store itself. If it reported a change, the panel would read
            // the views again, and a wrongly reported success would show in the tree texts.
            connect(dialog, &CVideoGroupAddDialog::sig_updateView, panel, &CViewTreeWidget::slot_updatetree);
            dialog->SetMode(step == "view rename" ? CVideoGroupAddDialog::KindView
                                                  : CVideoGroupAddDialog::KindViewGroup);
            if (step != "group add") {
                dialog->SetRenameMode();
                // The ids come from WriteViews(): 3 is the view "Entrance", 10 the group "Yard".
                // Adding a group needs neither an id nor the rename mode.
                dialog->SetId(step == "view rename" ? 3 : 10);
            }
            // After the failed save the user must still have the dialog and the typed name, to try
            // again without typing it anew.
            c.after = [dialog] {
                QVERIFY(dialog->isVisible());
                QCOMPARE(dialog->lineGroudName->text(), QStringLiteral("Porch"));
            };
            c.act = [dialog] {
                // The dialog has to be shown first, as the last check asks whether it is still
                // visible.
                dialog->show();
                dialog->lineGroudName->setText(QStringLiteral("Porch"));
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            };
        }
        return c;
    }

    SaveCase Tour()
    {
        XMLMonitorScheme& scheme = f.store.store->MonitorScheme();
        // The folder is shared by all rows, so a file left there is removed before the plans are
        // loaded.
        QFile::remove(Scheme());
        scheme.Load(Scheme().toUtf8().constData());
        scheme.CreatePlan("Morning");
        // QVERIFY contains a plain return and would not compile in a function that returns a
        // value, so qVerify is called directly. It records the failure, which the test picks up
        // after Make(). The save has to work here, to give the failing one a file with "Morning"
        // to leave intact.
        QTest::qVerify(scheme.Save() == 0, "scheme.Save() == 0", "", __FILE__, __LINE__);
        CTourEnv env;
        env.store = f.store.store.get();
        env.ask = [](const QString&) { return true; };
        env.inform = [this](const QString& t) { m_told << t; };
        env.hint = [](const QString&) {};
        env.updateCmbTourPlan = [] {};
        env.planEdited = [](const CMonitorPlan*) {};
        auto* page = Keep(new CTourTaskWidget(nullptr, env));
        // The action adds a plan. The list must afterwards hold the same texts as before, so the
        // new plan may not stay visible when it couldn't be written.
        return {{Scheme()}, [page] { return ListTexts(page->PlanList()); }, [page] { page->slot_addItem(); }};
    }

    SaveCase EventConfiguration()
    {
        QFile::remove(Links());
        CEventCfgEnv env;
        env.store = f.store.store.get();
        env.notices = &m_signals;
        // Both questions are answered in code, with no and with discard, so nothing waits for a
        // person.
        env.ask = [](const QString&) { return false; };
        env.askSaveDiscard = [](const QString&) { return int(CInformation::ChoiceDiscard); };
        env.inform = [this](const QString& t) { m_told << t; };
        // Notices are dropped and don't reach m_told, so only what goes through inform counts as
        // the message of the failed save.
        env.notice = [](QWidget*, const QString&) {};
        auto* page = Keep(new CEventCfg(nullptr, env));
        COrganizationData* store = f.store.store.get();
        // What alarms are linked by: the store's configuration of the source.
        auto shown = [store] {
            // The lock is held until the texts are built, because Find() returns a pointer into
            // the shared configuration.
            std::lock_guard<std::mutex> lock(store->AlarmLinkLock());
            CAlarmLinkConfig& links = store->AlarmLinkConfig();
            // Counts and link come from the store, not from the page's widgets. An edit that
            // reached the store although its file was not written would change one of the two
            // lines.
            return QStringList{QStringLiteral("sources %1").arg(links.ItemCount()),
                               QStringLiteral("10:1 linked %1").arg(links.Find(10, 1, 1) != nullptr)};
        };
        auto act = [page] {
            // The signal replaces a click on channel 1 of device 10, the source that shown looks
            // up. It must come before the buttons, which act on the chosen source.
            emit page->SourceTree()->sig_currentCHNNL(10, 1, 1);
            page->findChild<QPushButton*>(QStringLiteral("btnOpen"))->click();
            page->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        };
        return {{Links()}, shown, act};
    }

    SaveCase Emap()
    {
        const QString path = CMapDocument::PathIn(f.data.path());
        QFile::remove(path);
        CEmapEnv env = f.MapEnv();
        env.hint = [](const QString&) {};
        env.inform = [this](const QString& t) { m_told << t; };
        // The picture lies outside the maps folder, because adding it to a map means copying it
        // there.
        const QString picture = m_sources.filePath(QStringLiteral("hall.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(picture);
        // Replaces the dialog for a new picture. Copy() fills in the file name, and false ends the
        // adding when the copy did not succeed.
        env.addPicture = [this, picture](QString& file, QString& name, QString& description) {
            if (CMapPictureCopy::Copy(picture, f.MapsFolder(), &file) != CMapPictureCopy::Copied)
                return false;
            name = QStringLiteral("hall");
            description = QString();
            return true;
        };
        auto* page = Keep(new CEMapEditPage(nullptr, env));
        // The counter is shared because the connection and the shown function both use it after
        // this function has returned.
        auto updates = std::make_shared<int>(0);
        connect(page, &CEMapEditPage::sig_updateMap, page, [updates] { ++*updates; });
        // The maps shown elsewhere are read again on each update; the page keeps the edits marked
        // unsaved, so leaving it asks.
        auto shown = [updates] { return QStringList{QStringLiteral("updates %1").arg(*updates)}; };
        auto act = [page] {
            page->on_newMapSource_clicked();
            // Save() must report the failure to its caller too, not only to the user.
            QVERIFY(!page->Save());
        };
        return {{path}, shown, act, [page] { QVERIFY(page->Modified()); }};
    }

    // The first word of the step selects the page, and "group" means view groups here. Any other
    // text ends up at the e-map, so a new kind of step needs its own branch before the last
    // return.
    SaveCase Make(const QString& step)
    {
        // The pages made there go into m_pages as well, so cleanup() covers them.
        if (step.startsWith("user") || step.startsWith("role"))
            return savefailures::UsersCase(
                step, f.store.store.get(), [this](const QString& t) { m_told << t; }, m_pages);
        if (step.startsWith("view") || step.startsWith("group"))
            return Views(step);
        if (step == "tour plan")
            return Tour();
        if (step == "event configuration")
            return EventConfiguration();
        return Emap();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.Setup());
        QVERIFY(m_dir.isValid());
        CLiveViewWidget::InstallVideoWidgets();
        // Messages sent through the seam land in the same list as those from the pages' own
        // callbacks, so a message given twice by different ways is noticed.
        CMessageSeam::Install([this](const QString& t) { m_told << t; });
    }
    // Runs before each row, so no row sees the messages or the store changes of the one before.
    void init()
    {
        f.Reset();
        m_told.clear();
    }
    // Runs after failed rows too, so the pages are gone before init() resets the fixture they use.
    void cleanup() { m_pages.clear(); }
    // The installed function captures this object and must not outlive it.
    void cleanupTestCase() { CMessageSeam::Install({}); }

    // The documents of users, roles and views are read afresh by each step; they are made to fail
    // as on a full disk. The others are held by their pages and written whole; a folder stands in
    // their place while they are saved.
    void saveThatFailsSaysSoAndChangesNothing_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("message");
        // These are translation keys. The test translates them before comparing, as the pages show
        // the translated text.
        const QString users = QStringLiteral("User.The users and roles could not be saved.");
        const QString views = QStringLiteral("LiveView.The views could not be saved.");
        for (const char* step : {"user add", "user modify", "role modify", "role delete"})
            QTest::newRow(step) << step << true << users;
        for (const char* step :
             {"view save", "view rename", "group add", "group rename", "group delete", "view delete"})
            QTest::newRow(step) << step << true << views;
        QTest::newRow("tour plan") << "tour plan" << false << "TourTask.The tour plans could not be saved.";
        QTest::newRow("event configuration")
            << "event configuration" << false << "EventCfg.The alarm scheme could not be written to its file.";
        QTest::newRow("e-map") << "e-map" << false << "Emap.The maps could not be saved!";
    }
    void saveThatFailsSaysSoAndChangesNothing()
    {
        QFETCH(QString, step);
        QFETCH(bool, fullDisk);
        QFETCH(QString, message);
        SaveCase c = Make(step);
        // A failed check inside Make() doesn't end this function, so it has to be asked for.
        // Otherwise the test would go on with a half-built case.
        if (QTest::currentTestFailed())
            return;
        // Read after Make(), so that the files written while building the case count as the state
        // to be kept.
        QMap<QString, QByteArray> before;
        for (const QString& file : c.files)
            before.insert(file, ReadFile(file));
        const QStringList shown = c.shown();
        if (fullDisk) {
            // Lives only in this block, around the action, and not during the checks that follow.
            CFileSizeLimit full(savefailures::kLimit);
            // Without a working limit the save would succeed, and the checks below would fail for
            // a misleading reason.
            QVERIFY(full.IsSet());
            c.act();
        } else {
            // The file is moved aside for the save and put back after.
            const QString file = c.files.first();
            // QFile::rename doesn't overwrite, so a leftover file of that name would make the move
            // fail.
            QVERIFY(!QFile::exists(file + ".away"));
            // A document that was never written has nothing to move, which is accepted here and
            // when putting it back.
            QVERIFY(!QFile::exists(file) || QFile::rename(file, file + ".away"));
            // With a folder at its path the file can't be opened for writing, so the save fails.
            QVERIFY(QDir().mkpath(file));
            c.act();
            // The folder has to go first, as the path must be free for the rename that brings the
            // document back.
            QVERIFY(QDir(file).removeRecursively());
            QVERIFY(!QFile::exists(file + ".away") || QFile::rename(file + ".away", file));
        }
        // Comparing the whole list demands exactly one message: silence fails, and so does saying
        // it twice.
        QCOMPARE(m_told, QStringList{Tr(message.toLatin1().constData())});
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(ReadFile(it.key()) == it.value(), qPrintable(it.key()));
        // QTRY_COMPARE keeps the event loop running while the values differ, so a page may restore
        // its display a little later.
        QTRY_COMPARE(c.shown(), shown);
        c.after();
    }
};

QTEST_MAIN(TestSaveFailures)
#include "test_savefailures.moc"
