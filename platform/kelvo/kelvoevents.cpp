/*
 * Remembers for each device, kind and number whether an event is on and when it last went off.
 * Report and Forget write these states, and MotionAt and InputAt read them through Active. Callers
 * pass the time in, so every now must come from one clock counting seconds.
 */
#include "kelvoevents.h"

void CKelvoEvents::Report(int deviceId, Kind kind, const QByteArray& states, qint64 now)
{
    // A report names every channel (or input) of its kind: those it leaves out are off.
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        const quint64 key = it.key();
        if (int(key >> 32) == deviceId && Kind((key >> 16) & 0xffff) == kind && int(key & 0xffff) >= states.size()
            && it->on) {
            it->on = false;
            it->endedAt = now;
        }
    }
    for (int n = 0; n < states.size() && n <= 0xffff; ++n) {
        State& s = m_states[Key(deviceId, kind, n)];
        const bool on = states.at(n) != 0;
        // Only the change from on to off sets the end, so repeated off reports do not prolong the
        // event.
        if (s.on && !on)
            s.endedAt = now;
        s.on = on;
    }
}

void CKelvoEvents::Forget(int deviceId, qint64 now)
{
    for (auto it = m_states.begin(); it != m_states.end(); ++it)
        if (int(it.key() >> 32) == deviceId && it->on) {
            it->on = false;
            it->endedAt = now;
        }
}

bool CKelvoEvents::Active(quint64 key, qint64 now, qint64 afterSeconds) const
{
    const auto it = m_states.constFind(key);
    if (it == m_states.constEnd())
        return false;
    // The minimum means no end noted yet and is tested first, as subtracting it would overflow.
    // Ended at 100 with afterSeconds 10, an event counts through 109, not at 110.
    return it->on || (it->endedAt != std::numeric_limits<qint64>::min() && now - it->endedAt < afterSeconds);
}

bool CKelvoEvents::MotionAt(int deviceId, int channel, qint64 now, qint64 afterSeconds) const
{
    return channel >= 0 && Active(Key(deviceId, Motion, channel), now, afterSeconds);
}

bool CKelvoEvents::InputAt(int deviceId, const QVector<int>& inputs, qint64 now, qint64 afterSeconds) const
{
    if (!inputs.isEmpty()) {
        for (int input : inputs)
            if (input >= 0 && Active(Key(deviceId, Input, input), now, afterSeconds))
                return true;
        // Listed inputs never fall back to the device-wide scan below, even when all are negative.
        return false;
    }
    for (auto it = m_states.constBegin(); it != m_states.constEnd(); ++it)
        if (int(it.key() >> 32) == deviceId && Kind((it.key() >> 16) & 0xffff) == Input
            && Active(it.key(), now, afterSeconds))
            return true;
    return false;
}
