#pragma once

#include "data/runtimetypes.h"

#include <QByteArray>

class COrganizationData;

// One channel's live state in the store, shared by two owners on two threads: the device handle
// (GUI thread) keeps the open and switch gates, the live-view module (its own thread) keeps the
// session fields. Every change is one step under the store's lock that writes only the caller's
// fields, so neither owner can put back a stale value of the other's. The login thread writes
// none: when a session ends the module resets the session fields of the streams it closes, and
// the handle opens the gates it had shut (OpenGatesOfDevice).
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
    // Shuts the open gate for the open of window `taker` when it is open; false (nothing
    // changed) while an open is under way.
    bool TakeOpenGate(int taker);
    // As TakeOpenGate, and only while the channel is closed (the reconnect step).
    bool TakeOpenGateOfClosed(int taker);
    // The answer of window `taker`'s open: opens the gate only when that open shut it, so the
    // answer of an open that took no gate (tour, alarm, e-map) lets no second open through.
    bool ReleaseOpenGate(int taker);
    // The device's session ended: no open of it will answer, every gate of its channels opens.
    static void OpenGatesOfDevice(COrganizationData* store, int device);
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
    // The channel has no session left: the session fields go back to closed; the gates stay
    // with their owner.
    void Reset();

private:
    COrganizationData* m_store;
    QByteArray m_key;
};
