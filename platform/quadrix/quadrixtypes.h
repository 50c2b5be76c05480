#pragma once

#include <QMetaType>

// Kinds of grid. The kind decides the windows' tool bars and the grid's own controls.
enum _WND_TYPE {
    WND_TYPE_LIVE = 0,     // live page
    WND_TYPE_ALARM = 1,    // alarm-linked video pop-up
    WND_TYPE_PLAYBACK = 2, // playback page
    WND_TYPE_EDITOR = 3,   // tour-task editor and event configuration page
};

// What the grid shows: one window (split of one, or a window enlarged by double click), or a
// split of several. Modes 1 to 3 are the small counts that deserve the main stream.
enum __WND_SHOW_MODE {
    WND_SHOW_NONE = 0,
    WND_SHOW_1 = 1,
    WND_SHOW_4 = 2,
    WND_SHOW_6 = 3,
    WND_SHOW_8 = 4,
    WND_SHOW_9 = 5,
    WND_SHOW_16 = 6,
    WND_SHOW_25 = 7,
    WND_SHOW_36 = 8,
    WND_SHOW_64 = 9,
};

// How a window's picture fills its cell.
enum WndScase {
    SCASE_ORIGINAL = 0, // the picture's own aspect
    SCASE_FULL = 1,     // stretched over the cell
    SCASE_UNUSED = 2,
    SCASE_4_3 = 3,
    SCASE_3_4 = 4,
    SCASE_5_4 = 5,
    SCASE_4_5 = 6,
    SCASE_16_9 = 7,
    SCASE_9_16 = 8,
    SCASE_64_9 = 9,
    SCASE_9_64 = 10,
};

// The buttons a grid reports through sig_OnWndBtnClick. The same number means different things on
// live and playback grids.
enum Btn_type_EX {
    BTN_CLOSE = 0,  // alarm window close; playback: stop all
    BTN_RECORD = 1, // live: local recording; playback: clip recording
    BTN_SNAPSHOT = 3,
    BTN_AUDIO = 4, // live: audio; playback: sound
    BTN_INSTANT_PLAYBACK = 5,
    BTN_REGION = 6, // region enlarge
    BTN_STOP = 9,   // live: close the window's video; playback: stop the window
    BTN_SAVE_VIEW = 10,
    BTN_OPEN_FILE = 13,
    BTN_PAUSE = 14,
    BTN_FASTER = 15,
    BTN_SLOWER = 16,
    BTN_LAYOUT_1 = 19,
    BTN_LAYOUT_4 = 20,
    BTN_LAYOUT_6 = 21,
    BTN_LAYOUT_8 = 22,
    BTN_LAYOUT_9 = 23,
    BTN_TIME_CLIP = 26,
};
Q_DECLARE_METATYPE(Btn_type_EX)

// Playback controls: per-window progress sliders (files) or the 24-hour time bar (time).
enum PlaybackViewType {
    PLAYBACK_VIEW_FILE = 0,
    PLAYBACK_VIEW_TIME = 1,
};

// Function modes of a window (SetFunctionParam).
enum QuadrixFunction {
    FUNCTION_CLEARED = -1,
    FUNCTION_NONE = 0,
    FUNCTION_MOUSE_PTZ = 1,
    FUNCTION_REGION = 2,
};

// Mouse-PTZ commands of sig_SendPtzCommand(window, command, 0 start / 1 stop).
enum QuadrixPtzCommand {
    PTZ_UP = 1,
    PTZ_DOWN = 2,
    PTZ_LEFT = 3,
    PTZ_RIGHT = 4,
    PTZ_UP_LEFT = 5,
    PTZ_DOWN_LEFT = 6,
    PTZ_UP_RIGHT = 7,
    PTZ_DOWN_RIGHT = 8,
    PTZ_ZOOM_IN = 9,
    PTZ_ZOOM_OUT = 10,
};

// Remote-mouse events of sig_sendMouseMsg(type, downUp, point): downUp is 1 for a press (and a
// wheel turn away from the user), 0 for a release; moves carry 0.
enum QuadrixMouseType {
    MOUSE_LEFT = 1,
    MOUSE_RIGHT = 2,
    MOUSE_MIDDLE = 3,
    MOUSE_MOVE = 4,
    MOUSE_WHEEL = 5,
    MOUSE_DOUBLE_CLICK = 6,
};
