/*
 * Checks the title row geometry and the tab rules as plain calculations, with no window involved.
 * A layout is filled with picture sizes, widths and flags and then asked which button lies under a
 * point; the tab rules are static functions that take everything as arguments. Most tests run from
 * data tables whose rows sit on both sides of a limit, so a change from "less" to "less or equal"
 * shows up as a failed row. No state passes from one test to another.
 */
#include "mainwindow/guicenter.h"
#include "mainwindow/tabrules.h"
#include "mainwindow/titlelayout.h"

#include <QtTest>

#include <limits>

using L = CTitleLayout;

namespace {
// Every picture 30 pixels wide, the title 150; window buttons 30x22, tool buttons 24x20.
CTitleLayout Row(int width, int tabsOnBar = 5, bool listShown = false)
{
    // The common size is written to every picture first and the exceptions after it; the other way
    // round the loop would overwrite them. Expected positions in the tests below are sums of these
    // widths, so changing one moves many rows.
    CTitleLayout l;
    for (QSize& s : l.images)
        s = QSize(30, 30);
    l.images[L::Title] = QSize(150, 30);
    for (int i : {L::Close, L::Min, L::Max, L::Reinstate})
        l.images[i] = QSize(30, 22);
    for (int i : {L::Cpu, L::User, L::VoiceOn})
        l.images[i] = QSize(24, 20);
    l.images[L::Setting] = QSize(30, 20);
    l.images[L::AlarmWarning] = QSize(30, 20);
    l.windowWidth = width;
    // A tab is 100 pixels wide, so five tabs make a 500 pixel bar.
    l.barWidth = tabsOnBar * 100;
    l.barHeight = 30;
    // With window buttons 22 high, their zone runs from y 6 to 28.
    l.top = 6;
    l.listShown = listShown;
    return l;
}
} // namespace

