/*
 * Puts dialogs, trees, download lists and video grids into chosen states, saves a picture of each
 * in the dark and the light skin, and fails when the picture looks blank or a text in it is
 * untranslated or cut. A test selects the skin first, builds its subject on a fixture store with
 * callbacks that stand in for devices and dialogs, drives it into the wanted state and hands it to
 * Shoot(). Shoot() saves the image and then runs DistinctColours() and TextProblems() on what it
 * took. The tests share one hand-moved clock and the program's singletons, so a test that changes
 * the user, the rights or the download folder puts them back through a scope guard.
 */
#include "downloadsettle.h"
#include "handlefixture.h"
#include "playbackfixture.h"
#include "widgetfixture.h"

#include "data/datafoldercheck.h"
#include "data/runtimetypes.h"
#include "data/storageindex.h"
#include "handles/devicehandle.h"
#include "handles/recordresume.h"
#include "logic/playsessionmap.h"
#include "mainwindow/aboutdialog.h"
#include "mainwindow/lockdialog.h"
#include "mainwindow/logservice.h"
#include "media/videowidget.h"
#include "pages/alarmconfig/eventcfg.h"
#include "pages/liveview/organizationswnd.h"
#include "pages/playback/downloaddialog.h"
#include "pages/playback/downloadnames.h"
#include "pages/playback/playbackwidget.h"
#include "pages/playback/recordquery.h"
#include "pages/playback/seachresultsdialog.h"
#include "quadrix/quadrix.h"
#include "widgets/cpuandram.h"
#include "widgets/devicetreewidget.h"
#include "widgets/devicework.h"
#include "widgets/defdatetimeedit.h"
#include "widgets/definecalendar.h"
#include "widgets/filelineedit.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "widgets/logindevicetree.h"
#include "widgets/iplineedit.h"
#include "widgets/organizationsignals.h"
#include "widgets/porttable.h"
#include "widgets/ptzbuttons.h"
#include "widgets/quadrixhost.h"
#include "widgets/skinicons.h"
#include "widgets/waitingdialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextLayout>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cerrno>
#include <functional>
#include <memory>

