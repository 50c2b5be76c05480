#pragma once

#include "data/runtimetypes.h"

#include <QByteArray>

class COrganizationData;

// One channel's live state in the store, shared by two owners on two threads: the device handle
// (GUI thread) keeps the open and switch gates, the live-view module (its own thread) keeps the
// session fields. Every change is one step under the store's lock that writes only the caller's
// fields, so neither owner can put back a stale value of the other's.
class CChannelLiveState
{
public:
    CChannelLiveState(COrganizationData* store, int device, int channel);
    CChannelLiveState(COrganizationData* store, const QByteArray& key);

    // Bit of a window family in the window mask; 0 for families outside 1..31.
    static int FamilyBit(int family);

    // The stored state, or a fresh one with *known false.
    CHANNEL_LIVE_STATE Read(bool* known = nullptr) const;

    // ---- device handle
    // Shuts the open gate when it is open; false (nothing changed) while an open is under way.
    bool TakeOpenGate();
    // As TakeOpenGate, and only while the channel is closed (the reconnect step).
    bool TakeOpenGateOfClosed();
    // Opens the gate of a stored state again: the open has answered.
    void ReleaseOpenGate();
    // Shuts the switch gate of a channel the live page opened (requester 1) in the other stream
    // than `wanted`; false when no switch is due or one is under way.
    bool TakeSwitchGate(int wanted);
    // Opens the switch gate of a stored state again: the switch has answered.
    void ReleaseSwitchGate();

    // ---- live-view module
    // True when the channel is open in `stream` and a window of `family` shows it already
    // (alarm, tour and single windows excepted: they are answered).
    bool IsDuplicateOpen(int stream, int family) const;
    // A new session plays: state 1, its stream, the family's bit, the requester.
    void Opened(int stream, int family, int requester);
    // A further window of `family` on the playing session: sets the family's bit; -14 when it is
    // set already and the family may not show the channel twice.
    int Attach(int family, bool allowTwice);
    // A window of `family` left the still playing session: clears the family's bit.
    void Detach(int family);
    void SetStream(int stream);
    // Writes a fresh record, gates included: the channel has no session left, and a gate left
    // shut by an open that was dropped would otherwise keep the channel from the tree for good.
    void Reset();

private:
    COrganizationData* m_store;
    QByteArray m_key;
};
