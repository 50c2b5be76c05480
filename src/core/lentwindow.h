#pragma once

// A live window of screen 0 that a tour closed to show its own channels there, as the operator
// had it: given back when the tour stops, and saved for the next run while the tour plays.
struct CLentWindow
{
    bool held = false;
    int devId = 0;
    int channel = 0;
    int streamType = 0;
    int neverFocus = 0;
};