namespace {
// A processor and memory source with fixed figures, so that the meter's picture does not depend on
// the machine the test runs on.
struct StillSampler : ISystemSampler
{
    // Running totals, as a system's counters are: they grow with each reading and are never reset,
    // because a load is worked out from the difference between two readings.
    CpuTimes t;
    bool ReadCpuTimes(CpuTimes& out) override
    {
        // Each reading adds 100 ticks, 63 of them idle, so two readings in a row always differ by
        // 37 busy ticks in 100, which is a load of 37%.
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
    // Looks at every second pixel of every second row, a quarter of the image, which is enough to
    // tell a drawn window from an empty one.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0)
                seen.insert(p);
            // Stops at the 65th colour, so a photo-like or smoothly shaded picture does not fill
            // the set; the result is therefore never above 65 and is a count only up to there.
            if (seen.size() > 64)
                return seen.size();
        }
    return seen.size();
}

// Texts that are translation keys or designer placeholders, and texts that do not fit.
QStringList TextProblems(QWidget* root)
{
    // A raw key is one of these section names, a dot and at once a character that is no space:
    // "Main.These local recordings stop:" is caught, while a sentence that has "Main. " with a
    // space is not. The pattern is anchored at the start, so a key in the middle of a longer text
    // passes here. It is static because it is compiled once for all the pictures.
    static const QRegularExpression rawKey(QStringLiteral(
        "^(MyCtrl|Main|EventCfg|LiveView|PlayBack|Playback|Device|Tip|RecordPlan|Config|Quadrix|Setwise|Event)"
        "\\.\\S|^TextLabel$"));
    QStringList problems;
    // Adds a problem rather than failing at once, so one run names all the bad texts of a picture;
    // the object name tells which widget to look for.
    auto check = [&](QWidget* w, const QString& text) {
        if (rawKey.match(text).hasMatch())
            problems << QStringLiteral("raw text '%1' in %2").arg(text, w->objectName());
    };
    // Hidden labels are skipped, as they are not in the picture and their layout may never have
    // been worked out.
    for (auto* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        check(label, label->text());
        // A label without word wrap gets no second line from the width it has, so its advance is
        // compared with the contents rectangle, which leaves out the frame and the contents
        // margins.
        if (!label->wordWrap() && !label->text().isEmpty()
            && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            problems << QStringLiteral("clipped label '%1' (%2 px in %3)")
                            .arg(label->text())
                            .arg(label->fontMetrics().horizontalAdvance(label->text()))
                            .arg(label->contentsRect().width());
        // Rich text is left out: the layout below takes the string as plain text and would measure
        // the tags along with the words.
        if (label->wordWrap() && !label->text().isEmpty() && !Qt::mightBeRichText(label->text())) {
            // Wrapped, it needs its lines' height; a word it cannot break must fit a line.
            if (label->heightForWidth(label->width()) > label->height())
                problems << QStringLiteral("cut wrapped label '%1' (%2 px high in %3)")
                                .arg(label->text())
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->height());
            // Broken where the label breaks it: a name with nowhere to break runs past the edge.
            const int room = label->contentsRect().width() - 2 * label->margin();
            // The label's own line breaking is repeated here with the same font and width, because
            // heightForWidth() tells only of missing height and says nothing of a single line that
            // is too wide.
            QTextLayout layout(label->text(), label->font());
            QTextOption option;
            // WordWrap breaks between words only. A path with no place to break stays on one line,
            // so a word 200 px wide in a room of 150 gives a natural width of 200 and is reported.
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set on each line before the next one is created, since it
                // decides how much text this line takes and where the next begins. createLine()
                // returns an invalid line once the text is used up, which ends the loop.
                line.setLineWidth(room);
                if (line.naturalTextWidth() > room)
                    problems << QStringLiteral("cut line '%1' of label '%2' (%3 px in %4)")
                                    .arg(label->text().mid(line.textStart(), line.textLength()), label->text())
                                    .arg(qCeil(line.naturalTextWidth()))
                                    .arg(room);
            }
            layout.endLayout();
        }
        // Inside what holds it: a row too low or a pane too narrow cuts it off.
        if (QWidget* parent = label->parentWidget(); parent && !label->text().isEmpty() && label != root
            && !parent->rect().adjusted(-1, -1, 1, 1).contains(label->geometry()))
            problems << QStringLiteral("label '%1' reaches past %2").arg(label->text(), parent->objectName());
    }
    // Table cells and headings: their texts, and a cell that cuts its text.
    for (auto* table : root->findChildren<QTableWidget*>()) {
        // The same rule as for labels: a table on a tab or page that is not shown has no column
        // widths worth measuring.
        if (!table->isVisible())
            continue;
        // Heading and cell items are made on demand in a table widget, so both lookups may return
        // null for a place nobody filled.
        for (int c = 0; c < table->columnCount(); ++c)
            if (const QTableWidgetItem* head = table->horizontalHeaderItem(c))
                check(table, head->text());
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (const QTableWidgetItem* item = table->item(r, c))
                    check(table, item->text());
        // Raw texts are searched above in all cells; whether a cell cuts its text is left to the
        // fixture, which returns one description for each cell that does.
        for (const QString& cell : widgetfixture::CutCells(table, table->columnCount()))
            problems << QStringLiteral("cut cell ") + cell;
    }
    // A video window's message is painted, wrapped, inside its margins.
    for (auto* video : root->findChildren<CVideoWidget*>()) {
        // The message is painted by the window itself and is no child label, so the label loop
        // above cannot see it.
        if (!video->isVisible() || video->ShownText().isEmpty())
            continue;
        check(video, video->ShownText());
        // Measured in the type it is painted in.
        const QRect room = video->rect().adjusted(4, 4, -4, -4);
        // Wrapped text that does not fit makes the returned rectangle larger than the one passed
        // in: taller when there are too many lines, wider when one word is too long. That is why
        // both sides are compared below.
        const QRect needed = QFontMetrics(video->MessageFont())
                                 .boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, video->ShownText());
        if (needed.width() > room.width() || needed.height() > room.height())
            problems << QStringLiteral("cut window message '%1' (%2x%3 in %4x%5)")
                            .arg(video->ShownText())
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height());
    }
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        // The font metrics' size() is used and not an advance because it handles line breaks,
        // giving the widest line and the height of all lines; TextShowMnemonic keeps the "&" of a
        // shortcut from being counted as a character.
        check(button, button->text());
        // Its widest line, and all of its lines.
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        // An icon takes its width and 4 px of space beside the text, and another 4 px are kept for
        // the button's edges. A text of 60 px with a 16 px icon needs 80, so the button must be at
        // least 84 px wide.
        const int needed = text.width() + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        if (needed > button->width() - 4 || text.height() > button->height())
            problems << QStringLiteral("clipped button '%1' (%2x%3 px in %4x%5)")
                            .arg(button->text())
                            .arg(needed)
                            .arg(text.height())
                            .arg(button->width())
                            .arg(button->height());
    }
    // Every entry is checked, even of a closed or hidden box, since the operator meets the others
    // only after opening the list. Only raw texts are looked for here, not widths.
    for (auto* box : root->findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            check(box, box->itemText(i));
    // Tree rows: their texts and every line of their tool tips, and a text the row cuts.
    for (auto* tree : root->findChildren<QTreeWidget*>()) {
        if (!tree->isVisible())
            continue;
        // An item view that was given no icon size holds an invalid one and draws with the style's
        // small icon size, so the same fallback is used for measuring.
        const int icon = tree->iconSize().isValid() ? tree->iconSize().width()
                                                    : tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
        // The iterator also visits rows under collapsed parents. Their texts and tool tips are
        // checked too, as they show up as soon as somebody opens the branch.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            check(tree, item->text(0));
            // A tool tip may be joined from several lines, and the key pattern matches only at the
            // start of a text, so each line is checked for itself.
            for (const QString& line : item->toolTip(0).split(QLatin1Char('\n')))
                check(tree, line);
            const QRect row = tree->visualItemRect(item);
            // Rows that are collapsed away have an empty rectangle, and rows scrolled out lie
            // outside the viewport; neither is in the picture, so their width is not judged.
            if (row.isEmpty() || !tree->viewport()->rect().intersects(row))
                continue;
            // The row's rectangle already starts behind the indentation, so only the icon, the gap
            // and the text have to fit into it.
            const int needed = tree->fontMetrics().horizontalAdvance(item->text(0))
                + (item->icon(0).isNull() ? 0 : icon + 4);
            if (needed > row.width() - 4)
                problems
                    << QStringLiteral("clipped row '%1' (%2 px in %3)").arg(item->text(0)).arg(needed).arg(row.width());
        }
    }
    // An empty list means that nothing was found; Shoot() joins the entries into one failure
    // message.
    return problems;
}
} // namespace

// Each private slot is a test that Qt Test runs once for each row of the slot with the same name
// and "_data" at its end. The rows here are the two skins, so a picture is taken twice under the
// same name in two folders.
class TestScreenshots : public QObject
{
    Q_OBJECT
    static constexpr QSize kSmallestScreen{1024, 768};
    // Counts in milliseconds and moves only when a test adds to it. The dialogs get it through
    // Fn(), which makes their ageing repeatable without waiting. It is shared by all tests and
    // only ever goes forward.
    widgetfixture::FakeClock m_clock;
    // Root folder of the pictures, set in initTestCase(); Shoot() adds the skin's folder and the
    // name below it.
    QString m_out;

