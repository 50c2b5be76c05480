#pragma once

#include "core/playbackrecords.h"

#include <QList>
#include <QMap>

#include <functional>

// Time playbacks whose stream was lost before the end of their period. Each waits, per window,
// until its device is logged in again and is then opened anew from the time it had reached. An
// open that fails puts it back to waiting; the operator's own stop or a new playback in the
// window ends the wait. No widgets: the page shows what each state means.
class CPlaybackResume
{
public:
    enum State {
        kNone,
        kWaiting, // for the device
        kOpening  // the open went out, no picture yet
    };

    // A window's time playback was lost, having reached `reached` (a time_t inside its period).
    void Lost(const Time_Play_Info_t& request, qint64 reached);
    void Cancel(int window);
    State StateOf(int window) const;

    // The waiting windows whose device is logged in, as requests that play on from the time
    // reached; they count as opening from now on. The caller opens them and calls Opening with
    // the new session of each.
    QList<Time_Play_Info_t> Due(const std::function<bool(int device)>& loggedIn);
    void Opening(int window, int session);
    // The answer to a resumed open; false when the session is none of ours.
    bool OpenAnswered(int session, bool ok);
    // The first progress of a resumed session: the window plays again and the wait is over.
    // True when the session was one of ours.
    bool Playing(int session);
    bool Empty() const { return m_entries.isEmpty(); }

private:
    struct Entry
    {
        Time_Play_Info_t request;
        State state = kWaiting;
        int session = 0;
    };
    QMap<int, Entry> m_entries; // by window
};
