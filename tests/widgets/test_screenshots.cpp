#include "handlefixture.h"
#include "widgetfixture.h"

#include "data/datafoldercheck.h"
#include "handles/devicehandle.h"
#include "mainwindow/aboutdialog.h"
#include "mainwindow/lockdialog.h"
#include "mainwindow/logservice.h"
#include "pages/liveview/organizationswnd.h"
#include "widgets/cpuandram.h"
#include "widgets/devicetreewidget.h"
#include "widgets/devicework.h"
#include "widgets/defdatetimeedit.h"
#include "widgets/definecalendar.h"
#include "widgets/filelineedit.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "widgets/iplineedit.h"
#include "widgets/organizationsignals.h"
#include "widgets/ptzbuttons.h"
#include "widgets/skinicons.h"
#include "widgets/waitingdialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {
struct StillSampler : ISystemSampler
{
    CpuTimes t;
    bool ReadCpuTimes(CpuTimes& out) override
    {
        t.total += 100;
        t.idle += 63;
        out = t;
        return true;
    }
    int MemoryLoad() override { return 58; }
    int OwnMemoryMB() override { return 120; }
};

// Distinct colours of the visible (not transparent) pixels, up to a limit.
int DistinctColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0)
                seen.insert(p);
            if (seen.size() > 64)
                return seen.size();
        }
    return seen.size();
}

// Texts that are translation keys or designer placeholders, and texts that do not fit.
QStringList TextProblems(QWidget* root)
{
    static const QRegularExpression rawKey(
        QStringLiteral("^(MyCtrl|Main|EventCfg|LiveView|PlayBack|Device|Tip)\\.|^TextLabel$"));
    QStringList problems;
    auto check = [&](QWidget* w, const QString& text) {
        if (rawKey.match(text).hasMatch())
            problems << QStringLiteral("raw text '%1' in %2").arg(text, w->objectName());
    };
    for (auto* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        check(label, label->text());
        if (!label->wordWrap() && !label->text().isEmpty()
            && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            problems << QStringLiteral("clipped label '%1' (%2 px in %3)")
                            .arg(label->text())
                            .arg(label->fontMetrics().horizontalAdvance(label->text()))
                            .arg(label->contentsRect().width());
    }
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        check(button, button->text());
        const int needed = button->fontMetrics().horizontalAdvance(button->text())
            + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        if (needed > button->width() - 4)
            problems << QStringLiteral("clipped button '%1' (%2 px in %3)")
                            .arg(button->text())
                            .arg(needed)
                            .arg(button->width());
    }
    for (auto* box : root->findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            check(box, box->itemText(i));
    // Tree rows: their texts and every line of their tool tips, and a text the row cuts.
    for (auto* tree : root->findChildren<QTreeWidget*>()) {
        if (!tree->isVisible())
            continue;
        const int icon = tree->iconSize().isValid() ? tree->iconSize().width()
                                                    : tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            check(tree, item->text(0));
            for (const QString& line : item->toolTip(0).split(QLatin1Char('\n')))
                check(tree, line);
            const QRect row = tree->visualItemRect(item);
            if (row.isEmpty() || !tree->viewport()->rect().intersects(row))
                continue;
            const int needed = tree->fontMetrics().horizontalAdvance(item->text(0))
                + (item->icon(0).isNull() ? 0 : icon + 4);
            if (needed > row.width() - 4)
                problems
                    << QStringLiteral("clipped row '%1' (%2 px in %3)").arg(item->text(0)).arg(needed).arg(row.width());
        }
    }
    return problems;
}
} // namespace

class TestScreenshots : public QObject
{
    Q_OBJECT
    widgetfixture::FakeClock m_clock;
    QString m_out;

    // Shows the subject, keeps its picture and checks it.
    void Shoot(int skin, const QString& name, QWidget* subject, QWidget* picture = nullptr)
    {
        if (!subject->isVisible())
            subject->show();
        QVERIFY(QTest::qWaitForWindowExposed(subject));
        QWidget* target = picture ? picture : subject;
        // Layouts and polish that show() posted run before the picture is taken.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QImage image = target->grab().toImage();
        const QString path = QStringLiteral("%1/skin%2/%3.png").arg(m_out).arg(skin).arg(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(image.save(path));
        QVERIFY2(DistinctColours(image) >= 3, qPrintable(name + " looks blank"));
        const QStringList problems = TextProblems(target);
        QVERIFY2(problems.isEmpty(), qPrintable(name + ": " + problems.join("; ")));
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        m_out = QCoreApplication::applicationDirPath() + "/screenshots";
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->strUserName = "operator";
        ctx->strName = "Lumora";
        ctx->strVersion = "0.1.0";
        ctx->strRealseData = "2026-12-12";
        ctx->strEmail = "support@lumora.example";
        ctx->strHome = "https://lumora.example";
        ctx->strContact = "+1 555 0100";
    }

    void dialogs_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void dialogs()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);

