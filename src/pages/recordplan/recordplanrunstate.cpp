#include "pages/recordplan/recordplanrunstate.h"

#include "core/initlanguage.h"

CRecordPlanRunState::Shown CRecordPlanRunState::Describe(const Facts& f)
{
    if (f.backupState != 2) {
        if (f.backupState == 0 && f.startFailed)
            return {false, LANG_KEY("RecordPlan.Stopped: the backup program could not be started")};
        return {false, LANG_KEY("RecordPlan.Stop")};
    }
    // The button stays ticked while the program runs by plan (a click pauses it); the text says
    // what it records.
    if (f.savedChannels <= 0)
        return {true, LANG_KEY("RecordPlan.Recording nothing: no channel is saved on the backup list")};
    if (!f.savedPlan)
        return {true, LANG_KEY("RecordPlan.Recording nothing: the saved record plan has no period")};
    if (f.notTakenUp)
        return {true, LANG_KEY("RecordPlan.Running the earlier settings: restart it to use the saved ones")};
    if (f.unsaved)
        return {true, LANG_KEY("RecordPlan.Running the saved settings: the changes here are not saved")};
    return {true, LANG_KEY("RecordPlan.Running")};
}
