#pragma once

// A page that runs work of its own: voice talk, streams, local recordings, playbacks, downloads.
// Once its tab is closed nothing on screen shows that work any more, so it must not go on. The
// main window asks the page before every way its tab goes (its close button, a detached window
// closed, a tab opened in its place) and tells it once the tab is gone.
class CPageCloseCalls
{
public:
    virtual ~CPageCloseCalls() = default;
    // Asks the operator when the close would stop what he may want to keep (a local recording, a
    // download); false when he keeps the page, and nothing is stopped then. Asks nothing when
    // nothing of the kind runs.
    virtual bool ConfirmClose() = 0;
    // The tab is gone: the page ends everything it runs, and what waits to run again.
    virtual void PageClosed() = 0;
};
