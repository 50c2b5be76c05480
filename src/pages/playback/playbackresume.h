#pragma once

#include "core/playbackrecords.h"
#include "core/streamretry.h"

#include <QList>
#include <QMap>

#include <functional>

// Time playbacks whose stream was lost before the end of their period. Each waits, per window,
// until its device is logged in and its next try is due (CStreamRetry: growing waits, a bounded
// number of tries), and is then opened anew from the time it had reached. An open that is
// refused, or brings no picture in time, counts as a failed try; when the tries are spent the
// window is given up and says so until the operator stops it or plays something else there.
// A playback whose device the operator logged out waits for the device's next login without
// tries, then is opened as a first try. No widgets: the page shows what each state means.
class CPlaybackResume
{
public:
    enum State {
        kNone,
        kWaiting,  // for the device or the next try's time
        kOpening,  // the open went out, no picture yet
        kGaveUp,   // the tries are spent
        kLoggedOut // for the device's next login, no try counted
    };
    using Clock = std::function<qint64()>; // milliseconds

    // Without a clock: the system's.
    explicit CPlaybackResume(Clock nowMs = Clock());

    // A window's time playback was lost, having reached `reached` (a time_t inside its period).
    void Lost(const Time_Play_Info_t& request, qint64 reached);
    void Cancel(int window);
    // The operator logged the device out while the window played it by time, having reached
    // `reached`: it waits for the next login, with its tries counted afresh.
    void WaitForLogin(const Time_Play_Info_t& request, qint64 reached);
    // The operator logged the device out: its waiting windows wait for its next login instead.
    // The sessions of opens under way, which the caller closes.
    QList<int> LoggedOut(int device);
    // The device is logged in: its windows that waited for that are due at once.
    void LoggedIn(int device);
    // The device of the window's waiting playback; 0 when none waits.
    int DeviceOf(int window) const;
    State StateOf(int window) const;
    // Tries of the window's stream so far (0 when none waits).
    int TriesOf(int window) const;

    // The waiting windows whose device is logged in and whose try is due, as requests that play
    // on from the time reached; they count as opening from now on. The caller opens them and
    // calls Opening with the new session of each.
    QList<Time_Play_Info_t> Due(const std::function<bool(int device)>& loggedIn);
    // session 0: the open could not even be sent, a failed try.
    void Opening(int window, int session);
    // The answer to a resumed open; false when the session is none of ours.
    bool OpenAnswered(int session, bool ok);
    // The sessions of resumed opens that brought no picture in time; each is a failed try
    // already, the caller closes it.
    QList<int> Overdue();
    // The first progress of a resumed session: the window plays again and the wait is over.
    // True when the session was one of ours.
    bool Playing(int session);
    // Whether any window still waits or opens (given-up windows only show their end).
    bool Active() const;

private:
    struct Entry
    {
        Time_Play_Info_t request;
        State state = kWaiting;
        int session = 0;
        CStreamRetry retry;
    };
    void Fail(Entry& e);
    // Where a playback goes on from: `reached` inside its period, else where the period starts.
    static Time_Play_Info_t GoOnFrom(const Time_Play_Info_t& request, qint64 reached);
    qint64 Now() const;

    Clock m_now;
    QMap<int, Entry> m_entries; // by window
};
