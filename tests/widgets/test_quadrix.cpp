// The video-window grid: splits and paging, the active window, double click, drops and window
// drags, function-mode gestures, tool-bar buttons, texts, the time bar, instant replay, full
// screen and the grid's own translations.
#include "widgetfixture.h"

#include "quadrix/quadrix.h"
#include "quadrix/quadrixbutton.h"
#include "quadrix/quadrixcell.h"
#include "quadrix/quadrixdrawing.h"
#include "quadrix/quadrixsplit.h"
#include "quadrix/quadrixtimebar.h"
#include "media/videosurface.h"
#include "media/videowidget.h"
#include "widgets/mymimedata.h"
#include "widgets/quadrixhost.h"
#include "widgets/skinicons.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

// QSignalSpy keeps signal arguments as QVariants, and treeDropNamesTheWindow reads its item back
// with value of this pointer type, so the type must be known to the meta-type system. The macro
// specialises a Qt template and therefore stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QTreeWidgetItem*)

namespace {

// A move carries the held left button (Qt drops button-less moves on windows without tracking).
void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // QMouseEvent takes two things: the button that caused the event and the set held afterwards.
    // For a press and a double click both are the same button, so the set starts from it.
    Qt::MouseButtons buttons = Qt::MouseButtons(button);
    // At a release the button is already up, so the held set is empty while the causing button
    // still names the one that rose.
    if (type == QEvent::MouseButtonRelease)
        buttons = Qt::NoButton;
    // A move has no causing button, so whatever button the caller passed is replaced here and the
    // left one is reported as held. Moves built by this helper can therefore only stand for a left
    // drag or a plain left-held move.
    if (type == QEvent::MouseMove) {
        buttons = Qt::LeftButton;
        button = Qt::NoButton;
    }
    // The event goes straight to the widget without hit testing, and sendEvent returns only after
    // it was handled. That lets a drag carry a position outside the widget, as after a real press
    // has grabbed the mouse, and lets a caller check the signals on the next line.
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Sends press, two moves and release to the widget where the drag began. The halfway move gives
// the grid a step in which to notice that a drag has started before the end point comes: from (10,
// 10) to (80, 60) it lies at (45, 35).
void Drag(QWidget* w, QPoint from, QPoint to)
{
    Mouse(w, QEvent::MouseButtonPress, from);
    Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton);
    Mouse(w, QEvent::MouseMove, to, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonRelease, to);
}

// Turns the wheel over the middle of the widget. Qt counts the angle in eighths of a degree, so
// 120 is one notch of an ordinary wheel; a positive delta turns away from the user, which the
// mouse PTZ mode reads as zooming in.
void Wheel(QWidget* w, int delta)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    // The pixel delta is left null and just the vertical angle is filled in, as a mouse wheel
    // does; a touch pad would give pixels too.
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

// A shown grid of the given kind with its own top-level host.
struct Host
{
    // Builds, lays out and shows the grid before any test line uses it. QVERIFY leaves just the
    // function it stands in, so after a failed exposure the constructor returns early, the failure
    // is recorded and grid is already set.
    explicit Host(_WND_TYPE type, int count)
    {
        auto* layout = new QHBoxLayout(&window);
        // Without margins the grid gets the full 960 by 640 of the window, and the size checks of
        // the tests rest on that.
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new CQuadrix(&window, type, count);
        layout->addWidget(grid);
        window.resize(960, 640);
        window.show();
        // Visibility, geometry and grabbed pictures mean little until the window system has really
        // shown the window, so the tests start only then.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Asking for the drawing widget builds the window if it was not built yet, so this can raise
    // the number of cells and announce a window.
    QWidget* Drawing(int w) const { return grid->GetHWND(w); }

    // Held by value: when Host goes out of scope the window deletes the grid as its child. No
    // pointer taken from the grid may be used after that, and tests that change process-wide
    // settings put Host in a block of its own for this reason.
    QWidget window;
    CQuadrix* grid = nullptr;
};

// Signals of activation in the order they came.
void LogActivation(CQuadrix* grid, QStringList* log)
{
    // Both signals write into one list, so the list also shows their order relative to each other;
    // two separate spies would only give each signal's own count.
    QObject::connect(grid, &CQuadrix::sig_Activechangebefor, grid,
                     [log](int w) { *log << QStringLiteral("before %1").arg(w); });
    QObject::connect(grid, &CQuadrix::sig_activeWnd, grid,
                     [log](int w) { *log << QStringLiteral("active %1").arg(w); });
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a test once for each
// row of the slot with the same name plus _data. The skin, the drawing hooks and the language file
// belong to the whole process, so a test that changes one sets it back at its end for the tests
// that follow.
class TestQuadrix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        // Gives the grid the program's own drawing widget: after this call GetHWND returns a
        // CVideoWidget, as standsAloneWithoutHost checks. It must come before the first grid is
        // built.
        CQuadrixHost::Install();
        // Registers the types at run time so that the spies can store signal arguments of these
        // types and the tests can read them back from the QVariants.
        qRegisterMetaType<QTreeWidgetItem*>();
        qRegisterMetaType<Btn_type_EX>();
    }

