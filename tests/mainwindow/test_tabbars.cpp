/*
 * Drives the main bar, the detached bar and the home page as live widgets, with mouse events sent
 * to them, and checks the signals, geometry and visibility that result. A drag-out needs two
 * sides: the bar emits its drag signal on release, and a slot connected by the test removes the
 * tab, as the owning window would, before the bar finishes its release handling. The tests share
 * the skin, the tab height and the menu rights in the application context. The skin is set back
 * before each run, but the rights are not, so a test that builds the home page sets them first.
 */
#include "widgetfixture.h"

#include "mainwindow/action.h"
#include "mainwindow/childtabbar.h"
#include "mainwindow/fathertabbar.h"
#include "mainwindow/newtab.h"
#include "mainwindow/pagetitles.h"
#include "mainwindow/tabrules.h"
#include "widgets/picturetoolbutton.h"
#include "widgets/skinstyle.h"

#include <QLabel>
#include <QTabWidget>
#include <QtTest>

namespace {
// A tab widget that takes the bar under test, the way the tab windows do.
class Host : public QTabWidget
{
public:
    // The host becomes the bar's parent, so the tests create bars with new and do not delete them.
    // The bar must go in before the movable and closable settings, because QTabWidget passes those
    // to the bar it holds at that moment.
    explicit Host(QTabBar* bar)
    {
        setTabBar(bar);
        setMovable(true);
        setTabsClosable(true);
        resize(800, 400);
    }
};

// The page has no parent until addTab hands it to the host. The size is only a starting value, as
// the tab widget lays out the page it shows.
QWidget* Page(const QString& name, QSize size = QSize(1000, 500))
{
    auto* page = new QLabel(name);
    page->setObjectName(name);
    page->resize(size);
    return page;
}

QString Home()
{
    return CPageTitles::Title(TAB_HOME);
}

// Owner's side of a drag-out: the tab leaves the window.
void TakeTab(QTabWidget* host, int index)
{
    // removeTab does not delete the page, so a test may still compare its pointer afterwards.
    host->removeTab(index);
}
} // namespace

