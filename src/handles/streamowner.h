#pragma once

// A window or page that runs streams, playbacks or a voice talk through the request handles: the
// live pages (in the main window or a detached one), the playback page, the e-map views, the alarm
// video pop-up, Device Setup's preview. Each one is listed from its construction to its
// destruction. The program's shut-down asks every listed owner, in the order they were made, to
// end what it runs while the handles and the logic layer still live; the handles go only after
// that. Many of these windows outlive the handles (they are deleted with the main window, or live
// as long as the page factory): once ended, an owner reaches no handle any more.
//
// GUI thread only.
class CStreamOwner
{
public:
    virtual ~CStreamOwner();
    CStreamOwner(const CStreamOwner&) = delete;
    CStreamOwner& operator=(const CStreamOwner&) = delete;

    // Asks every listed owner not ended yet to end its streams, oldest first. An owner made or
    // deleted meanwhile is handled as it comes: a deleted one is not asked.
    static void EndAllStreams();
    // How many owners are listed (for the shut-down's diagnostics and tests).
    static int Count();

    // The shut-down ended this owner's streams: it posts nothing from now on.
    bool StreamsEnded() const { return m_ended; }

protected:
    CStreamOwner();
    // Ends every stream, playback and talk the owner runs, through the handles, which still live
    // when this is called by the shut-down. Asks nothing of the operator.
    virtual void EndStreams() = 0;

private:
    bool m_ended = false;
};
