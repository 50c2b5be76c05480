/*
 * Turns the picture sizes and window state in the public fields into button rectangles, hit zones
 * and a tab count. Nothing is cached, so the fields must be current before each call. Tab-row
 * buttons are placed from the left through AddTabLeft, window and tool buttons from the right
 * edge. Drawing, hovering and clicking share these positions but treat borders differently, so a
 * moved button has to be checked in all three.
 */
#include "mainwindow/titlelayout.h"

namespace {
// Interval tests: open (a, b) and closed [a, b].
bool Open(int v, int a, int b)
{
    return v > a && v < b;
}

bool Closed(int v, int a, int b)
{
    return v >= a && v <= b;
}

// Space the tool buttons and the clock take at the right end of the main window's row.
constexpr int kToolArea = 130;
// The same reserve in a detached window, which has no tool buttons.
constexpr int kDetachedReserve = 100;
constexpr int kTabWidth = 100;
} // namespace

int CTitleLayout::AddTabLeft() const
{
    return barWidth + W(Title) + (listShown ? W(TabList) : 0);
}

int CTitleLayout::FitTabCount() const
{
    // Room for the list button is set aside even while it is hidden, so the count does not depend
    // on listShown. Detached, 800 wide, with these three pictures 30 wide each: 800 - 90 - 100 =
    // 610, so 6 tabs.
    int free = windowWidth - W(AddTab) - W(TabList) - W(Title);
    if (detached)
        free -= kDetachedReserve;
    else
        free -= kToolArea + clockWidth + SettingWidth() + W(User) + W(AlarmWarning) + W(VoiceOn);
    const int fit = free / kTabWidth;
    // Division rounds toward zero: -50 already gives 0, but -250 gives -2 and needs the clamp.
    return fit < 0 ? 0 : fit;
}

// Left edge of a tool button's picture (main window only).
int CTitleLayout::ToolLeft(int button) const
{
    // Walks leftwards, one width per step. At width 1000 with no clock and 20-pixel pictures, CPU
    // starts at 870, settings at 850 and user at 830; with settings hidden, user moves to 850.
    int x = windowWidth - kToolArea - clockWidth;
    if (button == CpuButton)
        return x;
    x -= SettingWidth();
    if (button == SettingButton)
        return x;
    x -= W(User);
    if (button == UserButton)
        return x;
    x -= W(AlarmWarning);
    if (button == AlarmCountButton)
        return x;
    return x - W(VoiceOn);
}

QRect CTitleLayout::ButtonRect(int button) const
{
    const int m = Margin();
    const int wr = windowWidth;
    switch (button) {
    case AddTabButton: return QRect(AddTabLeft(), 0, W(AddTab), barHeight);
    case TabListButton: return listShown ? QRect(barWidth + W(Title), 0, W(TabList), barHeight) : QRect();
    case CloseButton: return QRect(wr - W(Close) - m, top, W(Close), Hgt(Close));
    case MaxButton: return QRect(wr - W(Close) - W(Max) - m, top, W(Max), Hgt(Max));
    case RestoreButton: return QRect(wr - W(Close) - W(Reinstate) - m, top, W(Reinstate), Hgt(Reinstate));
    case MinButton: return QRect(wr - W(Close) - W(Max) - W(Min) - m, top, W(Min), Hgt(Min));
    default: break;
    }
    if (detached)
        return QRect();
    // Must keep the order of the Button values from CpuButton on: UserButton is 2 after it and
    // picks User.
    const Image picture[] = {Cpu, Setting, User, AlarmWarning, VoiceOn};
    if (button == SettingButton && !settingShown)
        return QRect();
    if (button >= CpuButton && button <= AlarmSoundButton) {
        const Image img = picture[button - CpuButton];
        return QRect(ToolLeft(button), top + 5, W(img), Hgt(img));
    }
    return QRect();
}