    // A request is rounded up to the next split the grid knows, then held to the largest split and
    // to the windows the grid has. The page count is the number of windows divided by the split,
    // rounded up: 75 / 4 = 18.75 gives 19 pages.
    void splitsAndPaging_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pages");
        QTest::newRow("1 of 75") << 75 << 1 << 1 << int(WND_SHOW_1) << 75;
        QTest::newRow("4 of 75") << 75 << 4 << 4 << int(WND_SHOW_4) << 19;
        // There is no split of five, so the next larger one is taken; 75 / 6 = 12.5 makes 13
        // pages.
        QTest::newRow("5 rounds to 6") << 75 << 5 << 6 << int(WND_SHOW_6) << 13;
        QTest::newRow("7 rounds to 8") << 75 << 7 << 8 << int(WND_SHOW_8) << 10;
        QTest::newRow("9 of 75") << 75 << 9 << 9 << int(WND_SHOW_9) << 9;
        QTest::newRow("10 rounds to 16") << 75 << 10 << 16 << int(WND_SHOW_16) << 5;
        QTest::newRow("25 of 75") << 75 << 25 << 25 << int(WND_SHOW_25) << 3;
        QTest::newRow("30 rounds to 36") << 75 << 30 << 36 << int(WND_SHOW_36) << 3;
        QTest::newRow("64 of 75") << 75 << 64 << 64 << int(WND_SHOW_64) << 2;
        // 64 is the largest split, so a request for 100 ends there, with 64 windows on the first
        // page and the other 11 on the second.
        QTest::newRow("too many capped") << 75 << 100 << 64 << int(WND_SHOW_64) << 2;
        QTest::newRow("zero is one") << 75 << 0 << 1 << int(WND_SHOW_1) << 75;
        QTest::newRow("playback 6 of 9") << 9 << 6 << 6 << int(WND_SHOW_6) << 2;
        QTest::newRow("playback 8 of 9") << 9 << 8 << 8 << int(WND_SHOW_8) << 2;
        // A live grid answers 16 with 16, but this grid owns nine windows, so the count limits the
        // split and one page is enough.
        QTest::newRow("playback 16 capped at 9") << 9 << 16 << 9 << int(WND_SHOW_9) << 1;
    }

    // Runs one row through the split and then through its pages, checking that the pages together
    // show each window, without overlap and with nothing left over from the page before.
    void splitsAndPaging()
    {
        QFETCH(int, count);
        QFETCH(int, requested);
        QFETCH(int, shown);
        QFETCH(int, mode);
        QFETCH(int, pages);
        // The window count doubles as the grid type here: the rows with nine windows are playback
        // grids, the ones with 75 live grids.
        Host host(count == 9 ? WND_TYPE_PLAYBACK : WND_TYPE_LIVE, count);
        CQuadrix* grid = host.grid;
        QSignalSpy chosen(grid, &CQuadrix::sig_wndNumberChanged);
        QList<QWidget*> drawings;
        // Asking for each drawing widget up front builds all windows, so the split below has no
        // windows waiting for the event loop and the checks can follow at once. The pointers are
        // kept for the comparison at the end.
        for (int w = 0; w < count; ++w)
            drawings << grid->GetHWND(w);

        grid->SetShowWndNo(requested);
        QCOMPARE(grid->ShowWndNo(), shown);
        __WND_SHOW_MODE showMode = WND_SHOW_NONE;
        // The mode comes back through the reference; starting from WND_SHOW_NONE shows that the
        // call really wrote it.
        grid->GetShowMode(showMode);
        QCOMPARE(int(showMode), mode);
        QCOMPARE(grid->PageCount(), pages);
        QCOMPARE(chosen.count(), 0); // a call from the page is not the operator's choice

        // Every page shows its block of windows side by side; the others are hidden.
        QSet<int> seen;
        for (int page = 0; page < pages; ++page) {
            grid->ShowPage(page);
            const QList<int> windows = grid->ShownWindows();
            // Pages count from zero and begin at page times split: in the split of four, page 18
            // begins at window 72.
            QCOMPARE(windows.first(), page * shown);
            // The last page may be short: the page that begins at 72 has only windows 72 to 74
            // left, so min(4, 75 - 72) = 3.
            QCOMPARE(windows.size(), qMin(shown, count - page * shown));
            QRegion covered;
            for (int w : windows) {
                CQuadrixCell* cell = grid->Cell(w);
                QVERIFY(cell->isVisible());
                QVERIFY(!cell->geometry().isEmpty());
                // The cell is tested against the region of the earlier cells before it is added
                // itself; the other way round it would meet itself and fail.
                QVERIFY(!covered.intersects(cell->geometry()));
                covered += cell->geometry();
                seen.insert(w);
            }
            int visible = 0;
            // Counts over the whole grid rather than over the page, so that a cell left visible
            // from the previous page shows up as one too many.
            for (int w = 0; w < count; ++w)
                visible += grid->Cell(w)->isVisible() ? 1 : 0;
            QCOMPARE(visible, windows.size());
            // Turning a page moves the active window along, so it is never one the operator cannot
            // see.
            QVERIFY(windows.contains(grid->activeWndNo()));
        }
        // A set drops duplicates, so its size equals the window count only if each window turned
        // up on some page.
        QCOMPARE(seen.size(), count);
        // The drawing widgets stay the same objects through every change.
        for (int w = 0; w < count; ++w)
            QCOMPARE(grid->GetHWND(w), drawings.at(w));
        // Windows count from zero, so the count itself is the first index past the end. It and -1
        // give null instead of building something.
        QCOMPARE(grid->GetHWND(count), static_cast<QWidget*>(nullptr));
        QCOMPARE(grid->GetHWND(-1), static_cast<QWidget*>(nullptr));
    }

    // A grid builds the windows its split shows and builds more as the split grows or the pages
    // turn; windows built stay built, and each is announced once.
    void buildsOnlyTheWindowsItShows_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        // The list is flat, two numbers a step: element 2 * step is the split, 2 * step + 1 the
        // page. It is therefore twice as long as the list of expected counts.
        QTest::addColumn<QList<int>>("splits"); // split, then page (-1: the first)
        QTest::addColumn<QList<int>>("built");  // windows built after each step
        QTest::newRow("live: 4, 16, 64") << int(WND_TYPE_LIVE) << 75 << QList<int>{4, -1, 16, -1, 64, -1}
                                         << QList<int>{4, 16, 64};
        // The first page builds windows 0 to 63. Page index 1 holds the remaining 11, windows 64
        // to 74, which makes 75.
        QTest::newRow("live: 64, its second page")
            << int(WND_TYPE_LIVE) << 75 << QList<int>{64, -1, 64, 1} << QList<int>{64, 75};
        // Going back to one window removes nothing: the nine cells stay and are hidden.
        QTest::newRow("live: 9 then back to 1")
            << int(WND_TYPE_LIVE) << 75 << QList<int>{9, -1, 1, -1} << QList<int>{9, 9};
        // Page index 3 shows windows 12 to 15, so four new cells join the first four. Windows 4 to
        // 11 on the pages jumped over are not built, or the count would be 16.
        QTest::newRow("alarm: 4, page 3") << int(WND_TYPE_ALARM) << 75 << QList<int>{4, -1, 4, 3} << QList<int>{4, 8};
        QTest::newRow("editor: 25") << int(WND_TYPE_EDITOR) << 75 << QList<int>{25, -1} << QList<int>{25};
    }

    // Takes the grid through the row's steps and counts the cells that exist after each, then
    // compares the announcements with the cells added.
    void buildsOnlyTheWindowsItShows()
    {
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(QList<int>, splits);
        QFETCH(QList<int>, built);
        Host host(_WND_TYPE(type), count);
        CQuadrix* grid = host.grid;
        // A window counts as built when its cell exists among the grid's children, so this
        // measures the building from outside, without relying on IsBuilt.
        const auto cells = [grid] { return int(grid->findChildren<CQuadrixCell*>().size()); };
        QCOMPARE(cells(), 4);
        // The first four windows are built in the grid's constructor, before this spy can listen,
        // hence the minus four in the final comparison.
        QSignalSpy announced(grid, &CQuadrix::sig_windowBuilt);
        for (int step = 0; step < built.size(); ++step) {
            grid->SetShowWndNo(splits.at(2 * step));
            if (splits.at(2 * step + 1) >= 0)
                grid->ShowPage(splits.at(2 * step + 1));
            // Large splits are completed over several turns of the event loop; the waiting macro
            // lets those turns happen, which a plain comparison would not.
            QTRY_COMPARE(cells(), built.at(step));
            for (int w : grid->ShownWindows()) {
                QVERIFY(grid->IsBuilt(w));
                QVERIFY(grid->Cell(w)->isVisible());
            }
        }
        QCOMPARE(int(announced.count()), built.last() - 4);
        QSet<int> once;
        for (const QList<QVariant>& args : announced)
            once.insert(args.at(0).toInt());
        // The total alone could hide one window announced twice and another not at all; distinct
        // numbers equal to the total rule that out.
        QCOMPARE(int(once.size()), int(announced.count()));
        // The window count is what the grid was made for, not what it has built so far.
        QCOMPARE(grid->WindowCount(), count);
    }

    // A window not built reads as a fresh one, and giving it a fresh window's look builds nothing;
    // anything else builds it (hidden) and keeps it.
    void hiddenWindowsBuiltWhenFirstNeeded()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        const auto cells = [grid] { return int(grid->findChildren<CQuadrixCell*>().size()); };
        QCOMPARE(cells(), 4);
        // Reading comes first: each getter answers with the look of a fresh window and must not
        // create the cell on the way.
        QCOMPARE(grid->Title(70), QString());
        QCOMPARE(grid->Message(70), QString());
        QVERIFY(!grid->btncheck(70, BTN_RECORD));
        QVERIFY(!grid->mousMsg(70));
        QCOMPARE(grid->FunctionParam(70), int(FUNCTION_CLEARED));
        // Each of these setters gives window 70 the value it would have anyway, so there is
        // nothing to keep in a cell and none is built.
        grid->SetTitle(70, QString());
        grid->SetMessage(70, QString());
        grid->SetFunctionParam(70, FUNCTION_CLEARED);
        grid->SetBtnCheck(70, BTN_RECORD, false);
        grid->setMousMsg(70, false);
        grid->setTour(70, 0);
        grid->EnableRefresh(70, true);
        grid->ResetWnd(70);
        grid->ClosePlayBackSlider(70);
        grid->clearText();
        // Every window's volume and scale reach windows built later too.
        grid->SetVoiceValue(-1, 30);
        grid->setScaseType(SCASE_16_9, -1);
        QCOMPARE(grid->getScaseType(70), SCASE_16_9);
        QCOMPARE(cells(), 4);

        QSignalSpy announced(grid, &CQuadrix::sig_windowBuilt);
        // A real title is something to keep, and window 70 is outside the shown split and not
        // waiting to be built, so its cell is made at once but stays hidden.
        grid->SetTitle(70, QStringLiteral("Gate"));
        QCOMPARE(cells(), 5);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().at(0).toInt(), 70);
        QVERIFY(!grid->Cell(70)->isVisible());
        QCOMPARE(grid->Title(70), QStringLiteral("Gate"));
        // The volume and the scale were set for all windows while this one did not exist; the new
        // cell has taken both over.
        QCOMPARE(grid->Cell(70)->Volume(), 30);
        QCOMPARE(grid->Cell(70)->Scale(), SCASE_16_9);
        // The drawing widget is asked for: the window is built once, whatever asks next.
        QWidget* drawing = grid->GetHWND(71);
        QVERIFY(drawing);
        QCOMPARE(cells(), 6);
        // The first page needs windows 0 to 63, of which four exist, so 60 are added to the six
        // cells for a total of 66. Windows 70 and 71 belong to the second page.
        grid->SetShowWndNo(64);
        QTRY_COMPARE(grid->WaitingWindows(), 0);
        grid->ShowPage(1);
        QCOMPARE(grid->GetHWND(71), drawing);
        QVERIFY(drawing->isVisible());
        QCOMPARE(grid->Title(70), QStringLiteral("Gate"));
        // The second page holds windows 64 to 74; two of them existed, so nine are added to the
        // 66. No turn of the event loop lies between the page call and this count, so they must be
        // built within the call.
        QCOMPARE(cells(), 75);
        // All 75 windows less the four built by the constructor, which the spy did not hear;
        // windows 70 and 71 were not announced again when their page came up.
        QCOMPARE(announced.count(), 71);
    }

    // A split of more windows than a slice builds one slice before the event loop turns again
    // and the rest a slice a turn. A window asked for meanwhile (a stream into it) is built at
    // once in its own place; texts given to a waiting window are kept until it is built.
    void manyWindowsComeInSlices()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        const auto cells = [grid] { return int(grid->findChildren<CQuadrixCell*>().size()); };
        auto* area = grid->findChild<QWidget*>(QStringLiteral("quadrixArea"));
        QVERIFY(area);
        // Compares the cell with the rectangle the split's layout gives its place on the page. The
        // slot is the position among the shown windows, not the window number, and is -1 for a
        // window of another page, which then counts as not placed.
        const auto placed = [grid, area](int w) {
            const QList<QRect> rects = CQuadrixSplit::Layout(grid->ShowWndNo(), area->rect(), 2);
            const int slot = int(grid->ShownWindows().indexOf(w));
            return slot >= 0 && grid->Cell(w)->isVisible() && grid->Cell(w)->geometry() == rects.at(slot);
        };
        QSignalSpy announced(grid, &CQuadrix::sig_windowBuilt);
        grid->SetShowWndNo(64);
        // No turn of the event loop has passed since the split was set, so just one slice has
        // joined the first four windows.
        QCOMPARE(cells(), 4 + CQuadrix::kSliceWindows);
        QCOMPARE(grid->WaitingWindows(), 64 - 4 - CQuadrix::kSliceWindows);
        // Unlike window 70 in the test above, window 50 belongs to the shown split and is waiting
        // its turn. Its texts are therefore kept aside and do not build it early.
        grid->SetTitle(50, QStringLiteral("Gate"));
        grid->SetMessage(50, QStringLiteral("Connecting"));
        QVERIFY(!grid->IsBuilt(50));
        QCOMPARE(grid->Title(50), QStringLiteral("Gate"));
        QVERIFY(!grid->IsBuilt(63));
        // A drawing widget cannot be handed out for a cell that does not exist, so this call
        // builds window 63 ahead of the windows before it.
        QWidget* drawing = grid->GetHWND(63);
        QVERIFY(drawing);
        QVERIFY(grid->IsBuilt(63));
        QVERIFY(placed(63));

        QTRY_COMPARE(grid->WaitingWindows(), 0);
        QCOMPARE(cells(), 64);
        for (int w = 0; w < 64; ++w)
            QVERIFY2(placed(w), qPrintable(QStringLiteral("window %1").arg(w)));
        // The slices that came later skipped window 63, since it existed already; the widget
        // handed out earlier stays valid.
        QCOMPARE(grid->GetHWND(63), drawing);
        // Asks the cell and not the grid: the grid could still answer from the texts it kept,
        // while the cell's own title proves that they were handed over.
        QCOMPARE(grid->Cell(50)->Title(), QStringLiteral("Gate"));
        QCOMPARE(grid->Message(50), QStringLiteral("Connecting"));
        QCOMPARE(int(announced.count()), 60);
        QSet<int> once;
        for (const QList<QVariant>& args : announced)
            once.insert(args.at(0).toInt());
        QCOMPARE(int(once.size()), 60);

        // Back to four while windows still wait: the wait ends with the split.
        Host other(WND_TYPE_LIVE, 75);
        other.grid->SetShowWndNo(64);
        QVERIFY(other.grid->WaitingWindows() > 0);
        other.grid->SetShowWndNo(4);
        // Checked without giving the event loop a turn, so the smaller split itself must have
        // emptied the queue; otherwise the later slices would build windows nobody shows.
        QCOMPARE(other.grid->WaitingWindows(), 0);
        for (int w = 0; w < 4; ++w)
            QVERIFY(other.grid->Cell(w)->isVisible());
    }

    // Clicking a split button is the operator's way to change the split and is reported by
    // sig_wndNumberChanged, while SetShowWndNo, the page's way, stays silent on that signal.
    void splitChooserReportsTheOperatorsChoice()
    {
        Host host(WND_TYPE_LIVE, 75);
        QSignalSpy chosen(host.grid, &CQuadrix::sig_wndNumberChanged);
        QVERIFY(host.grid->SplitButton(9));
        // Buttons exist only for real splits; a number without one gives null and is not rounded
        // up the way SetShowWndNo rounds.
        QVERIFY(!host.grid->SplitButton(10));
        host.grid->SplitButton(16)->click();
        QCOMPARE(host.grid->ShowWndNo(), 16);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().at(0).toInt(), 16);
        QVERIFY(host.grid->SplitButton(16)->isChecked());
        QVERIFY(!host.grid->SplitButton(4)->isChecked());

        // Paging buttons walk the pages and wrap; the active window follows onto the page.
        host.grid->findChild<QToolButton*>(QStringLiteral("quadrixNextPage"))->click();
        // In the split of 16 the second page has index 1 and begins at window 16, which becomes
        // the active one.
        QCOMPARE(host.grid->PageNo(), 1);
        QCOMPARE(host.grid->activeWndNo(), 16);
        host.grid->findChild<QToolButton*>(QStringLiteral("quadrixPreviousPage"))->click();
        // The first step back goes from page 1 to page 0, and this one wraps from page 0 to the
        // last page.
        host.grid->findChild<QToolButton*>(QStringLiteral("quadrixPreviousPage"))->click();
        // 75 / 16 rounds up to five pages, so the last index is 4; it begins at 4 * 16 = 64 and
        // has 11 windows left.
        QCOMPARE(host.grid->PageNo(), 4);
        QCOMPARE(host.grid->ShownWindows(), QList<int>({64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74}));
    }

    // Every change of the split is reported with the windows it shows, whoever made it: the page
    // keeps its window count by it. A call that leaves the split as it was reports nothing.
    void splitChangesAreReported_data()
    {
        // The number picks the case in the test's switch; shown and reports are the split and the
        // number of signals expected after it.
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("reports");
        QTest::newRow("operator's button") << 0 << 9 << 1;
        QTest::newRow("page's count") << 1 << 16 << 1;
        QTest::newRow("tour's split") << 2 << 6 << 1;
        QTest::newRow("restored layout 3x3") << 3 << 9 << 1;
        QTest::newRow("restored layout 4x4") << 4 << 16 << 1;
        QTest::newRow("restored layout, split unchanged") << 5 << 4 << 0;
        // An enlarged window lies on top of the split: ShowWndNo still answers 4 and nothing is
        // reported, although only one window is visible.
        QTest::newRow("window enlarged") << 6 << 4 << 0;
    }
    void splitChangesAreReported()
    {
        QFETCH(int, path);
        QFETCH(int, shown);
        QFETCH(int, reports);
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        // Set before the spy is made, so that only the path under test is counted.
        grid->SetShowWndNo(4);
        QSignalSpy changed(grid, &CQuadrix::sig_splitChanged);
        switch (path) {
        case 0: grid->SplitButton(9)->click(); break;
        case 1: grid->SetShowWndNo(10); break;
        // With one argument the slot takes a number of windows and rounds it like SetShowWndNo, so
        // 5 becomes 6. With two arguments, as in the next cases, it takes the index of the split
        // in the list of splits and a page.
        case 2: grid->slot_changePageNo(5); break;
        case 3: grid->slot_changePageNo(CQuadrixSplit::Index(9), 0); break;
        case 4: grid->slot_changePageNo(CQuadrixSplit::Index(16), 1); break;
        case 5: grid->slot_changePageNo(CQuadrixSplit::Index(4), 2); break;
        default: QTest::mouseDClick(host.Drawing(1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10)); break;
        }
        QCOMPARE(grid->ShowWndNo(), shown);
        QCOMPARE(changed.count(), reports);
        // The first report may be read only if there is one; the rows without a change leave the
        // spy empty.
        if (reports)
            QCOMPARE(changed.first().at(0).toInt(), shown);
    }

    // The record button's dot is red only while a recording runs: a window that shows a channel
    // and records nothing (one brought back at start, say) shows it grey, its controls on or off.
    void recordDotOnlyWhileRecording_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("skin");
        QTest::newRow("live, dark skin") << int(WND_TYPE_LIVE) << 1;
        QTest::newRow("live, light skin") << int(WND_TYPE_LIVE) << 2;
        QTest::newRow("playback, dark skin") << int(WND_TYPE_PLAYBACK) << 1;
    }
    void recordDotOnlyWhileRecording()
    {
        QFETCH(int, type);
        QFETCH(int, skin);
        // The skin is chosen before the grid is built, and the block below ends the grid before
        // the old skin is set again.
        widgetfixture::SelectSkin(skin);
        {
            Host host(_WND_TYPE(type), type == WND_TYPE_LIVE ? 75 : 9);
            host.grid->SetShowWndNo(4);
            // An empty window shows no controls, so without a title the record button would stay
            // hidden and the wait below would run out.
            host.grid->SetTitle(0, QStringLiteral("DVR:1"));
            auto* record = host.grid->Cell(0)->findChild<CQuadrixButton*>(QStringLiteral("quadrixButton_record"));
            QVERIFY(record);
            QTRY_VERIFY_WITH_TIMEOUT(record->isVisible(), 5000);
            QVERIFY(!record->icon().isNull());
            struct Step
            {
                const char* what;
                bool controls;
                int state;
                bool red;
            };
            // The steps run in this order on the same button, so each one also checks what the one
            // before left behind: a dot that stayed red after recording would show in the third
            // step.
            const Step steps[] = {{"a channel shown, nothing recorded", true, 0, false},
                                  {"recording", true, 1, true},
                                  {"recording stopped", true, 0, false},
                                  {"controls off, nothing recorded", false, 0, false},
                                  {"controls off, recording", false, 1, true},
                                  {"controls on again, recording stopped", true, 0, false}};
            for (const Step& step : steps) {
                host.grid->SetToolBtnEnable(step.controls, true);
                host.grid->SetWndBtnState(0, BTN_RECORD, step.state);
                // The count of red pixels is reduced to yes or no and must agree with the step, so
                // a missing dot while recording fails as well as a red one without it.
                QVERIFY2((widgetfixture::RedPixels(record) > 0) == step.red, step.what);
            }
        }
        widgetfixture::SelectSkin(1);
    }

    // The active window changes by call, by left press and by right press, and each time the old
    // window is named first and then the new one.
    void activeWindowIsReportedLikeAClick()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        QStringList log;
        LogActivation(grid, &log);
        QCOMPARE(grid->activeWndNo(), 0);

        grid->SetActiveWnd(2);
        // sig_Activechangebefor carries the window that is about to lose the activity,
        // sig_activeWnd the one that got it.
        QCOMPARE(log, QStringList({"before 0", "active 2"}));
        QVERIFY(grid->Cell(2)->IsActive());
        QVERIFY(!grid->Cell(0)->IsActive());

        log.clear();
        Mouse(host.Drawing(3), QEvent::MouseButtonPress, QPoint(5, 5));
        Mouse(host.Drawing(3), QEvent::MouseButtonRelease, QPoint(5, 5));
        // Press and release were both sent, yet there is one pair in the log: the release does not
        // activate again.
        QCOMPARE(log, QStringList({"before 2", "active 3"}));

        // A right click activates the window, then asks for its menu.
        log.clear();
        QSignalSpy menu(grid, &CQuadrix::sig_OnRightMouseClick);
        // Only a press is sent, so the menu is asked for at the press and does not wait for the
        // release.
        Mouse(host.Drawing(1), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton);
        QCOMPARE(log, QStringList({"before 3", "active 1"}));
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.first().at(0).toInt(), 1);

        // Outside the grid: nothing happens.
        log.clear();
        grid->SetActiveWnd(75);
        grid->SetActiveWnd(-1);
        QVERIFY(log.isEmpty());
        QCOMPARE(grid->activeWndNo(), 1);

        // A window off screen is brought onto the screen.
        grid->SetActiveWnd(41);
        // The grid starts with a split of four, and 41 / 4 = 10 with one left over, so the window
        // is the second on page 10.
        QCOMPARE(grid->PageNo(), 10);
        QVERIFY(grid->Cell(41)->isVisible());
    }

    // Double clicking switches between one window and the split it came from, while the drawing
    // widget stays the same object. Its size is read through GetWindowRect, which must agree with
    // the widget itself.
    void doubleClickEnlargesAndRestores()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        grid->SetShowWndNo(9);
        QSignalSpy doubled(grid, &CQuadrix::sig_DbClickWnd);
        QWidget* drawing = host.Drawing(5);
        // The mode is already the enlarged one when the page hears of the double click.
        __WND_SHOW_MODE seen = WND_SHOW_NONE;
        // The mode is read while the signal is being sent. Reading it after the click could not
        // tell whether the layout had changed before or after the report.
        connect(grid, &CQuadrix::sig_DbClickWnd, this, [&] { grid->GetShowMode(seen); });

        QTest::mouseDClick(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.first().at(0).toInt(), 5);
        QCOMPARE(grid->ShownWindows(), QList<int>({5}));
        QCOMPARE(int(seen), int(WND_SHOW_1));
        QCOMPARE(grid->GetHWND(5), drawing);
        int width = 0, height = 0;
        grid->GetWindowRect(5, width, height);
        QCOMPARE(QSize(width, height), drawing->size());
        // A third of the 960 pixel window is 320, so more than 500 shows that the cell has really
        // grown and not merely that its neighbours are hidden.
        QVERIFY(width > 500);

        QTest::mouseDClick(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(doubled.count(), 2);
        QCOMPARE(grid->ShownWindows().size(), 9);
        QCOMPARE(int(seen), int(WND_SHOW_9));
        grid->GetWindowRect(5, width, height);
        QCOMPARE(QSize(width, height), drawing->size());

        // A window that passes its mouse to the device keeps the layout.
        grid->setMousMsg(5, true);
        QTest::mouseDClick(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // The double click is still reported; only the change of layout is left out.
        QCOMPARE(doubled.count(), 3);
        QCOMPARE(grid->ShownWindows().size(), 9);
    }

    // The page index follows from the active window: 13 / 4 gives page 3, 14 / 6 page 2, 70 / 16
    // page 4. Pages were chosen below ten because each half of the saved pair must fit in one
    // decimal digit.
    void layoutIntsRoundTrip_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("enlarged");
        QTest::newRow("4, first page") << 4 << 0 << false;
        QTest::newRow("4, fourth page") << 4 << 13 << false;
        QTest::newRow("6, third page") << 6 << 14 << false;
        QTest::newRow("9, second page") << 9 << 10 << false;
        QTest::newRow("16, fifth page") << 16 << 70 << false;
        QTest::newRow("64") << 64 << 3 << false;
        QTest::newRow("1, window 7") << 1 << 7 << false;
        QTest::newRow("window 2 enlarged") << 4 << 2 << true;
        QTest::newRow("window 12 of 9 enlarged") << 9 << 12 << true;
    }

    // Saves the two layout numbers of one grid, feeds them to a new one and expects the same
    // windows and the same two numbers there.
    void layoutIntsRoundTrip()
    {
        QFETCH(int, split);
        QFETCH(int, active);
        QFETCH(bool, enlarged);
        // A window enlarged alone is kept as the split it was enlarged from: the layout brings
        // back every window of that page, not the one window without its neighbours.
        QList<int> shown;
        int a = -1, b = -1;
        {
            Host saved(WND_TYPE_LIVE, 75);
            // The main window learns the pair only from the signal: the last one sent must be it.
            int reportedA = saved.grid->nLayoutSplit, reportedB = saved.grid->nLayoutPage;
            connect(saved.grid, &CQuadrix::sig_layoutChanged, this, [&](int x, int y) {
                reportedA = x;
                reportedB = y;
            });
            // The window is made active first, and the new split then opens on the page that holds
            // it: with window 70 active, a split of 16 shows page 4, windows 64 to 74.
            saved.grid->SetActiveWnd(active);
            saved.grid->SetShowWndNo(split);
            shown = saved.grid->ShownWindows();
            if (enlarged) {
                QTest::mouseDClick(saved.Drawing(active), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
                QCOMPARE(saved.grid->ShownWindows(), QList<int>{active});
            }
            a = saved.grid->nLayoutSplit;
            b = saved.grid->nLayoutPage;
            QCOMPARE(reportedA, a);
            QCOMPARE(reportedB, b);
        }
        // Both numbers must be single digits, or joining them as 10 * a + b and taking them apart
        // again would mix them up.
        QVERIFY(a >= 0 && a <= 9);
        QVERIFY(b >= 0 && b <= 9);
        Host restored(WND_TYPE_LIVE, 75);
        // Joins the pair into one number and splits it again: a = 1 and b = 3 become 13 and come
        // back as 1 and 3.
        restored.grid->slot_changePageNo((10 * a + b) / 10, (10 * a + b) % 10);
        QCOMPARE(restored.grid->ShownWindows(), shown);
        QCOMPARE(restored.grid->nLayoutSplit, a);
        QCOMPARE(restored.grid->nLayoutPage, b);
    }

    // Works through one saved number by hand: in 13 the first digit is split index 1, which is
    // four windows, and the second is page 3, so the first window is 3 * 4 = 12. It also becomes
    // the active one.
    void savedScreenNumberThirteen()
    {
        Host host(WND_TYPE_LIVE, 75);
        host.grid->slot_changePageNo(1, 3);
        QCOMPARE(host.grid->ShownWindows(), QList<int>({12, 13, 14, 15}));
        QCOMPARE(host.grid->activeWndNo(), 12);
        // The tour's split rounds like the page's.
        host.grid->slot_changePageNo(7);
        // There is no split of seven, so eight is taken.
        QCOMPARE(host.grid->ShowWndNo(), 8);
        // Split indexes end at 9, so 12 names no split; the call is ignored and the eight windows
        // stay.
        host.grid->slot_changePageNo(12, 0); // not a saved layout
        QCOMPARE(host.grid->ShowWndNo(), 8);
    }

    // Without the program's host the grid stands alone: plain drawing widgets, buttons that show
    // their text, and no item taken from a payload it cannot read.
    void standsAloneWithoutHost()
    {
        // An empty seam, no skin folder and no drop lookup take away what the program plugs in.
        // These hooks are shared by all grids of the process, and the host is installed again
        // below before the next grid is made.
        QuadrixDrawing::SetSeam(QuadrixDrawing::Seam());
        QuadrixDrawing::SetSkinFolder(nullptr);
        QuadrixDrawing::SetDropLookup(nullptr);
        {
            Host host(WND_TYPE_LIVE, 4);
            QVERIFY(host.Drawing(0));
            QVERIFY(!qobject_cast<CVideoWidget*>(host.Drawing(0)));
            // The list is checked for being empty before the loop, since a loop over no buttons
            // would pass without checking one.
            const QList<CQuadrixButton*> buttons = host.grid->findChildren<CQuadrixButton*>();
            QVERIFY(!buttons.isEmpty());
            for (const CQuadrixButton* button : buttons)
                QVERIFY2(button->icon().isNull() && !button->text().isEmpty(), qPrintable(button->objectName()));

            // A tree-item payload nobody resolves names no item.
            MyMimeData payload;
            CQuadrixCell* cell = host.grid->Cell(1);
            // The payload carries no item and there is no lookup to ask, so the cell must leave
            // the event unaccepted.
            QDragEnterEvent enter(cell->rect().center(), Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(cell, &enter);
            QVERIFY(!enter.isAccepted());
        }
        CQuadrixHost::Install();
        Host host(WND_TYPE_LIVE, 4);
        QVERIFY(qobject_cast<CVideoWidget*>(host.Drawing(0)));
    }

    // Plays a drag from the device tree by hand: the enter event decides whether the cell takes
    // the payload, and the drop then reports the item together with the number of the window it
    // fell on.
    void treeDropNamesTheWindow()
    {
        Host host(WND_TYPE_LIVE, 75);
        QTreeWidget tree;
        auto* device = new QTreeWidgetItem(&tree, {QStringLiteral("DVR")});
        auto* channel = new QTreeWidgetItem(device, {QStringLiteral("Channel 1")});
        QSignalSpy dropped(host.grid, &CQuadrix::sig_DragEvent);

        MyMimeData payload;
        payload.setText(QStringLiteral("2"));
        payload.SetItem(channel);
        CQuadrixCell* cell = host.grid->Cell(3);
        const QPoint pos = cell->rect().center();
        QDragEnterEvent enter(pos, Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cell, &enter);
        QVERIFY(enter.isAccepted());
        // Sent as a separate event after the accepted enter, in the order Qt delivers them in a
        // real drag.
        QDropEvent drop(QPointF(pos), Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cell, &drop);
        QCOMPARE(dropped.count(), 1);
        // The very pointer put into the payload must come out, not an item found by its text.
        QCOMPARE(dropped.first().at(0).value<QTreeWidgetItem*>(), channel);
        QCOMPARE(dropped.first().at(1).toInt(), 3);

        // A payload whose item is gone, or plain text, is refused.
        delete channel;
        // The payload is the same one that was accepted before, but its item was deleted. The cell
        // must find out that the item is gone rather than follow the old pointer.
        QDragEnterEvent stale(pos, Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cell, &stale);
        QVERIFY(!stale.isAccepted());
        QMimeData text;
        text.setText(QStringLiteral("2"));
        // This text equals the one in the accepted payload, so the refusal shows that the kind of
        // payload decides and not its words.
        QDropEvent plain(QPointF(pos), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cell, &plain);
        QCOMPARE(dropped.count(), 1);
    }

    // Dragging one window onto another only asks for an exchange; ExchangeDisplay is the call that
    // carries it out, and it moves the texts and the scale but not the drawing widgets.
    void windowDragAsksForAnExchange()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        grid->SetTitle(0, QStringLiteral("DVR:1"));
        grid->SetTitle(1, QStringLiteral("DVR:2"));
        grid->SetMessage(1, QStringLiteral("Connecting"));
        grid->setScaseType(SCASE_16_9, 0);
        QSignalSpy exchange(grid, &CQuadrix::sig_ChangeWnd);

        QWidget* from = host.Drawing(0);
        // The drag is sent to the window where it began, so the middle of window 1 is expressed in
        // the coordinates of window 0 and lies outside its rectangle.
        const QPoint target = from->mapFromGlobal(host.Drawing(1)->mapToGlobal(host.Drawing(1)->rect().center()));
        Drag(from, QPoint(20, 20), target);
        QCOMPARE(exchange.count(), 1);
        QCOMPARE(exchange.first().at(0).toInt(), 0);
        QCOMPARE(exchange.first().at(1).toInt(), 1);
        // The grid swaps nothing by itself: the page decides.
        QCOMPARE(grid->Title(0), QStringLiteral("DVR:1"));
        QCOMPARE(grid->Title(1), QStringLiteral("DVR:2"));

        // A drag that ends on its own window is no exchange.
        Drag(from, QPoint(20, 20), QPoint(60, 40));
        QCOMPARE(exchange.count(), 1);

        QWidget* drawing0 = grid->GetHWND(0);
        QWidget* drawing1 = grid->GetHWND(1);
        // The title, the message and the scale change places. The drawing widgets are compared
        // afterwards because whoever draws into them keeps using the same ones.
        grid->ExchangeDisplay(0, 1);
        QCOMPARE(grid->Title(0), QStringLiteral("DVR:2"));
        QCOMPARE(grid->Title(1), QStringLiteral("DVR:1"));
        QCOMPARE(grid->Message(0), QStringLiteral("Connecting"));
        QCOMPARE(grid->Message(1), QString());
        QCOMPARE(grid->getScaseType(1), SCASE_16_9);
        // Window 1 was never given a scale, so what arrives in window 0 is the starting value,
        // SCASE_ORIGINAL.
        QCOMPARE(grid->getScaseType(0), SCASE_ORIGINAL);
        QCOMPARE(grid->GetHWND(0), drawing0);
        QCOMPARE(grid->GetHWND(1), drawing1);
        // The second window is past the end, so nothing may move, not even the half that belongs
        // to the valid window.
        grid->ExchangeDisplay(0, 75); // ignored
        QCOMPARE(grid->Title(0), QStringLiteral("DVR:2"));
    }

    // The points are fractions of the drawing widget with y growing downwards, so a small fy means
    // up: on 400 by 400 pixels, 0.95 and 0.05 are the point (380, 20), up and to the right.
    void mousePtzGestures_data()
    {
        QTest::addColumn<double>("fx");
        QTest::addColumn<double>("fy");
        QTest::addColumn<int>("command");
        QTest::newRow("right") << 0.95 << 0.5 << int(PTZ_RIGHT);
        QTest::newRow("up-right") << 0.95 << 0.05 << int(PTZ_UP_RIGHT);
        QTest::newRow("up") << 0.5 << 0.02 << int(PTZ_UP);
        QTest::newRow("up-left") << 0.05 << 0.05 << int(PTZ_UP_LEFT);
        QTest::newRow("left") << 0.02 << 0.5 << int(PTZ_LEFT);
        QTest::newRow("down-left") << 0.05 << 0.95 << int(PTZ_DOWN_LEFT);
        QTest::newRow("down") << 0.5 << 0.98 << int(PTZ_DOWN);
        QTest::newRow("down-right") << 0.95 << 0.95 << int(PTZ_DOWN_RIGHT);
        QTest::newRow("centre gives nothing") << 0.5 << 0.5 << 0;
    }

    // Where the press falls in the picture decides the direction, and the camera moves for as long
    // as the button is held: the press sends the start, the release the stop.
    void mousePtzGestures()
    {
        QFETCH(double, fx);
        QFETCH(double, fy);
        QFETCH(int, command);
        Host host(WND_TYPE_LIVE, 75);
        host.grid->SetShowWndNo(1);
        host.grid->SetFunctionParam(0, FUNCTION_MOUSE_PTZ);
        QWidget* drawing = host.Drawing(0);
        // Square enough that the corners lie in the diagonal sectors.
        drawing->resize(400, 400);
        QSignalSpy ptz(host.grid, &CQuadrix::sig_SendPtzCommand);
        const QPoint pos(int(fx * 400), int(fy * 400));
        Mouse(drawing, QEvent::MouseButtonPress, pos);
        // A press in the middle has no direction, so nothing is started and there is nothing to
        // stop at the release.
        if (command == 0) {
            Mouse(drawing, QEvent::MouseButtonRelease, pos);
            QCOMPARE(ptz.count(), 0);
            return;
        }
        QCOMPARE(ptz.count(), 1);
        // The arguments are the window, the command and a flag that is 0 for start and 1 for stop.
        QCOMPARE(ptz.at(0), QList<QVariant>({0, command, 0}));
        Mouse(drawing, QEvent::MouseButtonRelease, pos);
        QCOMPARE(ptz.count(), 2);
        QCOMPARE(ptz.at(1), QList<QVariant>({0, command, 1}));
    }

    // Sends the same gestures to one window in different function modes, and the mode alone
    // decides which signal comes of them. The ptz spy is not cleared after the 3D rectangle, so
    // the later count of 2 means that nothing was added.
    void functionModeGestures()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        QWidget* drawing = host.Drawing(2);
        QSignalSpy ptz(grid, &CQuadrix::sig_SendPtzCommand);
        QSignalSpy rectangle(grid, &CQuadrix::sig_RectanglePoint);
        QSignalSpy region(grid, &CQuadrix::sig_SelectRegion);
        QSignalSpy exchange(grid, &CQuadrix::sig_ChangeWnd);

        // Mouse PTZ: the wheel zooms (start then stop); a dragged rectangle is 3D positioning.
        grid->SetFunctionParam(2, FUNCTION_MOUSE_PTZ);
        Wheel(drawing, 120);
        Wheel(drawing, -120);
        // A wheel has no release to end the movement, so each turn sends its own start and stop:
        // two turns make four commands.
        QCOMPARE(ptz.count(), 4);
        QCOMPARE(ptz.at(0), QList<QVariant>({2, int(PTZ_ZOOM_IN), 0}));
        QCOMPARE(ptz.at(1), QList<QVariant>({2, int(PTZ_ZOOM_IN), 1}));
        QCOMPARE(ptz.at(2), QList<QVariant>({2, int(PTZ_ZOOM_OUT), 0}));
        QCOMPARE(ptz.at(3), QList<QVariant>({2, int(PTZ_ZOOM_OUT), 1}));
        ptz.clear();
        Drag(drawing, QPoint(10, 10), QPoint(80, 60));
        QCOMPARE(rectangle.count(), 1);
        QCOMPARE(rectangle.first(), QList<QVariant>({2, QPoint(10, 10), QPoint(80, 60)}));
        // The direction started at the press was stopped when the drag began.
        QCOMPARE(ptz.count(), 2);
        // The press cannot know yet whether a drag will follow, so it starts a direction as usual;
        // the stop carries the same command, and the camera does not run on while the rectangle is
        // drawn.
        QCOMPARE(ptz.at(0).at(2).toInt(), 0);
        QCOMPARE(ptz.at(1).at(2).toInt(), 1);
        QCOMPARE(ptz.at(0).at(1), ptz.at(1).at(1));

        // Region enlarge: the drawing widget's own coordinates, right-to-left kept as dragged.
        grid->SetFunctionParam(2, FUNCTION_REGION);
        Drag(drawing, QPoint(90, 70), QPoint(15, 12));
        QCOMPARE(region.count(), 1);
        // The start is to the right of and below the end here. The points are passed on as they
        // are, without being sorted into top left and bottom right.
        QCOMPARE(region.first(), QList<QVariant>({2, QPoint(90, 70), QPoint(15, 12)}));
        Wheel(drawing, 120);
        // Still the two commands of the 3D drag: in region mode the wheel sends no zoom.
        QCOMPARE(ptz.count(), 2);

        // Cleared: no gestures, and a short drag inside the window is nothing.
        grid->SetFunctionParam(2, FUNCTION_CLEARED);
        Drag(drawing, QPoint(10, 10), QPoint(50, 30));
        QCOMPARE(rectangle.count(), 1);
        QCOMPARE(region.count(), 1);
        // The drag ended inside the window it began in, so it asks for no exchange either.
        QCOMPARE(exchange.count(), 0);

        // Remote mouse: the window's mouse goes out as it is.
        QSignalSpy mouse(grid, &CQuadrix::sig_sendMouseMsg);
        grid->setMousMsg(2, true);
        QVERIFY(grid->mousMsg(2));
        QVERIFY(!grid->mousMsg(3));
        Mouse(drawing, QEvent::MouseButtonPress, QPoint(30, 40));
        Mouse(drawing, QEvent::MouseMove, QPoint(31, 41), Qt::NoButton);
        Mouse(drawing, QEvent::MouseButtonRelease, QPoint(31, 41));
        QCOMPARE(mouse.count(), 3);
        // The arguments are the kind of event, 1 for a press or 0 otherwise, and the place in the
        // drawing widget. The release has the same kind as the press and differs only in the flag.
        QCOMPARE(mouse.at(0), QList<QVariant>({int(MOUSE_LEFT), 1, QPoint(30, 40)}));
        QCOMPARE(mouse.at(1), QList<QVariant>({int(MOUSE_MOVE), 0, QPoint(31, 41)}));
        QCOMPARE(mouse.at(2), QList<QVariant>({int(MOUSE_LEFT), 0, QPoint(31, 41)}));
    }

    // Separates three ways to touch a button: a click only reports, the check calls only change
    // the look, and the state call sets the check and the enabling together.
    void toolButtonsAndStates()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        QSignalSpy clicks(grid, &CQuadrix::sig_OnWndBtnClick);
        QSignalSpy active(grid, &CQuadrix::sig_activeWnd);
        CQuadrixButton* record = grid->Cell(1)->Button(BTN_RECORD);
        QVERIFY(record);
        for (Btn_type_EX type : {BTN_SNAPSHOT, BTN_AUDIO, BTN_INSTANT_PLAYBACK, BTN_REGION, BTN_STOP})
            QVERIFY(grid->Cell(1)->Button(type));

        // A click reports window and button, activates the window, and leaves the check alone.
        record->click();
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.first().at(0).toInt(), 1);
        QCOMPARE(clicks.first().at(1).value<Btn_type_EX>(), BTN_RECORD);
        QCOMPARE(active.last().at(0).toInt(), 1);
        // The button must not check itself on a click: whether recording really began is decided
        // elsewhere, and the check follows by a call.
        QVERIFY(!grid->btncheck(1, BTN_RECORD));

        // setBtnCheck takes no value and flips the check, so the same call three lines further
        // down clears it. SetBtnCheck, spelled with a capital, sets the value it is given; the two
        // are easily mixed up.
        grid->setBtnCheck(1, BTN_RECORD);
        QVERIFY(grid->btncheck(1, BTN_RECORD));
        QVERIFY(record->isChecked());
        grid->setBtnCheck(1, BTN_RECORD);
        QVERIFY(!grid->btncheck(1, BTN_RECORD));
        grid->SetBtnCheck(1, BTN_AUDIO, true);
        QVERIFY(grid->btncheck(1, BTN_AUDIO));
        QVERIFY(!grid->btncheck(0, BTN_AUDIO));

        // The states are 1 for checked, 0 for unchecked, both enabled, and -1 for disabled. The
        // order here also shows that 0 enables a button again after -1.
        grid->SetWndBtnState(1, BTN_RECORD, 1);
        QVERIFY(record->isChecked() && record->isEnabled());
        grid->SetWndBtnState(1, BTN_RECORD, -1);
        QVERIFY(!record->isEnabled());
        grid->SetWndBtnState(1, BTN_RECORD, 0);
        QVERIFY(record->isEnabled() && !record->isChecked());

        // The page's enable switch acts on the active window only.
        grid->SetToolBtnEnable(false, false);
        QVERIFY(!grid->Cell(1)->Button(BTN_SNAPSHOT)->isEnabled());
        QVERIFY(grid->Cell(0)->Button(BTN_SNAPSHOT)->isEnabled());
        grid->SetToolBtnEnable(true, false);
        QVERIFY(grid->Cell(1)->Button(BTN_SNAPSHOT)->isEnabled());

        // The live grid's own "save view" is reported with the active window.
        clicks.clear();
        // This button belongs to the grid and not to a cell, so the active window takes the place
        // of a window number.
        grid->ToolButton(BTN_SAVE_VIEW)->click();
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.first().at(0).toInt(), 1);
        QCOMPARE(clicks.first().at(1).value<Btn_type_EX>(), BTN_SAVE_VIEW);

        // ResetWnd returns the window to its idle look.
        grid->SetBtnCheck(1, BTN_AUDIO, true);
        grid->SetWndBtnState(1, BTN_REGION, -1);
        // Window 1 now has a checked button and a disabled one; the reset must undo both.
        grid->ResetWnd(1);
        QVERIFY(!grid->btncheck(1, BTN_AUDIO));
        QVERIFY(grid->Cell(1)->Button(BTN_REGION)->isEnabled());
    }

    // These grids only watch, so their cells offer a close button and no record button. Window 4
    // lies outside the first four and must follow the same rule.
    void alarmAndEditorWindowsHaveACloseButton()
    {
        for (_WND_TYPE type : {WND_TYPE_ALARM, WND_TYPE_EDITOR}) {
            Host host(type, 75);
            QSignalSpy clicks(host.grid, &CQuadrix::sig_OnWndBtnClick);
            QVERIFY(!host.grid->Cell(4)->Button(BTN_RECORD));
            host.grid->SetTitle(3, QStringLiteral("DVR:1"));
            host.grid->Cell(3)->Button(BTN_CLOSE)->click();
            QCOMPARE(clicks.count(), 1);
            QCOMPARE(clicks.first().at(0).toInt(), 3);
            QCOMPARE(clicks.first().at(1).value<Btn_type_EX>(), BTN_CLOSE);
        }
    }

    // The playback buttons sit in a bar common to all windows, so each click goes out with the
    // active window and the button states follow it when it changes.
    void playbackToolBar()
    {
        Host host(WND_TYPE_PLAYBACK, 9);
        CQuadrix* grid = host.grid;
        QCOMPARE(grid->ShowWndNo(), 9);
        grid->SetActiveWnd(4);
        QSignalSpy clicks(grid, &CQuadrix::sig_OnWndBtnClick);
        QSignalSpy download(grid, &CQuadrix::sig_btnDownload_click);
        for (Btn_type_EX type : {BTN_CLOSE, BTN_OPEN_FILE, BTN_PAUSE, BTN_FASTER, BTN_SLOWER, BTN_LAYOUT_1,
                                 BTN_LAYOUT_4, BTN_LAYOUT_6, BTN_LAYOUT_8, BTN_LAYOUT_9, BTN_TIME_CLIP}) {
            QVERIFY2(grid->ToolButton(type), qPrintable(QString::number(type)));
            grid->ToolButton(type)->click();
            QCOMPARE(clicks.last().at(0).toInt(), 4);
            QCOMPARE(clicks.last().at(1).value<Btn_type_EX>(), type);
        }
        // Eleven buttons and eleven reports: none of them reported twice or set off another.
        QCOMPARE(clicks.count(), 11);
        // Layout buttons only report: the page sets the split.
        QCOMPARE(grid->ShowWndNo(), 9);
        grid->findChild<QToolButton*>(QStringLiteral("quadrixDownload"))->click();
        QCOMPARE(download.count(), 1);

        // The pause button shows the active window's pause state.
        grid->setBtnCheck(4, BTN_PAUSE);
        QVERIFY(grid->ToolButton(BTN_PAUSE)->isChecked());
        grid->SetActiveWnd(5);
        QVERIFY(!grid->ToolButton(BTN_PAUSE)->isChecked());
        grid->SetActiveWnd(4);
        QVERIFY(grid->btncheck(4, BTN_PAUSE));
        grid->SetWndBtnState(4, BTN_PAUSE, 0);
        QVERIFY(!grid->ToolButton(BTN_PAUSE)->isChecked());

        // Single window shows the active window, whatever its index.
        grid->SetShowWndNo(1);
        // A playback grid with a split of one goes to the active window 4 instead of starting at
        // window 0.
        QCOMPARE(grid->ShownWindows(), QList<int>({4}));

        // Speed texts and sound.
        grid->SetSpeedInfo(4, 1024);
        QCOMPARE(grid->Cell(4)->SpeedText(), QStringLiteral("1X"));
        grid->SetSpeedInfo(4, 4096);
        QCOMPARE(grid->Cell(4)->SpeedText(), QStringLiteral("4X"));
        grid->SetSpeedInfo(4, 256);
        QCOMPARE(grid->Cell(4)->SpeedText(), QStringLiteral("1/4X"));
        QVERIFY(grid->Cell(4)->findChild<QLabel*>(QStringLiteral("quadrixSpeed"))->isVisible());
        // The window is at a quarter of normal speed now. Turning its controls on enables the
        // snapshot button but leaves the sound button disabled.
        grid->SetToolBtnEnable(true, false);
        QVERIFY(!grid->Cell(4)->Button(BTN_AUDIO)->isEnabled());
        QVERIFY(grid->Cell(4)->Button(BTN_SNAPSHOT)->isEnabled());
    }

    // Values come from two sides: what the page sets only moves the slider, and what the operator
    // does is reported. triggerAction stands for the operator, since a plain setValue would look
    // like a call from the program.
    void volumeAndProgress()
    {
        Host host(WND_TYPE_PLAYBACK, 9);
        CQuadrix* grid = host.grid;
        QSignalSpy voice(grid, &CQuadrix::sig_VoiceChanged);
        QSignalSpy moved(grid, &CQuadrix::sig_SliderMoved);
        grid->SetVoiceValue(-1, 7);
        for (int w = 0; w < 9; ++w)
            QCOMPARE(grid->Cell(w)->Volume(), 7);
        grid->SetVoiceValue(2, 3);
        QCOMPARE(grid->Cell(2)->Volume(), 3);
        QCOMPARE(voice.count(), 0); // the page's own values are not reported back
        grid->Cell(2)->VolumeSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(voice.count(), 1);
        // One single step from the 3 set above gives 4, reported with the number of its window.
        QCOMPARE(voice.first(), QList<QVariant>({2, 4}));

        // File view: per-window progress on one 0..10000 scale.
        grid->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
        QVERIFY(grid->Cell(2)->ProgressSlider()->isVisible());
        QVERIFY(!grid->TimeBar()->isVisible());
        grid->SetProgressValue(2, 2500);
        QCOMPARE(grid->Cell(2)->ProgressSlider()->value(), 2500);
        // Twice the end of the scale is held to 10000, so a late report cannot push the slider
        // past its end.
        grid->SetProgressValue(2, 20000);
        QCOMPARE(grid->Cell(2)->Progress(), 10000);
        // This setValue only gives the slider room to move and is not reported; the single signal
        // counted below comes from the page step.
        grid->Cell(2)->ProgressSlider()->setValue(5000);
        grid->Cell(2)->ProgressSlider()->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.first().at(0).toInt(), 2);
        QCOMPARE(moved.first().at(1).toInt(), grid->Cell(2)->ProgressSlider()->value());

        grid->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
        // The two views exclude each other: the time view has one bar for the grid, the file view
        // a slider in each cell.
        QVERIFY(grid->TimeBar()->isVisible());
        QVERIFY(!grid->Cell(2)->ProgressSlider()->isVisible());
    }

    // Each cell's drawing widget is the media library's video widget: pictures handed to its
    // surface show in the cell, and the "original" scale follows the picture's shape.
    void cellsHoldTheVideoWidget()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        grid->SetShowWndNo(1);
        auto* video = qobject_cast<CVideoWidget*>(grid->GetHWND(0));
        QVERIFY(video);
        // The window id leads back to the same widget, so code that was handed only the id can
        // find it again.
        QVERIFY(CVideoWidget::FromWindowId(video->WindowId()) == video);

        // A flat red I420 picture.
        const int w = 64, h = 36;
        // In I420 each colour plane is halved both ways: 64 * 36 = 2304 brightness bytes and 576
        // for each of the two colour planes. The values 81, 90 and 240 make a strong red.
        std::vector<uint8_t> y(w * h, 81), u(w * h / 4, 90), v(w * h / 4, 240);
        grid->EnableRefresh(0, false); // the device layer's "show video"
        video->Surface()->Present(y.data(), u.data(), v.data(), w, h, QRect());
        // The picture is handed over here and drawn later, so the grab has to wait until the
        // surface has counted one as shown.
        QTRY_VERIFY_WITH_TIMEOUT(video->Surface()->ShownCount() > 0, 5000);
        const QImage shown = video->grab().toImage();
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        // Limits instead of an exact colour, because the conversion from YUV to RGB rounds.
        QVERIFY2(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60, qPrintable(centre.name()));

        // Original scale: the drawing widget takes the picture's 16:9 inside the cell.
        grid->setScaseType(SCASE_ORIGINAL, 0);
        video->Surface()->NotifyVideoResize(1600, 900);
        // The new picture size reaches the layout through the event loop, hence the wait. The
        // tolerance of 0.02 allows for sides that are whole pixels.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(double(video->width()) / video->height() - 16.0 / 9.0) < 0.02, 5000);
        grid->setScaseType(SCASE_4_3, 0);
        QVERIFY(qAbs(double(video->width()) / video->height() - 4.0 / 3.0) < 0.02);
        grid->setScaseType(SCASE_FULL, 0);
        QCOMPARE(video->size(), video->parentWidget()->size());
        int width = 0, height = 0;
        grid->GetWindowRect(0, width, height);
        QCOMPARE(QSize(width, height), video->size());

        // Back to idle: the idle background with the window's message.
        grid->ResetWnd(0);
        // The reset leaves the video mode; the message set next has to reach the drawing widget
        // itself, which paints the idle picture.
        QVERIFY(!video->VideoMode());
        grid->SetMessage(0, QStringLiteral("Offline"));
        QCOMPARE(video->Message(), QStringLiteral("Offline"));
    }

    // In the 16-window split of a live grid a long title keeps both ends, so the channel part
    // stays readable; the tool tip keeps the whole title, and a wide window shows it whole.
    void narrowTitleKeepsTheChannel()
    {
        Host host(WND_TYPE_LIVE, 75);
        host.window.resize(800, 600); // the grid of the main window at its least size
        CQuadrix* grid = host.grid;
        grid->SetShowWndNo(16);
        const QString title = QStringLiteral("DVR-Warehouse-North:Loading dock 12");
        grid->SetTitle(0, title);
        auto* label = grid->Cell(0)->findChild<QLabel*>(QStringLiteral("quadrixTitle"));
        QVERIFY(label);
        // How much of the title fits depends on the width the label gets from the layout, so the
        // shortened text is only right once the layout has settled.
        QTRY_VERIFY2(label->text().endsWith(QStringLiteral("12")),
                     qPrintable(label->text() + QStringLiteral(" in %1").arg(label->width())));
        QVERIFY(label->text().startsWith(QStringLiteral("DVR-")));
        // U+2026 is the ellipsis. Together with the two checks above it shows that the cut lies in
        // the middle of the title.
        QVERIFY(label->text().contains(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        // Only the label's text is shortened; the tool tip and the grid's own answer keep the
        // whole title, or the shortened one would be cut again at the next resize.
        QCOMPARE(label->toolTip(), title);
        QCOMPARE(grid->Title(0), title);
        grid->SetShowWndNo(1);
        QTRY_COMPARE(label->text(), title);
    }

    // An alarm title is an ordinary title with a mark on it: Title returns either kind, and only
    // IsAlarmTitle tells them apart.
    void titlesMessagesAndAlarmTitles()
    {
        Host host(WND_TYPE_ALARM, 75);
        CQuadrix* grid = host.grid;
        grid->SetTitle(0, QStringLiteral("Gate:1"));
        grid->SetMessage(0, QStringLiteral("No video"));
        grid->setAlarm(1, QStringLiteral("Yard:2"));
        QCOMPARE(grid->Title(0), QStringLiteral("Gate:1"));
        QCOMPARE(grid->Message(0), QStringLiteral("No video"));
        QVERIFY(!grid->Cell(0)->IsAlarmTitle());
        QCOMPARE(grid->Title(1), QStringLiteral("Yard:2"));
        QVERIFY(grid->Cell(1)->IsAlarmTitle());
        QCOMPARE(grid->Cell(1)->findChild<QLabel*>(QStringLiteral("quadrixTitle"))->text(), QStringLiteral("Yard:2"));
        // An empty alarm text takes away the text and the mark together.
        grid->setAlarm(1, QString());
        QCOMPARE(grid->Title(1), QString());
        QVERIFY(!grid->Cell(1)->IsAlarmTitle());

        grid->setAlarm(2, QStringLiteral("Dock:3"));
        // Clears the titles of all windows, alarm titles included, and leaves the messages alone,
        // as the check on window 0 shows.
        grid->clearText();
        for (int w = 0; w < 3; ++w)
            QCOMPARE(grid->Title(w), QString());
        QCOMPARE(grid->Message(0), QStringLiteral("No video"));

        // An idle window shows its message on the idle background.
        grid->SetShowWndNo(1);
        const QImage idle = grid->GetHWND(0)->grab().toImage();
        bool text = false;
        // A pixel in the corner serves as the background colour. One pixel that differs is enough,
        // so the loops stop at the first and the test does not depend on the font or on where the
        // text stands.
        const QRgb background = idle.pixel(2, 2);
        for (int y = 0; y < idle.height() && !text; y += 1)
            for (int x = 0; x < idle.width() && !text; x += 1)
                text = idle.pixel(x, y) != background;
        QVERIFY(text);

        grid->ResetWnd(0);
        QCOMPARE(grid->Message(0), QString());
        grid->setTour(4, 3);
        QCOMPARE(grid->Cell(4)->Tour(), 3);
        // Just the ending is compared, so the label is free to put words before the number.
        QVERIFY(
            grid->Cell(4)->findChild<QLabel*>(QStringLiteral("quadrixTour"))->text().endsWith(QStringLiteral(" 3")));
        // Neither 80 nor -2 is a window of this grid; the calls must pass without effect.
        grid->SetTitle(80, QStringLiteral("ignored"));
        grid->SetMessage(-2, QStringLiteral("ignored"));
    }

    // Feeds a day of records into the time bar, reads it back from the painted picture, then
    // places the cursor by call and by mouse and checks which span it selects.
    void timeBarPaintsTheCopiedBuffer()
    {
        Host host(WND_TYPE_PLAYBACK, 9);
        CQuadrix* grid = host.grid;
        grid->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
        const unsigned red = 0xffe03020u, green = 0xff20c040u;
        {
            // The buffer holds one colour per second of the day, so hour 3 begins at index 3 *
            // 3600 = 10800 and the end of each span is exclusive.
            auto bar = std::make_unique<unsigned[]>(CQuadrixTimeBar::kSeconds);
            std::fill(bar.get(), bar.get() + CQuadrixTimeBar::kSeconds, CQuadrixTimeBar::kNoRecord);
            std::fill(bar.get() + 3 * 3600, bar.get() + 6 * 3600, red);
            std::fill(bar.get() + 12 * 3600, bar.get() + 13 * 3600, green);
            grid->SetTimerPeriod(bar.get());
            // The caller's buffer may change or go away at once.
            std::fill(bar.get(), bar.get() + CQuadrixTimeBar::kSeconds, green);
        }
        CQuadrixTimeBar* timeBar = grid->TimeBar();
        QVERIFY(timeBar->isVisible());
        const QImage picture = timeBar->grab().toImage();
        const int y = timeBar->BarRect().center().y();
        // Turns a time of day into a pixel in the middle of the bar. The alpha byte is masked off,
        // since only the colour is of interest.
        auto at = [&](int hour, int minute) {
            return picture.pixel(timeBar->XOf(hour * 3600 + minute * 60), y) & 0xffffffu;
        };
        QCOMPARE(at(4, 30), red & 0xffffffu);
        QCOMPARE(at(3, 5), red & 0xffffffu);
        QCOMPARE(at(12, 30), green & 0xffffffu);
        QVERIFY(at(9, 0) != (red & 0xffffffu) && at(9, 0) != (green & 0xffffffu));
        // The caller's buffer was painted green all over after the call. Green at 20:00 would mean
        // that the grid kept the pointer instead of a copy.
        QVERIFY(at(20, 0) != (green & 0xffffffu));

        short h = 4, m = 30, s = 15;
        grid->SetTimerSliderPose(h, m, s);
        short sh = 0, sm = 0, ss = 0, eh = 0, em = 0, es = 0;
        grid->GetSelectedTime(sh, sm, ss, eh, em, es);
        // The start is the cursor, 04:30:15. The end is the last second of the recorded span under
        // it: the span stops before 06:00:00, so that is 05:59:59.
        QCOMPARE(QList<int>({sh, sm, ss, eh, em, es}), QList<int>({4, 30, 15, 5, 59, 59}));

        // The operator places the cursor; releasing it reports the active window.
        grid->SetActiveWnd(6);
        QSignalSpy released(grid, &CQuadrix::sig_TimerSliderReleased);
        QSignalSpy doubled(grid, &CQuadrix::sig_TimerSliderdbClicked);
        const QPoint noon(timeBar->XOf(12 * 3600 + 30 * 60), y);
        QTest::mouseClick(timeBar, Qt::LeftButton, Qt::NoModifier, noon);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.first().at(0).toInt(), 6);
        grid->GetSelectedTime(sh, sm, ss, eh, em, es);
        const int picked = sh * 3600 + sm * 60 + ss;
        // The mouse can only hit whole pixels. With a bar 900 pixels wide one pixel is 86400 / 900
        // = 96 seconds, so the time read back may be off by that much, and by one more for
        // rounding.
        QVERIFY2(qAbs(picked - (12 * 3600 + 30 * 60)) <= 86400 / timeBar->BarRect().width() + 1,
                 qPrintable(QString::number(picked)));
        // The click fell into the other span, from 12 to 13, so the end moved along to 12:59:59.
        QCOMPARE(QList<int>({eh, em, es}), QList<int>({12, 59, 59}));
        QTest::mouseDClick(timeBar, Qt::LeftButton, Qt::NoModifier, noon);
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.first().at(0).toInt(), 6);

        // A null buffer means no records and empties the bar; 04:00 was inside a recorded span
        // before.
        grid->SetTimerPeriod(nullptr);
        QCOMPARE(timeBar->Value(4 * 3600), CQuadrixTimeBar::kNoRecord);
    }

    // Takes the replay slider of one window through opening, pausing, position reports, seeking
    // and closing. Reports from the module move it silently; only a move by the operator asks for
    // a seek.
    void instantReplaySlider()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        CQuadrixCell* cell = grid->Cell(2);
        QSignalSpy pause(grid, &CQuadrix::sig_btnStopClick);
        QSignalSpy close(grid, &CQuadrix::sig_btnCloseClick);
        QSignalSpy seek(grid, &CQuadrix::sig_ReplaySeek);
        QVERIFY(!cell->ReplaySlider()->isVisible());
        grid->OpenPlayBackSlider(2);
        QVERIFY(cell->ReplaySlider()->isVisible());

        cell->ReplayPauseButton()->click();
        cell->ReplayPauseButton()->click();
        QCOMPARE(pause.count(), 2);
        // The flag is the button's new state: true asks for a pause, false for going on.
        QCOMPARE(pause.at(0), QList<QVariant>({2, true}));
        QCOMPARE(pause.at(1), QList<QVariant>({2, false}));

        // The module reports per mille of the replayed span with the picture's time (seconds since
        // 1970, never a length): the slider moves along, and a seek gives per mille back.
        struct Report
        {
            int pos;
            long time;
            int shown;
        };
        const long t0 = 1765000000;
        // Positions outside the scale are held to its ends, so 1500 shows as 1000 and -5 as 0. The
        // large times sent along must not change the scale, which is why the maximum is checked
        // each time.
        const Report reports[] = {
            {0, t0, 0}, {300, t0 + 9, 300}, {999, t0 + 29, 999}, {1500, t0 + 30, 1000}, {-5, t0, 0}};
        for (const Report& r : reports) {
            grid->SetPlayBackSliderPos(2, r.pos, r.time);
            QCOMPARE(cell->ReplaySlider()->maximum(), 1000);
            QCOMPARE(cell->ReplaySlider()->value(), r.shown);
        }
        grid->SetPlayBackSliderPos(2, 300, t0 + 9);
        // Six position reports so far, and none of them may come back as a seek, or the replay
        // would keep seeking to its own position.
        QCOMPARE(seek.count(), 0);
        cell->ReplaySlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.first().at(0).toInt(), 2);
        QCOMPARE(seek.first().at(1).toInt(), cell->ReplaySlider()->value());
        QVERIFY(cell->ReplaySlider()->value() > 300 && cell->ReplaySlider()->value() <= 1000);
        // A click on the groove seeks to where it was clicked.
        QSlider* slider = cell->ReplaySlider();
        // Three quarters of the width should give about 750 and one quarter about 250. The order
        // makes the slider jump once forwards and once back, and the 60 allowed either way covers
        // the width of the handle.
        for (int quarter : {3, 1}) {
            seek.clear();
            const QPoint at(slider->width() * quarter / 4, slider->height() / 2);
            QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
            // One seek for press and release together; one from each would make the module jump
            // twice.
            QCOMPARE(seek.count(), 1);
            const int got = seek.last().at(1).toInt();
            QVERIFY2(qAbs(got - quarter * 250) <= 60, qPrintable(QString::number(got)));
        }

        cell->ReplayCloseButton()->click();
        QCOMPARE(close.count(), 1);
        QCOMPARE(close.first().at(0).toInt(), 2);
        grid->ClosePlayBackSlider(2);
        QVERIFY(!cell->ReplaySlider()->isVisible());
        grid->OpenPlayBackSlider(99); // ignored
    }

    // Full screen turns the grid itself into a top-level window and back. Its parent and its
    // drawing widgets stay the same, so nothing has to be connected to the picture again.
    void fullScreenOnAndOff()
    {
        Host host(WND_TYPE_LIVE, 75);
        CQuadrix* grid = host.grid;
        QWidget* drawing = grid->GetHWND(0);
        QVERIFY(!grid->bFullScreen);
        grid->ChangeFull(true);
        QVERIFY(grid->bFullScreen);
        QVERIFY(grid->isWindow());
        // The flag is set at once, but the window system changes the window's state in its own
        // time, so this check waits.
        QTRY_VERIFY_WITH_TIMEOUT(grid->isFullScreen(), 5000);
        QCOMPARE(grid->GetHWND(0), drawing);
        // A widget can be a window and still have a parent. Keeping it means the host goes on
        // owning the grid while it fills the screen.
        QCOMPARE(grid->parentWidget(), &host.window);

        grid->ChangeFull(false);
        QVERIFY(!grid->bFullScreen);
        QVERIFY(!grid->isWindow());
        QTRY_VERIFY_WITH_TIMEOUT(grid->isVisible(), 5000);
        QCOMPARE(grid->parentWidget(), &host.window);

        // The tool-bar button and Escape.
        grid->findChild<QToolButton*>(QStringLiteral("quadrixFullScreen"))->click();
        QVERIFY(grid->bFullScreen);
        // The button has put the grid into full screen; the key press sent to the grid must end it
        // just like a call with false.
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!grid->bFullScreen);
        QVERIFY(!grid->isWindow());
    }

    // The page puts its own widgets into the bar, in the order of the calls except where a
    // position is given. They are made without a parent, and the last check shows that the bar has
    // taken them in.
    void pageWidgetsInTheToolBar()
    {
        Host host(WND_TYPE_LIVE, 75);
        auto* emap = new QToolButton;
        auto* tour = new QToolButton;
        auto* plan = new QComboBox;
        auto* scale = new QComboBox;
        auto* first = new QLabel;
        host.grid->addWidget(emap);
        host.grid->addWidget(tour);
        host.grid->addWidget(plan);
        // Three widgets are in the bar at this point, so position 5 does not exist and the widget
        // goes to the end.
        host.grid->insertWidget(5, scale); // beyond the end: appended
        host.grid->insertWidget(0, first);
        QCOMPARE(host.grid->ToolBarWidgets(), QList<QWidget*>({first, emap, tour, plan, scale}));
        QVERIFY(host.grid->ToolBar()->isAncestorOf(scale));
    }

    // The grid's tool tips are looked up in an ini file by keys that begin with Quadrix. Two keys
    // are translated and one is left out on purpose, to see what an incomplete language file does.
    void ownTextsComeFromTheLanguageFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Test.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Info]\nLanguage=Test\n[String]\nQuadrix.Snapshot=Picture\nQuadrix.Save view=Keep view\n");
        file.close();
        // Set before the grid is made, so that its buttons are built with these texts.
        CQuadrix::SetLanguageFile(path);
        {
            Host host(WND_TYPE_LIVE, 4);
            QCOMPARE(host.grid->Cell(0)->Button(BTN_SNAPSHOT)->toolTip(), QStringLiteral("Picture"));
            QCOMPARE(host.grid->ToolButton(BTN_SAVE_VIEW)->toolTip(), QStringLiteral("Keep view"));
            // A key the file lacks shows the key.
            QCOMPARE(host.grid->Cell(0)->Button(BTN_AUDIO)->toolTip(), QStringLiteral("Quadrix.Audio"));
        }
        // The file belongs to the class and not to one grid, so the English one is set again for
        // the tests that follow.
        CQuadrix::SetLanguageFile(widgetfixture::DistFolder() + QStringLiteral("/Language/English.ini"));
        Host english(WND_TYPE_LIVE, 4);
        QCOMPARE(english.grid->Cell(0)->Button(BTN_AUDIO)->toolTip(), QStringLiteral("Audio"));
    }

    // Both skins carry the organisation tree's pictures (a tree item without one cannot be dragged)
    // and a picture for every button of every grid.
    void skinsHaveEveryPicture()
    {
        for (int skin : {1, 2}) {
            widgetfixture::SelectSkin(skin);
            // The tree pictures depend on the skin, so they are loaded again after each change of
            // it.
            CSkinIcons::GetInstance()->LoadTreeAndTabImages();
            const QList<QPair<int, int>> rows{{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0},
                                              {3, 1}, {3, 2}, {3, 3}, {4, 0}, {4, 1}, {5, 0}, {5, 1}};
            for (const auto& row : rows)
                QVERIFY2(
                    !CSkinIcons::GetInstance()->GetTreeImage(row.first, row.second).isNull(),
                    qPrintable(QStringLiteral("skin %1 tree picture %2/%3").arg(skin).arg(row.first).arg(row.second)));
            for (_WND_TYPE type : {WND_TYPE_LIVE, WND_TYPE_ALARM, WND_TYPE_PLAYBACK, WND_TYPE_EDITOR}) {
                // The grid has no parent and is never shown: the buttons must have their pictures
                // from the constructor on. Playback grids get nine windows here, the others 75.
                CQuadrix grid(nullptr, type, type == WND_TYPE_PLAYBACK ? 9 : 75);
                for (CQuadrixButton* button : grid.findChildren<CQuadrixButton*>())
                    QVERIFY2(!button->icon().isNull(),
                             qPrintable(QStringLiteral("skin %1: %2").arg(skin).arg(button->objectName())));
            }
        }
        widgetfixture::SelectSkin(1);
    }

    // An empty window offers no controls: a record dot would read as "recording", a close mark as
    // something to close. A window with something in it (a channel's title, an alarm title, a
    // tour mark) does, and loses them again when emptied.
    void emptyWindowsOfferNoControls_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("button");
        QTest::newRow("live") << int(WND_TYPE_LIVE) << "title"
                              << "quadrixButton_record";
        QTest::newRow("playback") << int(WND_TYPE_PLAYBACK) << "title"
                                  << "quadrixButton_record";
        QTest::newRow("alarm pop-up") << int(WND_TYPE_ALARM) << "title"
                                      << "quadrixButton_close";
        QTest::newRow("event setup") << int(WND_TYPE_EDITOR) << "alarm"
                                     << "quadrixButton_close";
        QTest::newRow("task editor") << int(WND_TYPE_EDITOR) << "tour"
                                     << "quadrixButton_close";
    }
    void emptyWindowsOfferNoControls()
    {
        QFETCH(int, type);
        QFETCH(QString, fill);
        QFETCH(QString, button);
        Host host(_WND_TYPE(type), type == WND_TYPE_PLAYBACK ? 9 : 75);
        host.grid->SetShowWndNo(4);
        CQuadrixCell* cell = host.grid->Cell(0);
        // Lists the buttons an operator can see in the title bar now. Buttons with another parent,
        // such as those of the replay bar, do not count.
        const auto shown = [cell] {
            QStringList names;
            for (CQuadrixButton* b : cell->findChildren<CQuadrixButton*>())
                if (b->isVisible() && b->parentWidget()->objectName() == QLatin1String("quadrixTitleBar"))
                    names << b->objectName();
            return names;
        };
        // Fills or empties the window in the way the row asks for. Tours and alarms are emptied by
        // their own setter with 0 or an empty text, a title by resetting the window.
        const auto set = [&host, &fill](bool on) {
            if (fill == QLatin1String("tour"))
                host.grid->setTour(0, on ? 2 : 0);
            else if (fill == QLatin1String("alarm"))
                host.grid->setAlarm(0, on ? QStringLiteral("DVR:1") : QString());
            else if (on)
                host.grid->SetTitle(0, QStringLiteral("DVR:1"));
            else
                host.grid->ResetWnd(0);
        };
        // Before the layout is done a button could be hidden merely for lack of size; the check
        // for no controls says something only once the cell has its room.
        QTRY_VERIFY_WITH_TIMEOUT(cell->isVisible() && cell->width() > 200, 5000);
        QCOMPARE(shown(), QStringList());
        set(true);
        QTRY_VERIFY_WITH_TIMEOUT(shown().contains(button), 5000);
        set(false);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList(), 5000);
    }

    // The playback time bar follows the skin: dark in the dark skin, light in the light one, its
    // hour labels readable on it.
    void timeBarFollowsTheSkin()
    {
        for (int skin : {1, 2}) {
            widgetfixture::SelectSkin(skin);
            Host host(WND_TYPE_PLAYBACK, 9);
            host.grid->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
            CQuadrixTimeBar* timeBar = host.grid->TimeBar();
            QTRY_VERIFY(timeBar->isVisible());
            const QImage picture = timeBar->grab().toImage();
            const QColor ground = picture.pixelColor(2, 2);
            const QColor bar = picture.pixelColor(timeBar->XOf(9 * 3600), timeBar->BarRect().center().y());
            // The pictures are taken already, so the first skin is set again before the checks: a
            // failed check leaves the function at once and would otherwise leave the light skin to
            // later tests.
            widgetfixture::SelectSkin(1);
            // The dark skin needs a ground below 100 on the lightness scale of 0 to 255. The light
            // one needs a ground above 170 and an empty stretch of bar above 140.
            if (skin == 1)
                QVERIFY2(ground.lightness() < 100, qPrintable(ground.name()));
            else
                QVERIFY2(ground.lightness() > 170 && bar.lightness() > 140,
                         qPrintable(ground.name() + QLatin1Char(' ') + bar.name()));
            QVERIFY2(bar != ground, qPrintable(bar.name()));
        }
    }

    // A checked record button and a checked instant-replay pause look different from unchecked
    // ones in both skins: the pictures are the same, the frame is not.
    void checkedButtonsLookChecked()
    {
        const QRgb frame = CQuadrixButton::CheckedFrame().rgb();
        for (int skin : {1, 2}) {
            widgetfixture::SelectSkin(skin);
            Host live(WND_TYPE_LIVE, 75);
            live.grid->SetShowWndNo(4);
            live.grid->SetTitle(0, QStringLiteral("DVR:1")); // a window with a channel in it
            live.grid->OpenPlayBackSlider(1);
            CQuadrixButton* record = nullptr;
            for (CQuadrixButton* b : live.grid->Cell(0)->findChildren<CQuadrixButton*>())
                if (b->Type() == BTN_RECORD)
                    record = b;
            // The pause button is looked up inside the replay bar, so a button of the same name
            // elsewhere in the cell cannot be taken for it.
            auto* replayBar = live.grid->Cell(1)->findChild<QWidget*>(QStringLiteral("quadrixReplayBar"));
            QVERIFY(record && replayBar);
            auto* pause = replayBar->findChild<CQuadrixButton*>(QStringLiteral("quadrixButton_pause"));
            QVERIFY(pause);
            QTRY_VERIFY_WITH_TIMEOUT(
                record->isVisible() && pause->isVisible() && record->width() > 4 && pause->width() > 4, 5000);
            struct Case
            {
                const char* name;
                CQuadrixButton* button;
                std::function<void(bool)> check;
            };
            // The record button is checked through the grid, the way the page does it, the pause
            // button directly; the rest of the test treats them alike.
            const Case cases[] = {
                {"record", record, [&](bool on) { live.grid->SetBtnCheck(0, BTN_RECORD, on); }},
                {"replay pause", pause, [&](bool on) { pause->setChecked(on); }},
            };
            for (const Case& c : cases) {
                const QString what = QStringLiteral("skin %1 %2").arg(skin).arg(c.name);
                // Unchecks first, so that the picture kept for comparison shows the unchecked look
                // whatever state the button was left in.
                c.check(false);
                const QImage off = c.button->grab().toImage();
                c.check(true);
                QVERIFY2(c.button->isChecked(), qPrintable(what));
                const QImage on = c.button->grab().toImage();
                c.check(false);
                QVERIFY2(!c.button->isChecked(), qPrintable(what));
                QCOMPARE(c.button->grab().toImage(), off); // unchecking gives the first look back
                const int midY = on.height() / 2, midX = on.width() / 2;
                // The frame on all four edges of the checked button, on none of the unchecked one.
                for (const QPoint at :
                     {QPoint(1, midY), QPoint(on.width() - 2, midY), QPoint(midX, 1), QPoint(midX, on.height() - 2)}) {
                    // Read one pixel in from each edge, on the middle of its side: the corners
                    // could be rounded, and the unchecked button must not have the colour at the
                    // same places.
                    QVERIFY2(on.pixel(at) == frame, qPrintable(what));
                    QVERIFY2(off.pixel(at) != frame, qPrintable(what));
                }
                // The picture still shows in the middle: the check adds to it, it does not cover it.
                QVERIFY2(on.pixel(midX, midY) != frame, qPrintable(what));
            }
        }
        widgetfixture::SelectSkin(1);
    }

    // Pictures of the grids in both skins (tests/screenshots), for looking at them by eye, and
    // checked where they must show something: the active cell's blue frame on its edges (and
    // no other cell's), the title bar across the top of each cell, the recorded spans of the
    // time bar at their hours.
    void screenshots()
    {
        const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        const QRgb activeEdge = qRgb(0x3d, 0x9b, 0xff);
        // Written with full alpha, because QImage::pixel returns the alpha byte too and the
        // comparisons below are exact.
        const QRgb blue = 0xff2f8ce6u, red = 0xffe83a3au;
        for (int skin : {1, 2}) {
            widgetfixture::SelectSkin(skin);
            Host live(WND_TYPE_LIVE, 75);
            live.grid->SetShowWndNo(6);
            live.grid->SetTitle(0, QStringLiteral("Gate:1"));
            live.grid->SetMessage(1, QStringLiteral("Connecting..."));
            live.grid->SetBtnCheck(0, BTN_RECORD, true);
            live.grid->OpenPlayBackSlider(2);
            live.grid->SetPlayBackSliderPos(2, 400, 1765000000);
            live.grid->addWidget(new QComboBox);
            live.grid->SetActiveWnd(4);
            Host playback(WND_TYPE_PLAYBACK, 9);
            playback.grid->ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
            std::vector<unsigned> bar(CQuadrixTimeBar::kSeconds, CQuadrixTimeBar::kNoRecord);
            std::fill(bar.begin() + 2 * 3600, bar.begin() + 9 * 3600, blue);
            std::fill(bar.begin() + 14 * 3600, bar.begin() + 15 * 3600, red);
            playback.grid->SetTimerPeriod(bar.data());
            playback.grid->SetSpeedInfo(0, 2048);

            // The live grid: the frame of a cell read on the grid's picture, all four edges.
            auto frameIs = [&](const QImage& image, int w, bool active) {
                CQuadrixCell* cell = live.grid->Cell(w);
                const QRect r(cell->mapTo(live.grid, QPoint(0, 0)), cell->size());
                const QPoint mids[] = {{r.center().x(), r.top()},
                                       {r.center().x(), r.bottom()},
                                       {r.left(), r.center().y()},
                                       {r.right(), r.center().y()}};
                for (const QPoint& at : mids)
                    if ((image.pixel(at) == activeEdge) != active)
                        return false;
                return true;
            };
            auto liveRight = [&](const QImage& image) {
                for (int w = 0; w < 6; ++w)
                    if (!live.grid->Cell(w)->isVisible() || !frameIs(image, w, w == 4))
                        return false;
                // The title bar spans the top of the cell, below its frame, and is drawn over
                // the picture area: its colour differs from the video area's just under it.
                CQuadrixCell* cell = live.grid->Cell(0);
                auto* title = cell->findChild<QWidget*>(QStringLiteral("quadrixTitleBar"));
                auto* video = cell->findChild<QWidget*>(QStringLiteral("quadrixVideoArea"));
                if (!title || !title->isVisible() || !video)
                    return false;
                const QRect t(title->mapTo(live.grid, QPoint(0, 0)), title->size());
                const QRect c(cell->mapTo(live.grid, QPoint(0, 0)), cell->size());
                // The bar may begin up to two pixels below the top of the cell and be four
                // narrower, which leaves room for the frame on both sides; less than 12 pixels of
                // height would be too flat to read.
                if (t.top() - c.top() > 2 || t.width() < c.width() - 4 || t.height() < 12)
                    return false;
                const QRect v(video->mapTo(live.grid, QPoint(0, 0)), video->size());
                // Both points avoid text: one in the margin before the title, the other near the
                // bottom of the picture area, away from a message in its middle.
                const QPoint inTitle(t.left() + 2, t.center().y()); // inside the bar's left margin
                const QPoint inVideo(v.center().x(), v.bottom() - 4);
                return image.pixel(inTitle) != image.pixel(inVideo);
            };
            // The playback grid: each span in its colour at its hours, nothing between them.
            auto playbackRight = [&](const QImage& image) {
                CQuadrixTimeBar* timeBar = playback.grid->TimeBar();
                if (!timeBar->isVisible())
                    return false;
                const int y = timeBar->BarRect().center().y();
                auto at = [&](int hour, int minute) {
                    return image.pixel(
                        timeBar->mapTo(playback.grid, QPoint(timeBar->XOf(hour * 3600 + minute * 60), y)));
                };
                // Each span is read near its ends and in its middle where it is long: 2:10, 5:30
                // and 8:50 for the one from 2 to 9. The other hours lie outside and must not show
                // its colour.
                return at(2, 10) == blue && at(5, 30) == blue && at(8, 50) == blue && at(14, 30) == red
                    && at(11, 30) != blue && at(11, 30) != red && at(20, 0) != red && at(0, 30) != blue;
            };
            // The two checks are lambdas of different types, so each is wrapped in the same
            // std::function type; only then can one loop run over both grids.
            for (auto [name, grid, right] : {std::tuple<QString, CQuadrix*, std::function<bool(const QImage&)>>{
                                                 QStringLiteral("quadrix_live"), live.grid, liveRight},
                                             std::tuple<QString, CQuadrix*, std::function<bool(const QImage&)>>{
                                                 QStringLiteral("quadrix_playback"), playback.grid, playbackRight}}) {
                // Assigned inside the waiting check, so each try takes a new picture and the one
                // saved below is the one that passed. The extra parentheses there keep the comma
                // from splitting the macro's argument.
                QImage image;
                // The cells' layouts settle after the show: wait until the picture is right.
                QTRY_VERIFY2_WITH_TIMEOUT((image = grid->grab().toImage(), right(image)),
                                          qPrintable(QStringLiteral("skin %1 %2").arg(skin).arg(name)), 10000);
                const QString path = QStringLiteral("%1/skin%2/%3.png").arg(out).arg(skin).arg(name);
                QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                QVERIFY(image.save(path));
            }
        }
        widgetfixture::SelectSkin(1);
    }
};

// Widgets need a QApplication, which this main creates before the tests run. The moc output is
// included below because a class with Q_OBJECT is defined in a source file here and not in a
// header.
QTEST_MAIN(TestQuadrix)
#include "test_quadrix.moc"