class TestTabBars : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        // The release heights in the drag tests are chosen for this value: 30 is the bar's bottom
        // line and 80 lies clearly below it.
        CAppContext::GetInstance()->nTabHeight = 30;
    }
    // Qt Test calls this before each data row too, so a row that selects the light skin does not
    // leak into the next.
    void init() { widgetfixture::SelectSkin(1); }

    // The flag is a latch and not a toggle: a second trigger leaves it set.
    void actionRemembersTrigger()
    {
        CAction action(QStringLiteral("Playback"), nullptr);
        QCOMPARE(action.text(), QStringLiteral("Playback"));
        QVERIFY(!action.IsTriggered());
        action.trigger();
        QVERIFY(action.IsTriggered());
        action.trigger();
        QVERIFY(action.IsTriggered());
    }

    void preferredWidthFollowsVisibleCount()
    {
        auto* bar = new FatherTabBar(nullptr);
        Host host(bar);
        // Without a visible count the preferred width is 0. Each counted tab then adds 100 pixels,
        // so 4 give 400, even though the host holds no tab at all here.
        QCOMPARE(bar->sizeHint(), QSize(0, 30));
        QCOMPARE(bar->SetVisibleTabCount(4), 4);
        QCOMPARE(bar->sizeHint(), QSize(400, 30));
        QCOMPARE(bar->iconSize(), QSize(100, 64));
    }

    // Release above, on, or below the bar; the pressed-inside flag does not enter the decision.
    void releaseDecidesDragOut_data()
    {
        QTest::addColumn<int>("releaseY");
        QTest::addColumn<int>("pressX");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("inside") << 10 << 50 << 3 << false << 3;
        // y 30 is one row past the last pixel row, 29, of a 30 pixel bar and still counts as
        // inside; only a larger y detaches.
        QTest::newRow("bottom line") << 30 << 50 << 3 << false << 3;
        QTest::newRow("top line") << 0 << 50 << 3 << false << 3;
        // After tab 3 leaves, its left neighbour becomes current. QTabBar by default would select
        // the right one, so the bar has to choose the tab itself.
        QTest::newRow("above, index 3") << -5 << 50 << 3 << true << 2;
        // Tab 0 has no left neighbour, so the index stays 0 and now means the former tab 1.
        QTest::newRow("below, index 0") << 80 << 50 << 0 << true << 0;
        QTest::newRow("pressed on column 0, below") << 80 << 0 << 0 << true << 0;
    }
    void releaseDecidesDragOut()
    {
        QFETCH(int, releaseY);
        QFETCH(int, pressX);
        QFETCH(int, index);
        QFETCH(bool, detached);
        QFETCH(int, currentAfter);
        auto* bar = new FatherTabBar(nullptr);
        Host host(bar);
        for (int i = 0; i < 5; ++i)
            host.addTab(Page(QStringLiteral("p%1").arg(i)), QStringLiteral("Page %1").arg(i));
        bar->SetVisibleTabCount(5);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.setCurrentIndex(index);
        // The spy is connected before the removing slot, so the signal is recorded while the tab
        // is still in place.
        QSignalSpy drag(bar, &FatherTabBar::sig_tabDrag);
        QWidget* leaving = host.widget(index);
        // The connection is direct: the tab is gone before the emit returns, and the bar must cope
        // with its tab count changing in the middle of the release.
        connect(bar, &FatherTabBar::sig_tabDrag, &host, [&host](int i, QPoint) { TakeTab(&host, i); });
        // Only a zero in pressX is used as a coordinate; any other value stands for the middle of
        // the tab.
        const int x = pressX == 0 ? 0 : bar->tabRect(index).center().x();
        const QPoint release(bar->tabRect(index).center().x(), releaseY);
        // Taken before the release, since the removal changes the bar that the point is mapped
        // from.
        const QPoint releaseGlobal = bar->mapToGlobal(release);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, 10));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, release);
        QCOMPARE(drag.count(), detached ? 1 : 0);
        if (detached) {
            QCOMPARE(drag.at(0).at(0).toInt(), index);
            QCOMPARE(drag.at(0).at(1).toPoint(), releaseGlobal);
            QCOMPARE(host.indexOf(leaving), -1);
        }
        QCOMPARE(host.currentIndex(), currentAfter);
        // The pressed state and the preview must be cleared on both paths, detached or not, or the
        // next mouse move would continue a finished drag.
        QVERIFY(!bar->PressedInside());
        QVERIFY(!bar->PreviewWindow()->isVisible());
    }

    // The home tab is recognised by its title. The same gesture that detaches another tab, a
    // release well below the bar, must neither show a preview nor emit the signal.
    void homeTabNeverLeaves()
    {
        auto* bar = new FatherTabBar(nullptr);
        Host host(bar);
        host.addTab(Page("home"), Home());
        host.addTab(Page("p1"), "Page 1");
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.setCurrentIndex(0);
        QSignalSpy drag(bar, &FatherTabBar::sig_tabDrag);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseMove(bar, QPoint(20, 90));
        QVERIFY(!bar->PreviewWindow()->isVisible());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 90));
        QCOMPARE(drag.count(), 0);
        QCOMPARE(host.count(), 2);
    }

    // Moving out of the bar after a press inside shows the page's picture at the pointer,
    // scaled to at most 300 pixels; a press on the bar's first column arms nothing.
    void previewFollowsPointer()
    {
        auto* bar = new FatherTabBar(nullptr);
        Host host(bar);
        host.resize(1000, 530);
        host.addTab(Page("p0"), "Page 0");
        host.addTab(Page("p1"), "Page 1");
        bar->SetVisibleTabCount(2);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.setCurrentIndex(1);
        const int x = bar->tabRect(1).center().x();
        // x 0 is the bar's edge column, so the press is not armed and moving far below the bar
        // shows nothing. The release at y 10 is inside, which ends this attempt without a
        // drag-out.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(0, 10));
        QTest::mouseMove(bar, QPoint(x, 120));
        QVERIFY(!bar->PreviewWindow()->isVisible());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, 10));

        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, 10));
        QVERIFY(bar->PressedInside());
        QTest::mouseMove(bar, QPoint(x, 10));
        QVERIFY(!bar->PreviewWindow()->isVisible()); // sideways or inside: no drag-out
        QTest::mouseMove(bar, QPoint(x, 120));
        QWidget* preview = bar->PreviewWindow();
        QVERIFY(preview->isVisible());
        auto* label = preview->findChild<QLabel*>();
        QVERIFY(label);
        // Read from the laid-out page, because the host may have given it another size than the
        // 1000 x 500 it was created with.
        const QSize page = host.currentWidget()->size();
        QCOMPARE(label->pixmap().size(), CTabRules::PreviewSize(page));
        // The preview's top left corner, not its centre, sits at the pointer.
        QCOMPARE(preview->pos(), bar->mapToGlobal(QPoint(x, 120)));
        QCOMPARE(bar->cursor().shape(), Qt::SizeAllCursor);
        // Coming back into the bar before the release cancels the drag: the preview goes away and
        // the cursor is restored.
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, 10));
        QVERIFY(!preview->isVisible());
        QCOMPARE(bar->cursor().shape(), Qt::ArrowCursor);
    }

    // Dragging out the last tab has a different result for each bar: the main bar emits a signal
    // that it is empty, while the detached bar's window is hidden. Both depend on the owner's slot
    // having removed the tab during the drag signal, so that the bar counts 0 tabs when it goes
    // on.
    void emptyBarAfterRelease()
    {
        {
            auto* bar = new FatherTabBar(nullptr);
            Host host(bar);
            host.addTab(Page("p0"), "Page 0");
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            connect(bar, &FatherTabBar::sig_tabDrag, &host, [&host](int i, QPoint) { TakeTab(&host, i); });
            QSignalSpy empty(bar, &FatherTabBar::sig_tabcount0);
            QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 10));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, -30));
            QCOMPARE(host.count(), 0);
            QCOMPARE(empty.count(), 1);
            // A release on a bar without tabs still reports it.
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, -30));
            QCOMPARE(empty.count(), 2);
        }
        {
            auto* bar = new ChildTabBar(nullptr);
            Host host(bar);
            host.addTab(Page("p0"), "Page 0");
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            QSignalSpy drag(bar, &ChildTabBar::sigl_tabDrag);
            connect(bar, &ChildTabBar::sigl_tabDrag, &host, [&host](int i, QPoint) { TakeTab(&host, i); });
            QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 10));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 60));
            QCOMPARE(drag.count(), 1);
            // The host is the bar's window here, and nothing in the test hides it, so the bar's
            // release handling must have done so.
            QVERIFY(!host.isVisible());
        }
    }

    // In the light skin a page title becomes a picture with the title in the tab's data; any
    // other text stays. The dark skin leaves every tab as text.
    void pictureTabsInLightSkin_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void pictureTabsInLightSkin()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        auto* bar = new ChildTabBar(nullptr);
        Host host(bar);
        // The first four are page titles, one of them with a screen number; the last is free text
        // and must stay text in both skins.
        const QStringList titles = {Home(), CPageTitles::Title(TAB_LIVE, 2), CPageTitles::Title(TAB_PLAYBACK),
                                    CPageTitles::Title(TAB_DEVICE_CFG), QStringLiteral("Notes")};
        for (const QString& t : titles)
            host.addTab(Page(t), t);
        bar->SetVisibleTabCount(int(titles.size()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // repaint() paints at once instead of waiting for the event loop, so the checks see the
        // tabs as they are after a complete paint.
        bar->repaint();
        for (int i = 0; i < titles.size(); ++i) {
            const bool picture = skin == 2 && i < 4;
            QCOMPARE(bar->tabText(i), picture ? QString() : titles[i]);
            QCOMPARE(bar->tabData(i).toString(), picture ? titles[i] : QString());
            QCOMPARE(bar->tabIcon(i).isNull(), !picture);
            // Callers that need the title must use TabTitle(), which gives it in both skins;
            // tabText() is empty for a picture tab.
            QCOMPARE(bar->TabTitle(i), titles[i]);
            // A tab without a button on its right side is passed over.
            if (QWidget* close = bar->tabButton(i, QTabBar::RightSide)) {
                QCOMPARE(close->y(), 5);
                QVERIFY(close->toolTip().isEmpty());
                // A written title ends before the close button ("Device Setup" the longest).
                if (!picture) {
                    // The space runs from the tab's left edge to the close button, less 4 pixels.
                    // With a tab at 100 and its button at 180, the title may take 76.
                    const int room = close->geometry().left() - bar->tabRect(i).left() - 4;
                    const int need = bar->fontMetrics().horizontalAdvance(titles[i]);
                    QVERIFY2(
                        need <= room,
                        qPrintable(QStringLiteral("%1: %2 px for %3 px of room").arg(titles[i]).arg(need).arg(room)));
                }
            }
        }
        if (skin == 2) {
            QCOMPARE(bar->iconSize(), QSize(100, 64));
            // value(0) gives an invalid size for an icon without pictures, so a missing icon fails
            // the comparison instead of reading past the list.
            QCOMPARE(bar->tabIcon(1).availableSizes().value(0), QSize(100, 64));
        }
        // The home tab is still known by its data.
        QVERIFY(bar->IsHomeTab(0));
        QVERIFY(!bar->IsHomeTab(1));
    }

    void homeTilesFollowMenuRights_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = {"LiveView", "Event",  "Playback", "E_Map",       "Log",       "DevideCFG",
                                 "User",     "Device", "TourTask", "EventConfig", "RecordPlan"};
        QTest::newRow("none") << 0 << QStringList();
        // All sixteen bits give only eleven of the fifteen tiles. VideoWall, Intercom, Access and
        // PeopleCounting stay hidden whatever the rights are.
        QTest::newRow("all") << 0xFFFF << all;
        QTest::newRow("live and map") << (0x8000 | 0x1) << QStringList{"LiveView", "E_Map"};
        // None of these five bits belongs to a tile that the page offers, so setting them must
        // show nothing.
        QTest::newRow("pages never offered") << (0x1000 | 0x800 | 0x400 | 0x200 | 0x2) << QStringList();
        // Six bits for the six tiles of the configuration group. Event, Playback and Log have no
        // row of their own and appear only under "all".
        QTest::newRow("configuration") << (0x40 | 0x4 | 0x80 | 0x10 | 0x20 | 0x8)
                                       << QStringList{"DevideCFG", "User",        "Device",
                                                      "TourTask",  "EventConfig", "RecordPlan"};
    }
    void homeTilesFollowMenuRights()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, shown);
        // The rights must be set before the page is constructed, because it reads them only while
        // it is built.
        CAppContext::GetInstance()->nMenuRight = mask;
        CNewtab page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QStringList tiles = {"VideoWall",      "LiveView", "Intercom", "Access",      "Event",
                                   "PeopleCounting", "Playback", "E_Map",    "Log",         "DevideCFG",
                                   "User",           "Device",   "TourTask", "EventConfig", "RecordPlan"};
        for (const QString& name : tiles) {
            CPictureToolButton* tile = page.Tile(name);
            QVERIFY2(tile, qPrintable(name));
            // isVisible() is true only when the parents are shown too, which is why the page is
            // exposed first. A tile without its right still exists and still has a picture.
            QCOMPARE(tile->isVisible(), shown.contains(name));
            QVERIFY(!tile->Image().isEmpty());
        }
        // The group frames stay even when the mask leaves no tile in them, so the page keeps its
        // arrangement.
        for (const char* frame : {"frame_Operation", "frame_Seach", "frame_Configration"})
            QVERIFY(page.findChild<QFrame*>(QLatin1String(frame))->isVisible());
        // Rights changed later do not touch a page already built.
        CAppContext::GetInstance()->nMenuRight = 0xFFFF;
        QCOMPARE(page.Tile("LiveView")->isVisible(), shown.contains("LiveView"));
    }

    // Tiles that open different pages look different: Devices and Device Setup share a device
    // stack, so the setup tile must differ in a good part of its symbol.
    void homeTilesLookApart()
    {
        CAppContext::GetInstance()->nMenuRight = 0xFFFF;
        CNewtab page;
        const QImage devices =
            QImage(page.Tile(QStringLiteral("Device"))->Image()).convertToFormat(QImage::Format_ARGB32);
        const QImage setup =
            QImage(page.Tile(QStringLiteral("DevideCFG"))->Image()).convertToFormat(QImage::Format_ARGB32);
        // The pixel loop uses one pair of coordinates for both pictures, so they must load and
        // have equal sizes.
        QVERIFY(!devices.isNull() && devices.size() == setup.size());
        int symbol = 0, differ = 0;
        for (int y = 0; y < devices.height(); ++y)
            for (int x = 0; x < devices.width(); ++x) {
                // A pixel brighter than 200 of 255 counts as part of the symbol; qGray looks at
                // the colour and ignores transparency.
                const bool a = qGray(devices.pixel(x, y)) > 200, b = qGray(setup.pixel(x, y)) > 200;
                // symbol counts pixels that are bright in either picture, differ those bright in
                // just one. Shared strokes therefore raise only the first.
                symbol += a || b ? 1 : 0;
                differ += a != b ? 1 : 0;
            }
        // More than half must differ: of 1000 symbol pixels, 501 pass and 500 do not. Two pictures
        // without bright pixels fail as well, since 0 is not greater than 0.
        QVERIFY2(differ * 2 > symbol,
                 qPrintable(QStringLiteral("%1 of %2 symbol pixels differ").arg(differ).arg(symbol)));
    }

    // The three groups stand evenly spaced at the usual window sizes.
    void homeGroupsEvenlySpaced()
    {
        CAppContext::GetInstance()->nMenuRight = 0xFFFF;
        CNewtab page;
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1000)}) {
            page.resize(size);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            // Lets pending layout events run, so the frames' geometry belongs to the new size.
            QCoreApplication::processEvents();
            const QRect a = page.findChild<QFrame*>(QStringLiteral("frame_Operation"))->geometry();
            const QRect b = page.findChild<QFrame*>(QStringLiteral("frame_Seach"))->geometry();
            const QRect c = page.findChild<QFrame*>(QStringLiteral("frame_Configration"))->geometry();
            // QRect::bottom() is the last row inside the frame, so each gap reads one more than
            // the free rows. Both carry the same extra, and the comparison is unaffected.
            const int first = b.top() - a.bottom(), second = c.top() - b.bottom();
            // One pixel of tolerance covers free space that does not divide evenly.
            QVERIFY2(qAbs(first - second) <= 1,
                     qPrintable(QStringLiteral("%1 x %2: gaps %3 and %4")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(first)
                                    .arg(second)));
        }
    }

    // Each of the three groups has its own description label, numbered 0 to 2 from top to bottom.
    // The hover signals are emitted directly, which spares the test from resting a real pointer on
    // a tile.
    void homeTilesDescribeAndOpen()
    {
        CAppContext::GetInstance()->nMenuRight = 0xFFFF;
        CNewtab page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy open(&page, &CNewtab::sig_TabOpen);
        emit page.Tile("E_Map")->sig_mousestay();
        QCOMPARE(page.DescriptionLabel(1)->text(), Translate(QStringLiteral("NewTab.set E-Map")));
        QVERIFY(page.DescriptionLabel(0)->text().isEmpty());
        emit page.Tile("RecordPlan")->sig_mousestay();
        QCOMPARE(page.DescriptionLabel(2)->text(), Translate(QStringLiteral("NewTab.set Record Plan.")));
        // The leave comes from a tile that described nothing, yet it must empty the labels of all
        // three groups.
        emit page.Tile("LiveView")->sig_mouseleave();
        for (int g = 0; g < 3; ++g)
            QVERIFY(page.DescriptionLabel(g)->text().isEmpty());
        QTest::mouseClick(page.Tile("Playback"), Qt::LeftButton);
        QTest::mouseClick(page.Tile("DevideCFG"), Qt::LeftButton);
        QCOMPARE(open.count(), 2);
        QCOMPARE(open.at(0).at(0).toInt(), int(TAB_PLAYBACK));
        QCOMPARE(open.at(1).at(0).toInt(), int(TAB_DEVICE_CFG));
        // The tiles never offered are not connected.
        page.Tile("VideoWall")->show();
        // The hidden tile is shown first so that it can take the click; the count must stay at the
        // 2 from the clicks before.
        QTest::mouseClick(page.Tile("VideoWall"), Qt::LeftButton);
        QCOMPARE(open.count(), 2);
    }
};

QTEST_MAIN(TestTabBars)
#include "test_tabbars.moc"
