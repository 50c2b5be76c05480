#pragma once

// What the record plan page's run button and its text say. The backup program records the
// channels and the week it read from the saved documents when it started or last restarted, so
// "Running" is shown only while it runs by plan with a saved channel list and a saved week that it
// has taken up; every other case is named.
class CRecordPlanRunState
{
public:
    struct Facts
    {
        int backupState = 0;      // BackupState: 0 none, 2 recording by plan, 1 and 3 paused
        bool startFailed = false; // the last start left no backup program running
        int savedChannels = 0;    // video channels of known devices in the saved list
        bool savedPlan = false;   // the saved week has a period
        bool unsaved = false;     // the page holds edits not saved yet
        bool notTakenUp = false;  // saved while it ran, and it was not restarted since
    };
    struct Shown
    {
        bool ticked = false;
        const char* key = nullptr; // language key of the text
    };

    static Shown Describe(const Facts& facts);
};