class TestTabRules : public QObject
{
    Q_OBJECT
private slots:
    void fitFormula_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<int>("toolWidth"); // setting, user, alarm badge and sound pictures
        QTest::addColumn<int>("fit");
        // (1024 - 30 - 30 - 150 - 130 - 4 * 30) / 100
        QTest::newRow("main 1024") << 1024 << false << 30 << 5;
        // With tool pictures of width 0 the fixed parts take 340 pixels. 839 leaves 499, which is
        // 4 whole tabs; 840 leaves 500 and fits the fifth.
        QTest::newRow("main one pixel short of 5") << 839 << false << 0 << 4;
        QTest::newRow("main exactly 5") << 840 << false << 0 << 5;
        // 300 - 340 - 120 is -160, and the division would give -1; the count must stop at 0.
        QTest::newRow("main too narrow") << 300 << false << 30 << 0;
        // (1024 - 30 - 30 - 150 - 100) / 100
        QTest::newRow("detached 1024") << 1024 << true << 30 << 7;
        // The tool width of 30 has no part in a detached window: 200 - 310 is -110, which again
        // ends as 0.
        QTest::newRow("detached narrow") << 200 << true << 30 << 0;
    }
    void fitFormula()
    {
        QFETCH(int, width);
        QFETCH(bool, detached);
        QFETCH(int, toolWidth);
        QFETCH(int, fit);
        CTitleLayout l = Row(width);
        // The CPU picture is left out on purpose: its width does not enter the formula, which has
        // a fixed 130 there.
        for (int i : {L::Setting, L::User, L::AlarmWarning, L::VoiceOn})
            l.images[i] = QSize(toolWidth, 20);
        l.detached = detached;
        QCOMPARE(l.FitTabCount(), fit);
    }

    // The smaller of the two counts wins: with room for 5, six tabs show 5 and two tabs show 2. No
    // room gives 0 however many tabs are open.
    void visibleCount()
    {
        QCOMPARE(CTitleLayout::VisibleTabCount(5, 5), 5);
        QCOMPARE(CTitleLayout::VisibleTabCount(5, 6), 5);
        QCOMPARE(CTitleLayout::VisibleTabCount(5, 2), 2);
        QCOMPARE(CTitleLayout::VisibleTabCount(0, 3), 0);
    }

    // Window-button zones: x ends excluded, y ends included; 10 pixels further left in the
    // light skin, tool buttons unmoved.
    void windowButtonZones_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("hover");
        QTest::addColumn<int>("click");
        const int w = 1200;
        // From the right edge w, each window button is 30 wide: close from w-30 to w, maximise
        // from w-60 to w-30, minimise from w-90 to w-60.
        QTest::newRow("close inside") << false << QPoint(w - 15, 10) << int(L::CloseButton) << int(L::CloseButton);
        QTest::newRow("close right end") << false << QPoint(w, 10) << 0 << 0;
        QTest::newRow("close top line") << false << QPoint(w - 15, 6) << int(L::CloseButton) << int(L::CloseButton);
        QTest::newRow("close bottom line") << false << QPoint(w - 15, 28) << int(L::CloseButton) << int(L::CloseButton);
        QTest::newRow("below close") << false << QPoint(w - 15, 29) << 0 << 0;
        // x w-30 is the border of two buttons. As both leave out their ends, it belongs to
        // neither.
        QTest::newRow("between close and max") << false << QPoint(w - 30, 10) << 0 << 0;
        QTest::newRow("max") << false << QPoint(w - 45, 10) << int(L::MaxButton) << int(L::MaxButton);
        QTest::newRow("min") << false << QPoint(w - 75, 10) << int(L::MinButton) << int(L::MinButton);
        // Moved 10 to the left, the close zone is w-40 to w-10, so w-5 is now free space at the
        // window's edge.
        QTest::newRow("light close moved left") << true << QPoint(w - 5, 10) << 0 << 0;
        QTest::newRow("light close") << true << QPoint(w - 25, 10) << int(L::CloseButton) << int(L::CloseButton);
        QTest::newRow("light max") << true << QPoint(w - 55, 10) << int(L::MaxButton) << int(L::MaxButton);
        // Tool buttons: cpu at W-130, settings left of it, then user, badge and sound.
        QTest::newRow("cpu") << false << QPoint(w - 120, 20) << int(L::CpuButton) << int(L::CpuButton);
        QTest::newRow("cpu light unmoved") << true << QPoint(w - 120, 20) << int(L::CpuButton) << int(L::CpuButton);
        // The tool buttons use two tests: hovering leaves out the edges, while a click accepts the
        // left and the top one. A point on such an edge can therefore be clicked without lighting
        // up.
        QTest::newRow("cpu left edge: click only") << false << QPoint(w - 130, 20) << 0 << int(L::CpuButton);
        QTest::newRow("cpu top line: click only") << false << QPoint(w - 120, 11) << 0 << int(L::CpuButton);
        // Each tool button starts where its right neighbour begins, less its own width. Settings
        // runs from w-160 to w-130, user from w-184, the badge from w-214 and sound from w-238.
        QTest::newRow("settings") << false << QPoint(w - 145, 20) << int(L::SettingButton) << int(L::SettingButton);
        QTest::newRow("user") << false << QPoint(w - 172, 20) << int(L::UserButton) << int(L::UserButton);
        // w-160 is the right edge of user and the left edge of settings. A click takes the left
        // edge and not the right, so settings gets it.
        QTest::newRow("user right edge: click") << false << QPoint(w - 160, 20) << 0 << int(L::SettingButton);
        // The alarm count reacts to the pointer but is no button to press.
        QTest::newRow("alarm count: no click") << false << QPoint(w - 198, 20) << int(L::AlarmCountButton) << 0;
        QTest::newRow("alarm sound") << false << QPoint(w - 225, 20) << int(L::AlarmSoundButton)
                                     << int(L::AlarmSoundButton);
        // w-214 is the sound button's right edge, which is left out, and the badge's left edge,
        // which takes no clicks.
        QTest::newRow("alarm sound edge") << false << QPoint(w - 214, 20) << 0 << 0;
    }
    void windowButtonZones()
    {
        QFETCH(bool, light);
        QFETCH(QPoint, point);
        QFETCH(int, hover);
        QFETCH(int, click);
        CTitleLayout l = Row(1200);
        l.lightSkin = light;
        QCOMPARE(l.HoverButton(point), hover);
        QCOMPARE(l.ClickButton(point), click);
        // A detached window has no tool buttons.
        l.detached = true;
        // Ids from CpuButton upwards are taken as tool buttons here. A new id has to keep that
        // order, or this check covers the wrong ones.
        if (click >= L::CpuButton)
            QCOMPARE(l.ClickButton(point), 0);
    }

    // Without the system configuration right the settings button is not drawn and answers no
    // point; the user, alarm and sound buttons close up to the CPU button.
    void settingsButtonHidden_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("shift"); // how far right it moves
        // The shift is the width of the settings picture, 30. The CPU button stands to the right
        // of the gap and does not move.
        QTest::newRow("user") << int(L::UserButton) << 30;
        QTest::newRow("alarm count") << int(L::AlarmCountButton) << 30;
        QTest::newRow("alarm sound") << int(L::AlarmSoundButton) << 30;
        QTest::newRow("cpu") << int(L::CpuButton) << 0;
    }
    void settingsButtonHidden()
    {
        QFETCH(int, button);
        QFETCH(int, shift);
        const CTitleLayout shown = Row(1200);
        CTitleLayout hidden = shown;
        hidden.settingShown = false;
        QCOMPARE(shown.ButtonRect(L::SettingButton).width(), 30);
        // A hidden button has an empty rectangle, so code that draws or tests by rectangle needs
        // no case of its own.
        QCOMPARE(hidden.ButtonRect(L::SettingButton), QRect());
        QCOMPARE(hidden.ButtonRect(button), shown.ButtonRect(button).translated(shift, 0));
        const QPoint where = shown.ButtonRect(L::SettingButton).center();
        QCOMPARE(shown.ClickButton(where), int(L::SettingButton));
        // The point may not be free afterwards: the user button moves to w-154 up to w-130 and
        // covers the old middle of settings. The check therefore asks for "not settings" and not
        // for 0.
        QVERIFY(hidden.ClickButton(where) != L::SettingButton);
        QVERIFY(hidden.HoverButton(where) != L::SettingButton);
        const QPoint moved = hidden.ButtonRect(button).center();
        // The alarm count answers only to hovering, so its click is left out.
        if (button != L::AlarmCountButton)
            QCOMPARE(hidden.ClickButton(moved), button);
        QCOMPARE(hidden.HoverButton(moved), button);
    }

    void maximisedShowsRestore()
    {
        CTitleLayout l = Row(1200);
        l.maximised = true;
        // 1155 is w-45, the middle of the maximise zone: the same place gives another id, and
        // callers need not look at the window state again.
        QCOMPARE(l.HoverButton(QPoint(1155, 10)), int(L::RestoreButton));
        QCOMPARE(l.ClickButton(QPoint(1155, 10)), int(L::RestoreButton));
    }

    // The add-tab button sits after the bar (and the list button while shown); its hover zone
    // starts 10 pixels in, its click zone at its edge.
    void tabRowZones()
    {
        CTitleLayout l = Row(1200, 5, false);
        // The five tabs of 100 and the title picture of 150 put the button's left edge at 650.
        const int a = 500 + 150;
        QCOMPARE(l.AddTabLeft(), a);
        QCOMPARE(l.TabRowClickButton(QPoint(a, 29)), int(L::AddTabButton));
        // The click zone ends before the bar height: 29 is the last row that answers.
        QCOMPARE(l.TabRowClickButton(QPoint(a, 30)), 0);
        QCOMPARE(l.HoverButton(QPoint(a + 5, 10)), 0);
        QCOMPARE(l.HoverButton(QPoint(a + 10, 10)), int(L::AddTabButton));
        // Hovering ends higher than clicking, so a point at y 23 still takes a click but is not
        // highlighted.
        QCOMPARE(l.HoverButton(QPoint(a + 10, 23)), 0);
        QCOMPARE(l.ButtonRect(L::TabListButton), QRect());

        l.listShown = true;
        // The list button takes the old place and pushes the add button right by its own width,
        // 30.
        QCOMPARE(l.AddTabLeft(), a + 30);
        QCOMPARE(l.TabRowClickButton(QPoint(a, 5)), int(L::TabListButton));
        QCOMPARE(l.TabRowClickButton(QPoint(a + 30 + 1, 5)), int(L::AddTabButton));
        QCOMPARE(l.HoverButton(QPoint(a + 5, 20)), int(L::TabListButton));
        // For the list button y 20 is the last row that hovers. It has no 10 pixel inset: 5 pixels
        // in already answers.
        QCOMPARE(l.HoverButton(QPoint(a + 5, 21)), 0);
        QCOMPARE(l.ButtonRect(L::TabListButton), QRect(a, 0, 30, 30));
        // Over the bar itself nothing hovers.
        QCOMPARE(l.HoverButton(QPoint(400, 5)), 0);
    }

    void dragOutDecision_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("outside");
        QTest::newRow("above") << -1 << true;
        QTest::newRow("top line") << 0 << false;
        QTest::newRow("inside") << 15 << false;
        // The height itself still counts as inside, so a release one pixel below the bar does not
        // tear a tab off.
        QTest::newRow("bottom line") << 30 << false;
        QTest::newRow("below") << 31 << true;
    }
    void dragOutDecision()
    {
        QFETCH(int, y);
        QFETCH(bool, outside);
        QCOMPARE(CTabRules::OutsideVertically(y, 30), outside);
    }

    // Arming a press is stricter than the drag-out test: x or y of 0 is refused here, and so is an
    // x equal to the width.
    void pressArmsOnlyStrictlyInside()
    {
        QVERIFY(CTabRules::StrictlyInside(QPoint(1, 1), QSize(500, 30)));
        QVERIFY(!CTabRules::StrictlyInside(QPoint(0, 10), QSize(500, 30)));
        QVERIFY(!CTabRules::StrictlyInside(QPoint(10, 0), QSize(500, 30)));
        QVERIFY(!CTabRules::StrictlyInside(QPoint(500, 10), QSize(500, 30)));
    }

    void previewSize_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QSize>("preview");
        // The longer side becomes 300 and the other follows: 500 * 300 / 1000 is 150.
        QTest::newRow("wide") << QSize(1000, 500) << QSize(300, 150);
        // Here the height is the longer side: 400 * 300 / 900 is 133.3, cut to 133.
        QTest::newRow("tall") << QSize(400, 900) << QSize(133, 300);
        // A page within 300 pixels is not enlarged.
        QTest::newRow("fits") << QSize(200, 100) << QSize(200, 100);
        QTest::newRow("square") << QSize(600, 600) << QSize(300, 300);
        // An empty page must give an empty size and must not lead to a division by its side of 0.
        QTest::newRow("empty") << QSize(0, 0) << QSize(0, 0);
    }
    void previewSize()
    {
        QFETCH(QSize, page);
        QFETCH(QSize, preview);
        QCOMPARE(CTabRules::PreviewSize(page), preview);
    }

    void dropBandEdgesAreOutside_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("inside");
        // Window at (100, 200), 400 wide, band 30 tall.
        QTest::newRow("inside") << QPoint(300, 210) << true;
        QTest::newRow("left edge") << QPoint(100, 210) << false;
        QTest::newRow("right edge") << QPoint(500, 210) << false;
        QTest::newRow("top edge") << QPoint(300, 200) << false;
        QTest::newRow("bottom edge") << QPoint(300, 230) << false;
        QTest::newRow("last row") << QPoint(300, 229) << true;
        // Still within the window, which is 300 high, but under the band: only the top strip docks
        // a tab.
        QTest::newRow("below band") << QPoint(300, 260) << false;
    }
    void dropBandEdgesAreOutside()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, inside);
        QCOMPARE(CTabRules::InDropBand(QRect(100, 200, 400, 300), point, 30), inside);
    }

    void menuRight_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rights");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("home needs none") << int(TAB_HOME) << 0 << true;
        QTest::newRow("live with its bit") << int(TAB_LIVE) << 0x8000 << true;
        // Every right except the one for live view, so no other bit may stand in for it.
        QTest::newRow("live without") << int(TAB_LIVE) << 0x7fff << false;
        QTest::newRow("playback") << int(TAB_PLAYBACK) << 0x4000 << true;
        QTest::newRow("event is not playback") << int(TAB_EVENT) << 0x4000 << false;
        QTest::newRow("e-map") << int(TAB_EMAP) << 0x1 << true;
        // 0x8 is the record plan's bit, as the next row shows, and does not open the users page.
        QTest::newRow("users without") << int(TAB_USERS) << 0x8 << false;
        QTest::newRow("record plan") << int(TAB_RECORD_PLAN) << 0x8 << true;
        QTest::newRow("administrator") << int(TAB_LOG) << 65535 << true;
        // An unknown kind passes, so this check cannot be relied on to reject invalid page
        // numbers.
        QTest::newRow("unknown kind needs none") << 99 << 0 << true;
    }
    void menuRight()
    {
        QFETCH(int, type);
        QFETCH(int, rights);
        QFETCH(bool, allowed);
        QCOMPARE(CTabRules::HasMenuRight(type, rights), allowed);
    }

    void alarmCount()
    {
        QCOMPARE(CTabRules::AlarmCountText(0), QStringLiteral("0"));
        QCOMPARE(CTabRules::AlarmCountText(99), QStringLiteral("99"));
        // From 100 on the text stays at three characters, so it does not grow with the count.
        QCOMPARE(CTabRules::AlarmCountText(100), QStringLiteral("99+"));
    }

    void savedPositionVisible_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("visible");
        const int minInt = std::numeric_limits<int>::min();
        const int maxInt = std::numeric_limits<int>::max();
        QTest::newRow("centred") << QPoint(200, 100) << true;
        QTest::newRow("top left corner") << QPoint(0, 0) << true;
        QTest::newRow("second screen") << QPoint(1700, 50) << true;
        // 1024 - 900 leaves 124 pixels of the window on the screen, enough to take hold of it.
        QTest::newRow("mostly off the left, grip left") << QPoint(-900, 10) << true;
        // Only 24 pixels are left here, which is too little; the limit lies somewhere between
        // these two rows.
        QTest::newRow("off the left") << QPoint(-1000, 10) << false;
        QTest::newRow("title row above the screen") << QPoint(100, -5) << false;
        QTest::newRow("below the screens") << QPoint(100, 1200) << false;
        // The screen ends at 1100, so 30 rows remain, enough for the title row though the rest of
        // the window is off the screen.
        QTest::newRow("title row on the bottom line") << QPoint(100, 1070) << true;
        // x 1950 belongs to the second screen, which ends at 800. A single rectangle around both
        // screens would wrongly accept this point.
        QTest::newRow("in the gap below the short screen") << QPoint(1950, 900) << false;
        QTest::newRow("int extremes") << QPoint(minInt, 99999999) << false;
        // Adding the window width to the largest int overflows, which is undefined in C++, so such
        // positions have to be handled without that sum.
        QTest::newRow("int maxima") << QPoint(maxInt, maxInt) << false;
        QTest::newRow("int minima") << QPoint(minInt, minInt) << false;
    }

    void savedPositionVisible()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, visible);
        // A 1920x1100 screen and a 1280x800 one to its right.
        const QList<QRect> screens = {QRect(0, 0, 1920, 1100), QRect(1920, 0, 1280, 800)};
        QCOMPARE(CTabRules::PositionVisible(pos, QSize(1024, 768), screens), visible);
        // Without screens no position is visible, not even one that passes above.
        QVERIFY(!CTabRules::PositionVisible(pos, QSize(1024, 768), {}));
    }

    void liveScreens()
    {
        const QString live = QStringLiteral("Live View");
        // Entry 0 stands for screen 1. "Live View 12" must mark neither screen 1 nor 2, so the
        // number has to match as a whole and not by its first digit.
        auto inUse = CTabRules::LiveScreensInUse(live, {"Live View 1", "Playback", "Live View 3", "Live View 12"});
        QCOMPARE(inUse[0], true);
        QCOMPARE(inUse[1], false);
        QCOMPARE(inUse[2], true);
        QCOMPARE(inUse[3], false);
        // The result is an index, not a screen number: 1 means screen 2.
        QCOMPARE(CTabRules::FirstFreeScreen(inUse), 1);
        inUse = CTabRules::LiveScreensInUse(live, {"Live View 4", "Live View 2", "Live View 1", "Live View 3"});
        // The order of the titles does not matter; with the four screens taken the answer is -1,
        // which callers must test before using it as an index.
        QCOMPARE(CTabRules::FirstFreeScreen(inUse), -1);
    }
};

// No application object is created, so tests added here must do without widgets and an event loop.
QTEST_APPLESS_MAIN(TestTabRules)
#include "test_tabrules.moc"
