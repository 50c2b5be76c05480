#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Geometry of the self-drawn title row of a tab window (the main window or a detached one):
// where each picture is drawn, which button a point hovers or clicks, and how many 100-pixel
// tabs fit. Pure arithmetic over the picture sizes, so it is tested without widgets.
class CTitleLayout
{
public:
    // The title pictures, in the order of CSkinIcons::TabImageNames().
    enum Image {
        AddTab,
        AddTabPass,
        TabList,
        TabListPass,
        Title,
        Blank,
        Close,
        ClosePass,
        Min,
        MinPass,
        Max,
        MaxPass,
        Reinstate,
        ReinstatePass,
        User,
        UserPass,
        Setting,
        SettingPass,
        Cpu,
        CpuRed,
        VoiceOn,
        VoiceOff,
        AlarmWarning,
        ImageCount
    };
    // Buttons of the row (0 none); detached windows have 1 to 6 only.
    enum Button {
        None = 0,
        AddTabButton,
        TabListButton,
        CloseButton,
        MaxButton,
        RestoreButton,
        MinButton,
        CpuButton,
        SettingButton,
        UserButton,
        AlarmCountButton,
        AlarmSoundButton
    };

    QSize images[ImageCount];
    int windowWidth = 0; // W
    int barWidth = 0;    // B
    int barHeight = 0;   // H
    int top = 0;         // T, the button row offset
    bool lightSkin = false;
    bool detached = false;  // no tool buttons, other fit formula
    bool listShown = false; // some tabs do not fit
    bool maximised = false;
    // The settings button is there only for a user with the system configuration right; without
    // it the tool buttons left of it close up.
    bool settingShown = true;
    // Room the clock takes left of the window buttons when the row is too low to hold it under
    // them (0: under them); the tool buttons and the tabs keep clear of it.
    int clockWidth = 0;

    int W(Image i) const { return images[i].width(); }
    int Hgt(Image i) const { return images[i].height(); }
    // Right margin of the window buttons: 10 in the light skin.
    int Margin() const { return lightSkin ? 10 : 0; }
    // Left edge of the add-tab button.
    int AddTabLeft() const;

    // How many 100-pixel tabs fit at the window width (never below 0).
    int FitTabCount() const;
    // Tabs the bar shows: the fit count when there are more tabs, else all of them.
    static int VisibleTabCount(int fit, int tabs) { return tabs > fit ? fit : tabs; }

    // Rectangle a button's picture is drawn in (empty for buttons not drawn).
    QRect ButtonRect(int button) const;
    // The picture of the tool-button row drawn for the alarm count.
    QRect AlarmCountRect() const { return ButtonRect(AlarmCountButton); }

    // The button whose hover zone holds p (window coordinates), None outside all of them.
    int HoverButton(QPoint p) const;
    // The window or tool button whose click zone holds p (tab-row buttons excluded).
    int ClickButton(QPoint p) const;
    // The tab-row button (add tab, tab list) whose click zone holds p.
    int TabRowClickButton(QPoint p) const;
    // True when a press at p arms moving the window (the top strip).
    bool InDragStrip(QPoint p) const { return p.y() < Hgt(Title); }

private:
    int ToolLeft(int button) const;
    int SettingWidth() const { return settingShown ? W(Setting) : 0; }
};
