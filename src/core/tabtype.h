#pragma once

// Page kinds of the tabs (the home page, 0, is built by each tab window itself); pages
// name them too, for the menu rights.
enum tab_type {
    TAB_HOME = 0,
    TAB_LIVE = 2,
    TAB_EVENT = 5,
    TAB_PLAYBACK = 7,
    TAB_EMAP = 8,
    TAB_LOG = 9,
    TAB_DEVICE_CFG = 10,
    TAB_USERS = 11,
    TAB_DEVICES = 12,
    TAB_TOUR = 13,
    TAB_EVENT_CFG = 14,
    TAB_RECORD_PLAN = 15,
};