int CTitleLayout::HoverButton(QPoint p) const
{
    const int x = p.x();
    const int y = p.y();
    const int m = Margin();
    const int wr = windowWidth;
    const bool windowRow = Closed(y, top, top + Hgt(Min));
    int hover = None;
    // Open ends leave the border between two neighbours to neither: at width 800, a 30-pixel close
    // button and no margin, x = 770 hovers nothing here.
    if (windowRow && Open(x, wr - W(Close) - m, wr - m))
        hover = CloseButton;
    else if (windowRow && Open(x, wr - W(Close) - W(Max) - m, wr - W(Close) - m))
        hover = maximised ? RestoreButton : MaxButton;
    else if (windowRow && Open(x, wr - W(Close) - W(Max) - W(Min) - m, wr - W(Close) - W(Max) - m))
        hover = MinButton;
    else if (!detached) {
        const Image picture[] = {Cpu, Setting, User, AlarmWarning, VoiceOn};
        for (int b = CpuButton; b <= AlarmSoundButton; ++b) {
            // A hidden settings button has width 0 in ToolLeft, so its zone would lie over the CPU
            // button.
            if (b == SettingButton && !settingShown)
                continue;
            const int left = ToolLeft(b);
            const Image img = picture[b - CpuButton];
            if (Open(x, left, left + W(img)) && Open(y, top + 5, top + 5 + Hgt(img))) {
                hover = b;
                break;
            }
        }
    }
    const int a = AddTabLeft();
    if (Closed(x, a + 10, a + W(AddTab)) && Closed(y, 0, Hgt(AddTab) - 8))
        hover = AddTabButton;
    else if (listShown && Closed(x, barWidth + W(Title), barWidth + W(Title) + W(TabList))
             && Closed(y, 0, Hgt(AddTab) - 10))
        hover = TabListButton;
    // Runs last and overrides the tests above, window buttons included.
    if (y > Hgt(AddTab) || x < W(Title) + barWidth)
        hover = None;
    return hover;
}

int CTitleLayout::TabRowClickButton(QPoint p) const
{
    if (!Closed(p.y(), 0, barHeight - 1))
        return None;
    // The list button ends where the add button begins; tested first, it gets that shared column.
    if (listShown && Closed(p.x(), barWidth + W(Title), barWidth + W(Title) + W(TabList)))
        return TabListButton;
    const int a = AddTabLeft();
    if (Closed(p.x(), a, a + W(AddTab)))
        return AddTabButton;
    return None;
}

int CTitleLayout::ClickButton(QPoint p) const
{
    const int x = p.x();
    const int y = p.y();
    const int m = Margin();
    const int wr = windowWidth;
    const bool windowRow = Closed(y, top, top + Hgt(Min));
    if (windowRow && Open(x, wr - W(Close) - m, wr - m))
        return CloseButton;
    if (windowRow && Open(x, wr - W(Close) - W(Max) - m, wr - W(Close) - m))
        return maximised ? RestoreButton : MaxButton;
    if (windowRow && Open(x, wr - W(Close) - W(Max) - W(Min) - m, wr - W(Close) - W(Max) - m))
        return MinButton;
    if (detached)
        return None;
    // Unlike in HoverButton, the first three tool zones include their borders, and on a shared one
    // the earlier test wins. The alarm count has no zone here, so it is never returned.
    const int row = top + 5;
    int left = ToolLeft(CpuButton);
    if (Closed(x, left, left + W(Cpu)) && Closed(y, row, row + Hgt(Cpu)))
        return CpuButton;
    left = ToolLeft(SettingButton);
    if (settingShown && Closed(x, left, left + W(Setting)) && Closed(y, row, row + Hgt(User)))
        return SettingButton;
    left = ToolLeft(UserButton);
    if (Closed(x, left, left + W(User)) && Closed(y, row, row + Hgt(User)))
        return UserButton;
    left = ToolLeft(AlarmSoundButton);
    if (Open(x, left, left + W(VoiceOn)) && Open(y, row, row + Hgt(VoiceOn)))
        return AlarmSoundButton;
    return None;
}