    // Shows the subject, keeps its picture and checks it.
    void Shoot(int skin, const QString& name, QWidget* subject, QWidget* picture = nullptr)
    {
        // A subject the test has already shown, placed or clicked on is left as it is; only one
        // that is still hidden is shown here.
        if (!subject->isVisible())
            subject->show();
        // A failed check returns from Shoot() alone: the failure is recorded for the running test,
        // but the code that called Shoot() goes on with its next step.
        QVERIFY(QTest::qWaitForWindowExposed(subject));
        // The window shown and the widget photographed may differ: with a picture given, the
        // subject only has to be on the screen, and the image and the checks are limited to that
        // child.
        QWidget* target = picture ? picture : subject;
        // Layouts and polish that show() posted run before the picture is taken.
        QCoreApplication::sendPostedEvents();
        // The second call handles what the first one set off, such as paint and resize events of
        // children that were just laid out.
        QCoreApplication::processEvents();
        const QImage image = target->grab().toImage();
        const QString path = QStringLiteral("%1/skin%2/%3.png").arg(m_out).arg(skin).arg(name);
        // mkpath() also succeeds when the folder is there already, so later pictures of the same
        // skin pass through it.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(image.save(path));
        // Three colours is the least a drawn window has: a background with a plain frame makes
        // two, and a text or an icon adds more.
        QVERIFY2(DistinctColours(image) >= 3, qPrintable(name + " looks blank"));
        // The texts are checked only after the image was saved, so a picture that fails here is
        // still on disk to be looked at.
        QStringList problems = TextProblems(target);
        // A window the operator must read whole fits the smallest screen the program is made for.
        if (target->isWindow()
            && (target->width() > kSmallestScreen.width() || target->height() > kSmallestScreen.height()))
            problems << QStringLiteral("%1x%2 is larger than a %3x%4 screen")
                            .arg(target->width())
                            .arg(target->height())
                            .arg(kSmallestScreen.width())
                            .arg(kSmallestScreen.height());
        // All problems are put into one message with the picture's name, since a test takes many
        // pictures and the failing line is the same for each.
        QVERIFY2(problems.isEmpty(), qPrintable(name + ": " + problems.join("; ")));
    }

    // The row's skin, selected as the program selects it.
    static int RowSkin()
    {
        // The fetch works in a helper because it reads the data row of the test that is running.
        // It must therefore be called from a test whose data has an int column named "skin".
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        return skin;
    }

    // A tip as the live window shows it, two seconds after it came.
    void ShootTip(int skin, const QString& name, const QString& text)
    {
        // The tip runs on the test's clock, so moving that by 2000 ms and calling Tick() by hand
        // brings it to its age of two seconds at once and the same in every run.
        auto* hint = new CHintDialog();
        hint->SetClock(m_clock.Fn());
        hint->AddHint(text, 0);
        hint->ShowHint();
        m_clock.now += 2000;
        hint->Tick();
        Shoot(skin, name, hint);
        hint->close();
    }

    // Takes the full key with its section, such as "Tip.Device deleted: the window is empty.", and
    // reads it as UTF-8.
    static QString Translate(const char* key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }

    // A playback page on the fixture store that reaches no device and opens no dialog.
    static CPlaybackEnv PlaybackEnv(handlefixture::Store& store, CPlaySessionMap& sessions)
    {
        // The environment holds plain pointers to the store and the session map, so a test has to
        // declare both before its page and keep them until the page is gone.
        CPlaybackEnv env;
        env.store = store.store.get();
        env.sessions = &sessions;
        env.context = CAppContext::GetInstance();
        env.followWindow = false;
        env.queryRecords = [](int, bool) {};
        // Answers that no download was begun. Tests that need running downloads replace this with
        // a function that sets a session id and returns true.
        env.downloadFile = [](Series_Play_Info_t*, const QString&) { return false; };
        env.stopFile = [](int) {};
        env.pauseDownload = [](int, int, bool) {};
        env.inform = [](const QString&) {};
        env.hint = [](const QString&, int) {};
        // Every question is answered with yes, so the page goes on without a message box that
        // would hold up the test.
        env.ask = [](const QString&) { return true; };
        env.openUrl = [](const QUrl&) {};
        return env;
    }

private slots:
    // Qt Test does not run slots whose names end in "_data" as tests, so this one can stay among
    // them and serve as the common source of rows. The number is both the argument of SelectSkin()
    // and part of the folder name.
    void skins_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    // Runs once before all the tests. The values go into the program's one context object and stay
    // there for the whole run, so the pictures show the same made-up product and user on every
    // machine.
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
        // Done here, ahead of all tests, so that host and language file are in place before
        // liveRecordingNotices() builds its grid.
        CQuadrixHost::Install();
        CQuadrix::SetLanguageFile(widgetfixture::DistFolder() + QStringLiteral("/Language/English.ini"));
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
            // Each subject has a block of its own, so it is destroyed before the next one is built
            // and cannot cover it or take its focus.
            CInformation box;
            box.SetText("The device could not be reached. Check its address and try again.");
            box.ShowCancelButton();
            Shoot(skin, "information", &box);
        }
        {
            // Three tips with the kinds 0, 1 and 2 stand in one dialog, one of them a long path,
            // so their looks and the width needed are checked together.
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
            // The function passed in returns "00" for whatever string it is given, so what the
            // dialog does with the typed text depends on no real account.
            CLockDialog lock(
                nullptr, [](const QString&) { return QString("00"); }, m_clock.Fn());
            lock.resize(325, 169);
            // Shown before the button is pressed, so the click reaches a window that is up;
            // Shoot() finds it visible and does not show it again.
            lock.show();
            lock.findChild<QLineEdit*>("linePassword")->setText("guess");
            lock.findChild<QPushButton*>("btnOk")->click();
            // The picture is taken one minute after the click by the dialog's clock, with no real
            // waiting.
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
            // The name is for the failure messages: a label that sticks out is reported together
            // with its parent's object name.
            panel.setObjectName("editors");
            auto* layout = new QVBoxLayout(&panel);
            auto* edit = new DefDateTimeEdit(&panel);
            edit->getDateTime(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 0)));
            layout->addWidget(edit);
            auto* ip = new CIPLineEdit(&panel);
            // The first argument is the value and the second its place from the left, counted from
            // 0, so these four calls make 192.168.1.64.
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
            // window() gives the top-level widget the calendar sits in. If the calendar were
            // placed inside the panel, that would be the panel itself, and the next check would
            // fail instead of taking the same picture twice.
            QWidget* popup = edit->Calendar()->window();
            QVERIFY(popup != &panel);
            // The picture is about how the calendar looks, so a click that did not leave it open
            // is made up for here.
            if (!popup->isVisible())
                popup->show();
            QTRY_VERIFY(popup->isVisible());
            Shoot(skin, "calendar", popup);
            // Hidden before the panel goes, so that no open popup keeps the mouse from the widgets
            // that follow.
            popup->hide();
        }
        {
            // The meter takes ownership of the sampler, whose figures are the same for each step:
            // 37 busy ticks in 100, a memory load of 58 and 120 MB of its own.
            CPUandRAM meter(nullptr, {}, std::make_unique<StillSampler>());
            // The update is made by hand after Stop(), so the picture does not depend on how many
            // timer ticks came before it.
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
            // The spinner is never started here, so without this there would be nothing of it to
            // take a picture of.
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
        // Loaded after the skin was selected and before the tree is built, so that the tree's rows
        // are made with this skin's icons.
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        CAppContext* ctx = CAppContext::GetInstance();
        const QString user = ctx->strUserName;
        ctx->strUserName = QStringLiteral("admin"); // every row shown
        handlefixture::Store store;
        QVERIFY(store.Load());
        // The fixture logs device 10 in under the handle 110. The tests use 100 plus the device
        // number throughout, which makes the two easy to tell apart.
        store.SetLogin(10, 110, 2);
        handlefixture::FakeWindow window;
        // The fake window passes the change on through the shared signals, the way by which parts
        // that do not know each other hear of a talk.
        window.talkChanged = [] { emit COrganizationSignals::GetInstance()->sig_TalkChanged(); };
        CDeviceHandle handle(&window, store.store.get(), ctx);
        CLiveViewEnv env;
        env.store = store.store.get();
        env.handle = &handle;
        env.listenWindow = [](QObject*, const CLiveViewEnv::WindowListener&) {};
        COrganizationswnd tree(0, nullptr, env);
        tree.resize(210, 260);
        // Started only after the tree exists, so the badge has to come from an update of rows
        // already there and not from building them.
        handle.StartTalk(10, 2, 0);
        // Runs on every way out, a failed check included. It is declared after the handle and the
        // tree and so runs before they are destroyed, which StopTalk() needs. The rights are built
        // again once the old user name is back, as later tests use the same context.
        const auto silence = qScopeGuard([&] {
            handle.StopTalk(10);
            ctx->strUserName = user;
            ctx->BuildDeviceRights();
        });
        // The device row may lie below area rows, hence the recursive search. Exactly one match is
        // demanded, so that first() is the talking device and no namesake.
        const auto rows = tree.Tree()->findItems("Cam A", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(rows.size(), 1);
        // The line about stopping the talk is added below the normal tool tip, so without a line
        // break it would be missing.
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
        // Hides QObject::tr() inside this test: the texts come from the program's language file by
        // key and not from Qt's translation files.
        auto tr = [language](const char* key) { return language->Translate(QString::fromUtf8(key)); };
        // Each entry begins with its own line break and indentation, so the list can be put
        // straight behind a sentence that ends in a colon.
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
        // The notices are taken by the indexes 0 to 2 further down, so a different count has to
        // end the test here.
        QCOMPARE(notices.size(), 3);
        CPendingOperations::Summary lost = waiting;
        // Turns the same waiting records into lost ones, all of them, to get the other wording
        // from the same function.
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
        // Pairs of a picture name and its text. The longer texts are joined from translated
        // sentences and untranslated names, so both the line breaks and the long paths are put to
        // the test.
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
            // An empty text has to be refused separately, as a label without text is neither raw
            // nor clipped and would pass the picture's checks.
            QVERIFY(!text.isEmpty());
            CInformation box;
            box.SetKind(CInformation::KindWarning);
            box.SetText(text);
            Shoot(skin, name, &box);
        }
    }

    // Event Setup's Notify tab: beside "Record for (s)" the note that the value starts no recording
    // and where alarms do record, at the smallest window the page is made for.
    void eventRecordNote_data() { skins_data(); }
    void eventRecordNote()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        handlefixture::Store store;
        QVERIFY(store.Load());
        COrganizationSignals notices;
        CEventCfgEnv env;
        env.store = store.store.get();
        env.notices = &notices;
        // Here questions are answered with no, so nothing the page asks about while it is set up
        // is carried out.
        env.ask = [](const QString&) { return false; };
        env.inform = [](const QString&) {};
        env.notice = [](QWidget*, const QString&) {};
        CEventCfg page(nullptr, env);
        page.resize(1024, 768);
        // Shown by the test and not by Shoot(), because the note's visibility is waited for first
        // and a child of a hidden window is never visible.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Sent by hand in place of a click on a channel in the page's tree, so the page loads a
        // channel of the fixture store.
        emit page.SourceTree()->sig_currentCHNNL(10, 1, 0);
        auto* tabs = page.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        auto* notify = page.findChild<QWidget*>(QStringLiteral("tabNotify"));
        QVERIFY(tabs && notify);
        tabs->setCurrentWidget(notify);
        // A widget counts as visible only when all its parents are, so this also proves that the
        // Notify tab is the current one. The wait allows for work that finishes later.
        QTRY_VERIFY_WITH_TIMEOUT(page.RecordNote()->isVisible(), 10000);
        QCOMPARE(page.RecordNote()->text(), Translate("EventCfg.Alarm recording note"));
        // The whole page is on the screen but only the tab is photographed and checked. The tab is
        // no window, so the limit on a window's size does not apply to it.
        Shoot(skin, "event_record_note", &page, notify);
    }

    // The download list's rows in the states that say why a download does not go on: a folder
    // that cannot be made, a full disk, a download given up part way with its part file named, a
    // deleted device's download, and one that waits for its device's login.
    void downloadRows_data() { skins_data(); }
    void downloadRows()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        CAppContext* ctx = CAppContext::GetInstance();
        handlefixture::Store store;
        QVERIFY(store.Load());
        for (int device : {10, 12})
            store.SetLogin(device, 100 + device, 2);
        // Device 14 has no login handle and is marked as logged out, which the last of the five
        // rows is about.
        store.SetLogin(14, 0, DEVICE_STATE_LOGGED_OUT);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString before = ctx->strRemoteRecordPath;
        const bool administrator = ctx->bAdministrator;
        ctx->bAdministrator = true; // may download every channel
        // Declared before the page, so it runs after the page is destroyed: the page never sees
        // the folder or the rights change back under it.
        const auto back = qScopeGuard([&] {
            ctx->strRemoteRecordPath = before;
            ctx->bAdministrator = administrator;
        });
        CPlaySessionMap sessions;
        COrganizationSignals notices;
        QList<QPair<int, QString>> opened; // session, part file
        // The queue's time, captured by reference in env.clock. Adding to this variable is what
        // lets a retry's waiting time pass.
        qint64 nowMs = QDateTime(QDate(2026, 12, 16), QTime(9, 0)).toMSecsSinceEpoch();
        CPlaybackEnv env = PlaybackEnv(store, sessions);
        env.windowSignals = &notices;
        env.followWindow = true; // hears the delete
        env.clock = [&nowMs] { return QDateTime::fromMSecsSinceEpoch(nowMs); };
        env.downloadFile = [&opened](Series_Play_Info_t* info, const QString& path) {
            // Sessions are numbered from 70 in the order of the starts. The number is taken before
            // the append, so the first is 70, the second 71, and opened.last() always belongs to
            // the download begun last.
            info->sessionId = 70 + opened.size();
            opened.append({info->sessionId, path});
            return true;
        };
        CPlayBackWidget page(nullptr, env);
        CDownloadDialog* list = page.DownloadList();
        const QDateTime day(QDate(2026, 12, 15), QTime(8, 0));
        // A download given up after its tries, the last one 94% of the way through 110 s.
        ctx->strRemoteRecordPath = dir.filePath(QStringLiteral("Download"));
        DOWNLOAD_TASK cut = playbackfixture::FileTask(10, 0, day);
        // With a length of 110 s the reported progress of 940 in 1000 comes to 110 x 0.94 = 103.4
        // s, the figure looked for at the end of the test.
        cut.entries.first().endTime = cut.entries.first().startTime + 110;
        QVERIFY(list->AddTask(cut));
        // Runs kMaxRetries + 1 times: the first try and then every retry, so the task ends as
        // given up.
        for (int n = 0; n <= CDownloadQueue::kMaxRetries; ++n) {
            list->StartNextDownload();
            QVERIFY(SettleDownloads(list->Queue()));
            // Proves that this round really began a download. Without it a retry still waiting for
            // its time would leave the old session in opened.last().
            QCOMPARE(opened.size(), n + 1);
            QFile part(opened.last().second);
            QVERIFY(part.open(QIODevice::WriteOnly));
            // The fake start writes nothing, so the test makes the part file itself; it stands for
            // what the device sent before it stopped.
            part.write(QByteArray(4096, 'v'));
            part.close();
            list->slot_DownLoadPose(ulong(opened.last().first), 940, 0);
            // Reports the failure for this session only after the progress, so the row has a place
            // at which the download stopped.
            list->SetDownloadStatus(ulong(opened.last().first), 4,
                                    Translate("PlayBack.The device stopped sending the download"));
            QVERIFY(SettleDownloads(list->Queue()));
            // One second more than the delay for this try, so the next StartNextDownload() finds
            // the task due.
            nowMs += CDownloadQueue::RetryDelayMs(n + 1) + 1000;
        }
        QCOMPARE(list->Queue().FindTask(1)->state, int(DOWNLOAD_TASK::kFailed));
        // A deleted device's download, stopped part way.
        QVERIFY(list->AddTask(playbackfixture::FileTask(12, 0, day)));
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        // kMaxRetries + 1 starts belong to the first task and one to this task, which makes
        // kMaxRetries + 2.
        QCOMPARE(opened.size(), CDownloadQueue::kMaxRetries + 2);
        QFile part(opened.last().second);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(4096, 'v'));
        part.close();
        list->slot_DownLoadPose(ulong(opened.last().first), 250, 0);
        // The page hears of this because windowSignals points at this object and followWindow is
        // set; the fixture store itself is not changed.
        emit notices.sig_DelDevices(QVector<int>{12});
        // A folder that cannot be made: a file stands where it would be.
        QFile blocker(dir.filePath(QStringLiteral("Lumora")));
        // "Lumora" becomes a plain file, so no folder "Lumora/Download" can be made under it. This
        // also fails for a user with all rights, which a write-protected folder would not.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ctx->strRemoteRecordPath = dir.filePath(QStringLiteral("Lumora/Download"));
        QVERIFY(list->AddTask(playbackfixture::FileTask(10, 1, day)));
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        // A full disk.
        ctx->strRemoteRecordPath = dir.filePath(QStringLiteral("Full"));
        // The services are fetched, changed in one place and put back, so the others keep working
        // as the page set them up.
        CDownloadQueue::Services services = list->Queue().GetServices();
        // Reports 1200 KB, or 1,228,800 bytes, free for any folder. It stays in place for the task
        // after this one as well.
        services.freeBytes = [](const QString&) { return qint64(1200 * 1024); };
        list->Queue().SetServices(services);
        QVERIFY(list->AddTask(playbackfixture::FileTask(10, 2, day)));
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        // Its device logged out on purpose.
        QVERIFY(list->AddTask(playbackfixture::FileTask(14, 0, day)));
        list->StartNextDownload();
        QVERIFY(SettleDownloads(list->Queue()));
        // The count has not grown since the deleted device's download: none of the last three
        // tasks got as far as asking the device for a file.
        QCOMPARE(opened.size(), CDownloadQueue::kMaxRetries + 2);

        // Beginnings of the rows' texts, in the order in which the tasks were added. Two are cut
        // off before %1, where the folder would stand: words 0 to 2 give "The download folder" and
        // words 0 to 4 "The disk of the download" in English.
        const QStringList starts{
            Translate("PlayBack.The device stopped sending the download"),
            Translate("PlayBack.Stopped: the device was deleted"),
            Translate("PlayBack.The download folder %1 cannot be made: %2").section(QLatin1Char(' '), 0, 2),
            Translate("PlayBack.The disk of the download folder %1 is full (%2 free)").section(QLatin1Char(' '), 0, 4),
            Translate("PlayBack.Waiting: the device is logged out"),
        };
        list->show();
        page.PlaceDownloadList(QRect(0, 0, 1280, 800));
        QVERIFY(QTest::qWaitForWindowExposed(list));
        // What a row says, without the breaks a long name may take.
        const auto said = [list](int row) { return list->RowStatus(row)->text().remove(QChar(0x200B)); };
        for (int row = 0; row < starts.size(); ++row) {
            QTRY_VERIFY_WITH_TIMEOUT(list->RowStatus(row)->isVisible(), 10000);
            // The full text is given as the message, since startsWith() alone would not tell what
            // the row says instead.
            QVERIFY2(said(row).startsWith(starts[row]), qPrintable(said(row)));
        }
        QVERIFY2(said(0).contains(Translate("PlayBack.Stopped at %1 of %2 s.").arg("103.4", "110")),
                 qPrintable(said(0)));
        // The part file's name is asked from the same function that makes it, so the test does not
        // repeat the rule for its name.
        QVERIFY(said(0).contains(QFileInfo(CDownloadNames::PartPath(list->Queue().FindTask(1)->fullPath)).fileName()));
        Shoot(skin, "download_rows", list);
    }

    // Download rows that wait: one while the list of unfinished downloads cannot be written, one
    // begun in a folder whose disk went away.
    void downloadWaits_data() { skins_data(); }
    void downloadWaits()
    {
        const int skin = RowSkin();
        CSkinIcons::GetInstance()->LoadTreeAndTabImages();
        CAppContext* ctx = CAppContext::GetInstance();
        handlefixture::Store store;
        QVERIFY(store.Load());
        store.SetLogin(10, 110, 2);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString before = ctx->strRemoteRecordPath;
        const bool administrator = ctx->bAdministrator;
        ctx->bAdministrator = true;
        // As in downloadRows(), declared before the pages so that it runs after the last of them
        // is gone.
        const auto back = qScopeGuard([&] {
            ctx->strRemoteRecordPath = before;
            ctx->bAdministrator = administrator;
        });
        const QDateTime day(QDate(2026, 12, 15), QTime(8, 0));
        CPlaySessionMap sessions;
        QStringList opened;
        CPlaybackEnv env = PlaybackEnv(store, sessions);
        env.downloadFile = [&opened](Series_Play_Info_t* info, const QString& path) {
            // Sessions start at 80, so the only download begun in this test is session 80, the
            // number its progress is reported under.
            info->sessionId = 80 + opened.size();
            opened << path;
            return true;
        };

        // A download begun on a disk that went away: its folder is gone under it.
        ctx->strRemoteRecordPath = dir.filePath(QStringLiteral("media/Download"));
        env.downloadRecord = dir.filePath(QStringLiteral("UnfinishedDownloads.json"));
        CPlayBackWidget away(nullptr, env);
        CDownloadDialog* awayList = away.DownloadList();
        QVERIFY(awayList->AddTask(playbackfixture::FileTask(10, 0, day)));
        awayList->StartNextDownload();
        QVERIFY(SettleDownloads(awayList->Queue()));
        QCOMPARE(opened.size(), 1);
        QFile part(opened.last());
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(4096, 'v'));
        part.close();
        awayList->slot_DownLoadPose(ulong(80), 300, 0);
        // The comma runs Tick() at each poll and then looks at the result. The folder may be
        // removed only once the task has noted the device it lies on, because otherwise there is
        // nothing to compare the later state with.
        QTRY_VERIFY_WITH_TIMEOUT((awayList->Queue().Tick(), awayList->Queue().FindTask(1)->folderDevice != 0), 10000);
        QVERIFY(QDir(dir.filePath(QStringLiteral("media"))).removeRecursively());
        const QString gone = Translate("PlayBack.Waiting: the disk of the download folder %1 is not there (an empty "
                                       "folder is in its place); the download goes on from what it wrote once the "
                                       "disk is back.")
                                 .arg(ctx->strRemoteRecordPath);
        awayList->show();
        away.PlaceDownloadList(QRect(0, 0, 1280, 800));
        QVERIFY(QTest::qWaitForWindowExposed(awayList));
        const auto said = [](CDownloadDialog* list, int row) {
            return list->RowStatus(row)->text().remove(QChar(0x200B));
        };
        // The whole text is compared, folder name included, after the zero-width spaces were taken
        // out, which would make equal-looking texts differ.
        QTRY_COMPARE_WITH_TIMEOUT((awayList->Queue().Tick(), said(awayList, 0)), gone, 10000);
        Shoot(skin, "download_disk_away", awayList);
        awayList->hide();

        // A file where the record's folder should be: the record cannot be written.
        const QString blocker = dir.filePath(QStringLiteral("held"));
        // "held" is a file, so "held/UnfinishedDownloads.json" cannot be created and the list of
        // unfinished downloads stays unwritten.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ctx->strRemoteRecordPath = dir.filePath(QStringLiteral("files"));
        env.downloadRecord = blocker + QStringLiteral("/UnfinishedDownloads.json");
        CPlayBackWidget held(nullptr, env);
        CDownloadDialog* heldList = held.DownloadList();
        QVERIFY(heldList->AddTask(playbackfixture::FileTask(10, 1, day)));
        heldList->StartNextDownload();
        QVERIFY(SettleDownloads(heldList->Queue()));
        // Still the one start from the first page: the download is held back until its record is
        // written.
        QCOMPARE(opened.size(), 1);
        heldList->show();
        held.PlaceDownloadList(QRect(0, 0, 1280, 800));
        QVERIFY(QTest::qWaitForWindowExposed(heldList));
        const QString waits = Translate("PlayBack.Waiting: the download starts once its record is written, so that a "
                                        "close or a crash of the program never loses it.");
        // Only the end is compared, so the row may say something else ahead of the reason.
        QTRY_VERIFY_WITH_TIMEOUT(said(heldList, 0).endsWith(waits), 10000);
        Shoot(skin, "download_record_unwritable", heldList);
        heldList->hide();

        // A download folder that does not answer its start's look for five seconds.
        ctx->strRemoteRecordPath = dir.filePath(QStringLiteral("share/Download"));
        env.downloadRecord = dir.filePath(QStringLiteral("silent.json"));
        CPlayBackWidget silent(nullptr, env);
        CDownloadDialog* silentList = silent.DownloadList();
        playbackfixture::HeldLooks look;
        qint64 later = 0;
        CDownloadQueue::Services services = silentList->Queue().GetServices();
        // The hook holds the look at the folder until Answer() is called, which imitates a share
        // that does not respond without needing one.
        services.beforeLook = look.Hook();
        // Real time plus an offset the test controls, so the notice's limit can be passed at once
        // while time still runs on.
        services.nowMs = [&later] { return QDateTime::currentMSecsSinceEpoch() + later; };
        silentList->Queue().SetServices(services);
        QVERIFY(silentList->AddTask(playbackfixture::FileTask(10, 2, day)));
        silentList->StartNextDownload();
        // Waits until the look has really begun and is being held; only then does the added time
        // count as time without an answer.
        QVERIFY(look.Held());
        later += CDownloadQueue::kFolderNoticeMs;
        silentList->show();
        silent.PlaceDownloadList(QRect(0, 0, 1280, 800));
        QVERIFY(QTest::qWaitForWindowExposed(silentList));
        const QString notAnswering = Translate("PlayBack.Waiting: the download folder %1 does not answer yet; the "
                                               "download starts once it does.")
                                         .arg(ctx->strRemoteRecordPath);
        QTRY_COMPARE_WITH_TIMEOUT((silentList->Queue().Tick(), said(silentList, 0)), notAnswering, 10000);
        Shoot(skin, "download_folder_silent", silentList);
        // The look is let go and the queue settled before the test ends, because the hook and the
        // clock use local variables that are destroyed before the page.
        look.Answer();
        QVERIFY(SettleDownloads(silentList->Queue()));
    }

    // The words of a record or picture disk that is not there, a mark that cannot be read and a
    // read-only mount, in the message box and the tip that say them.
    void diskRefusals_data() { skins_data(); }
    void diskRefusals()
    {
        const int skin = RowSkin();
        const QString record = QStringLiteral("/media/operator/Recordings/Lumora/Record");
        const QString pictures = QStringLiteral("/media/operator/Recordings/Lumora/Picture");
        // Builds a refusal by hand and lets the program's own function put it into words. The
        // error number matters only where the system gave one, as EACCES does for a mark that may
        // not be read.
        const auto nothingRecorded = [&](CFolderMark::EWhy why, int error) {
            CFolderMark::Verdict verdict;
            verdict.place = CFolderMark::Verdict::EPlace::Refused;
            verdict.why = why;
            verdict.error = error;
            return Translate("Tip.Nothing is recorded: %1").arg(CStorageIndex::RefusalWords(record, verdict));
        };
        const QList<QPair<QString, QString>> boxes{
            {"snapshot_folder_away",
             Translate("Tip.No picture is saved: the disk of the picture folder %1 is not there now (not mounted, "
                       "or another disk in its place). Mount it, or save the settings to take the disk now there.")
                 .arg(pictures)},
            {"record_disk_away",
             Translate("Tip.Nothing is recorded: the record disk of %1 is not there now (not mounted, or another "
                       "disk in its place). Mount it, or save the settings to record onto the disk now there.")
                 .arg(record)},
            {"record_mark_unreadable", nothingRecorded(CFolderMark::EWhy::Denied, EACCES)},
            {"record_mark_special", nothingRecorded(CFolderMark::EWhy::Special, 0)},
            {"record_read_only", nothingRecorded(CFolderMark::EWhy::ReadOnly, 0)},
            {"search_disk_away",
             Translate("PlayBack.The disk of %1 is not there now (not mounted, or another disk in its place): its "
                       "recordings are not listed, and stay in the index until it is back.")
                 .arg(record)},
        };
        for (const auto& [name, text] : boxes) {
            // The check for raw keys in TextProblems() looks only at a text's beginning. These
            // texts are put together from two translations, so a key left in the middle has to be
            // searched for here.
            QVERIFY2(!text.isEmpty() && !text.contains(QLatin1String("Tip.")), qPrintable(text));
            CInformation box;
            box.SetText(text);
            Shoot(skin, name, &box);
        }
        // A folder that does not answer yet: the record click's tip and the settings dialog's notices.
        const QString share = QStringLiteral("/mnt/nas/Lumora/Record");
        // Tips and not message boxes from here on: these notices tell of something that goes on by
        // itself and ask for no answer.
        ShootTip(
            skin, "record_folder_silent",
            Translate("Tip.The record folder %1 does not answer yet; the recording starts once it does.").arg(share));
        ShootTip(skin, "settings_folder_silent",
                 Translate("Main.The folder %1 does not answer yet; the settings are saved once it does.").arg(share));
        ShootTip(skin, "restore_folder_silent",
                 Translate("Main.The folder %1 does not answer yet; the restored settings are shown once it does.")
                     .arg(share));
        ShootTip(
            skin, "backup_folder_silent",
            Translate("Main.The folder %1 does not answer yet; the settings are backed up once it does.").arg(share));
        ShootTip(skin, "record_disk_look_silent",
                 Translate("Main.The settings were saved. The record folder %1 does not answer yet; whether the disk "
                           "there is its record disk is asked once it does.")
                     .arg(share));
        ShootTip(skin, "record_disk_take_silent",
                 Translate("Main.The record folder %1 does not answer yet; the disk there becomes its record disk once "
                           "it does.")
                     .arg(share));
        // Both names are filled in by one arg() call, so a "%1" or "%2" inside a channel name or
        // path is not taken for a place to fill.
        ShootTip(skin, "record_waits_for_disk",
                 Translate("Tip.The local recording of %1 waits: the record disk of %2 is not there now (not mounted, "
                           "or another disk in its place). It goes on by itself once the disk is back.")
                     .arg(QStringLiteral("IPC-Front CH1"), record));
    }

    // A local search that found more than it lists: the line that says so and its button.
    void localSearchMore_data() { skins_data(); }
    void localSearchMore()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        handlefixture::Store store;
        QVERIFY(store.Load());
        CPlaySessionMap sessions;
        CPlayBackWidget page(nullptr, PlaybackEnv(store, sessions));
        CSeachResultsDialog* results = page.ResultsDialog();
        const QDateTime from(QDate(2026, 12, 14), QTime(0, 0));
        // A whole day: 86399 s after midnight is 23:59:59. The results window gets the search's
        // range first, as it would before any records arrive.
        results->slot_onSearched(10, 0, CRecordQuery::TimeText(from, from.addSecs(86399)), 1);
        VG_Record_Result_Info info;
        // Fills the list up to the largest number one search returns. Entry i begins i minutes
        // after midnight and lasts 59 s, so no two overlap and each has its own time.
        for (int i = 0; i < CRecordQuery::kLargestCount; ++i) {
            info.entries << playbackfixture::Entry(10, 0, from.addSecs(i * 60), 59);
            info.entries.last().sourceKind = 1;
            info.entries.last().fileSize = 59 * 48; // KB, as local recordings count them
        }
        // The first moment not listed, right behind the last entry's minute. Set, it tells the
        // window that there is more, which brings up the notice and its button.
        info.moreFrom = qint32(from.toSecsSinceEpoch() + CRecordQuery::kLargestCount * 60);
        results->slot_InsertRecords(info);
        // As wide as the window says it needs, so a cut column is a fault of the layout and not of
        // a size picked by the test.
        results->resize(results->UsableWidth(), 480);
        results->show();
        QVERIFY(QTest::qWaitForWindowExposed(results));
        QTRY_VERIFY_WITH_TIMEOUT(results->MoreNotice()->isVisible(), 10000);
        QVERIFY(results->MoreButton()->isVisible());
        Shoot(skin, "local_search_more", results);
    }

    // What the live view tells of a recording that could not go on after a drop, that ended with
    // its window, or that its disk ended; and a window whose device was deleted, in the smallest
    // window of the grid.
    void liveRecordingNotices_data() { skins_data(); }
    void liveRecordingNotices()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        const QString channel = QStringLiteral("IPC-Front CH1");
        const QString file = QStringLiteral("/home/operator/Lumora/Record/IPC-Front/CH1_20261216_101500.mp4");
        // Picture names and texts. Where a reason is part of the text, its key comes from
        // CRecordResume and is translated first, so both parts must be in the language file.
        const QList<QPair<QString, QString>> texts{
            {"record_not_going_on",
             Translate("Tip.The local recording of %1 could not go on after its stream came back: %2")
                 .arg(channel, Translate(CRecordResume::RefusalKey(-2)))},
            {"record_ended_with_window",
             Translate("Tip.The local recording of %1 ended: its stream was lost and its window closed.").arg(channel)},
            {"record_next_file_refused",
             Translate("Tip.The local recording of %1 stopped: %2")
                 .arg(channel, Translate(CRecordResume::RefusalKey(CRecordResume::kModuleRefused)))},
            {"record_disk_full",
             Translate("Tip.Recording stopped: %1 could not be written on (is its disk full?). It keeps what was "
                       "recorded until then.")
                 .arg(file)},
            {"record_disk_full_all",
             Translate("Tip.The disk is full,so all the handle record is stoped,please remove the files in the disk!")},
        };
        for (const auto& [name, text] : texts) {
            QVERIFY(!text.isEmpty());
            ShootTip(skin, name, text);
        }

        // The live grid at 16 and 64 windows on the smallest screen, a deleted device's window empty.
        QWidget host;
        host.setObjectName(QStringLiteral("liveGrid"));
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* grid = new CQuadrix(&host, WND_TYPE_LIVE, 64);
        layout->addWidget(grid);
        host.resize(760, 600); // the live page's grid beside its trees at 1024x768
        // The same grid is used for both splits. At 64 windows each is at its smallest, and there
        // the wrapped messages are hardest to fit.
        for (int split : {16, 64}) {
            grid->SetShowWndNo(split);
            // The messages are set after each change of the split. They are painted by the video
            // windows, so the part of TextProblems() that measures in the message font judges
            // them.
            grid->SetMessage(0, Translate("Tip.Device deleted: the window is empty."));
            grid->SetMessage(1, Translate("Tip.Device offline: the window opens again when it is back."));
            grid->SetMessage(2, Translate("Tip.Device logged out: the window plays again once it is logged in."));
            // The host is already visible in the second round, so the new layout takes effect
            // through the posted events that Shoot() handles before the picture.
            Shoot(skin, QStringLiteral("live_grid_%1").arg(split), &host);
        }
    }
};

// Makes the main() that runs the slots. The class with Q_OBJECT is defined in a source file and
// not in a header, so the generated code has to be included below it.
QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