        {
            CInformation box;
            box.SetText("The device could not be reached. Check its address and try again.");
            box.ShowCancelButton();
            Shoot(skin, "information", &box);
        }
        {
            auto* hint = new CHintDialog();
            hint->SetClock(m_clock.Fn());
            hint->AddHint("The settings were saved.", 0);
            hint->AddHint("/home/operator/Lumora/Download/ch01_20261212.mp4", 1);
            hint->AddHint("The processor load is high.", 2);
            hint->ShowHint();
            m_clock.now += 2000;
            hint->Tick();
            Shoot(skin, "hint", hint);
            hint->close();
        }
        {
            CLockDialog lock(
                nullptr, [](const QString&) { return QString("00"); }, m_clock.Fn());
            lock.resize(325, 169);
            lock.show();
            lock.findChild<QLineEdit*>("linePassword")->setText("guess");
            lock.findChild<QPushButton*>("btnOk")->click();
            m_clock.now += 60000;
            Shoot(skin, "lock", &lock);
        }
        {
            CAboutDialog about;
            about.resize(325, 169);
            Shoot(skin, "about", &about);
        }
        {
            QWidget panel;
            panel.setObjectName("editors");
            auto* layout = new QVBoxLayout(&panel);
            auto* edit = new DefDateTimeEdit(&panel);
            edit->getDateTime(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 0)));
            layout->addWidget(edit);
            auto* ip = new CIPLineEdit(&panel);
            ip->SetOctet(192, 0);
            ip->SetOctet(168, 1);
            ip->SetOctet(1, 2);
            ip->SetOctet(64, 3);
            ip->setMinimumHeight(24);
            layout->addWidget(ip);
            auto* file = new CFileLineEdit(&panel);
            file->setText("/home/operator/Lumora/Record");
            file->setMinimumHeight(24);
            layout->addWidget(file);
            panel.resize(260, 120);
            Shoot(skin, "editors", &panel);

            // The calendar as it drops down from the field.
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
            QWidget* popup = edit->Calendar()->window();
            QVERIFY(popup != &panel);
            if (!popup->isVisible())
                popup->show();
            QTRY_VERIFY(popup->isVisible());
            Shoot(skin, "calendar", popup);
            popup->hide();
        }
        {
            CPUandRAM meter(nullptr, {}, std::make_unique<StillSampler>());
            meter.Stop();
            meter.TimerUpdate();
            meter.resize(150, 88);
            Shoot(skin, "meter", &meter);
        }
        {
            QWidget host;
            host.setObjectName("ptz");
            auto* layout = new QHBoxLayout(&host);
            layout->addWidget(new CPTZButtons(&host));
            auto* spinner = new CWaitingDialog(&host);
            spinner->setFixedSize(80, 80);
            spinner->SetShowWhenStopped(true);
            layout->addWidget(spinner);
            Shoot(skin, "ptz_and_waiting", &host);
        }
    }

    // The live page's channel tree while a voice talk runs: the talking device's row carries the
    // badge, and its tool tip the line that says how to stop it.
    void channelTreeWithTalk_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void channelTreeWithTalk()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        CAppContext* ctx = CAppContext::GetInstance();
        const QString user = ctx->strUserName;
        ctx->strUserName = QStringLiteral("admin"); // every row shown
        handlefixture::Store store;
        QVERIFY(store.Load());
        store.SetLogin(10, 110, 2);
        handlefixture::FakeWindow window;
        window.talkChanged = [] { emit COrganizationSignals::GetInstance()->sig_TalkChanged(); };
        CDeviceHandle handle(&window, store.store.get(), ctx);
        CLiveViewEnv env;
        env.store = store.store.get();
        env.handle = &handle;
        env.listenWindow = [](QObject*, const CLiveViewEnv::WindowListener&) {};
        COrganizationswnd tree(0, nullptr, env);
        tree.resize(210, 260);
        handle.StartTalk(10, 2, 0);
        const auto silence = qScopeGuard([&] {
            handle.StopTalk(10);
            ctx->strUserName = user;
            ctx->BuildDeviceRights();
        });
        const auto rows = tree.Tree()->findItems("Cam A", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first()->toolTip(0).contains('\n'));
        Shoot(skin, "tree_talk", &tree);
    }

    // What the operator reads when closing a page or the program would stop running work, and
    // when a save or a log write failed and is waiting: whole, in either skin.
    void waitingWorkMessages_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void waitingWorkMessages()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        CInitLanguage* language = CInitLanguage::GetInstance();
        auto tr = [language](const char* key) { return language->Translate(QString::fromUtf8(key)); };
        const QString downloads = QStringLiteral("\n  NVR-64 CH3 2026-12-15 08:00:00 - 09:00:00"
                                                 "\n  NVR-64 CH4 2026-12-15 08:00:00 - 09:00:00");
        CPendingOperations::Summary waiting;
        waiting.deleted = 3;
        waiting.modified = 1;
        waiting.keptIn = QStringLiteral("/home/operator/Lumora/Organization/ProcessInfo.waiting");
        CDataFolderCheck::Result start;
        start.restored.append({QStringLiteral("/home/operator/Lumora/Organization/Config.ini"),
                               QStringLiteral("/home/operator/Lumora/Organization/Config.ini.bad"), QString()});
        start.renamed.append({QStringLiteral("/home/operator/Lumora/Organization/roleinfo.xml"),
                              QStringLiteral("/home/operator/Lumora/Organization/roleinfo.xml.bad"), QString()});
        start.journals.append({QStringLiteral("/home/operator/Lumora/Organization/ProcessInfo.waiting"),
                               QStringLiteral("/home/operator/Lumora/Organization/ProcessInfo.waiting.bad"),
                               QStringLiteral("cut short or damaged; 2 whole records in it could be read")});
        const QStringList notices = CDataFolderCheck::Notices(start);
        QCOMPARE(notices.size(), 3);
        CPendingOperations::Summary lost = waiting;
        lost.lost = lost.Total();
        const CPendingOperations::Unkept unkept{4, waiting.keptIn};
        CDeviceWork deviceWork;
        deviceWork.recordings = QStringList{"NVR-64 CH3", "NVR-64 CH4"};
        deviceWork.talks = QStringList{"NVR-64"};
        deviceWork.playbacks = QStringList{"NVR-64 CH7"};
        deviceWork.downloads = QStringList{"NVR-64 CH2, 2024-05-03 08:00:00 (NVR-64_CH2_20240503080000.mp4)"};
        // A log out breaks the downloads off until the next login; a delete ends them.
        CDeviceWork loggingOut = deviceWork;
        loggingOut.downloadsResume = true;
        const QList<QPair<QString, QString>> questions{
            {"close_live", tr("LiveView.Closing this page stops the local recordings of its windows. Close it?")},
            {"close_playback",
             tr("PlayBack.Closing this page stops these downloads:") + downloads + "\n"
                 + tr("PlayBack.What they wrote so far stays in %1. Close the page?")
                       .arg("/home/operator/Lumora/Download")},
            {"close_program",
             tr("Main.Are you sure to exit application?") + "\n\n" + tr("Main.These local recordings stop:")
                 + "\n  IPC-Front CH1\n  IPC-Front CH2\n\n" + tr("Main.This voice talk ends:") + "\n  IPC-Gate"},
            {"close_live_talk",
             tr("LiveView.Closing this page stops its local recordings and the talk with %1. Close it?")
                 .arg("IPC-Gate")},
            {"logout_device", loggingOut.Question(tr("LiveView.Log out %1?").arg("NVR-64"))},
            {"delete_device", deviceWork.Question(tr("Device.Are you sure to delete the device?"))},
            {"download_again",
             tr("PlayBack.This record was downloaded already:") + "\n"
                 + "/home/operator/Lumora/Download/NVR-64_CH2_20240503080000.mp4\n"
                 + tr("PlayBack.Download it again into a new file?")},
        };
        for (const auto& [name, text] : questions) {
            CInformation box;
            box.SetKind(CInformation::KindQuestion);
            box.SetText(text);
            box.ShowCancelButton();
            Shoot(skin, name, &box);
        }
        const QList<QPair<QString, QString>> notes{
            {"records_waiting", CLogService::WaitingRecordsText(waiting)},
            {"records_lost_at_close", CLogService::WaitingRecordsText(lost)},
            {"records_kept_nowhere", CLogService::UnkeptRecordsText(unkept)},
            {"config_restored", notices[0]},
            {"journal_damaged", notices[1]},
            {"names_renumbered", notices[2]},
        };
        for (const auto& [name, text] : notes) {
            QVERIFY(!text.isEmpty());
            CInformation box;
            box.SetKind(CInformation::KindWarning);
            box.SetText(text);
            Shoot(skin, name, &box);
        }
    }
};

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
