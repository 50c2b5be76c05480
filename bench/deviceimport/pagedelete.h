#pragma once

// The Devices page's delete of every device at once: the header's box ticked, Delete, OK, with
// the live page's organisation tree and a login tree shown, the organisation service over the
// program's store, until the page's run has deleted the last slice.
namespace pagedelete {

struct Figures
{
    double deleteMs = 0;       // from the click on Delete until the last slice is done
    double longestStallMs = 0; // longest gap between two ticks of a GUI-thread timer
    int writes = 0;            // writes of data.xml during the delete
    int rowsLeft = -1;         // rows of the device list afterwards
    int liveTreeDevices = -1;  // device items left in the live page's tree
    int loginTreeDevices = -1; // device nodes left in the login tree
    int loginListRemovals = 0; // devices taken off the login list
    int logRecords = 0;        // operation-log records queued
    bool ok = false;
};

// Deletes all of count stored devices, every one logged in; every call starts over.
Figures Run(int count);

} // namespace pagedelete
