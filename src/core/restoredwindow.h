#pragma once

// A live window of the last run as the session file names it, waiting to be brought back into
// window `window` of the first live screen.
struct CRestoredWindow
{
    int window = 0;
    int devId = 0;
    int channel = 0;
    int streamType = 0;
    int neverFocus = 0;
};
