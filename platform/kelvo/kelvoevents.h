#pragma once

#include <QByteArray>
#include <QHash>
#include <QVector>

#include <limits>

// The motion and alarm-input events the planned devices report, with when each one ended, so a
// motion or alarm period records while an event is on and for a while after it.
class CKelvoEvents
{
public:
    enum Kind {
        Motion = 0, // per video channel
        Input = 1   // per alarm input
    };

    // A device's report of one kind: one byte per channel or input, non-zero while it is on.
    void Report(int deviceId, Kind kind, const QByteArray& states, qint64 now);
    // The device is gone: whatever it had on ended now.
    void Forget(int deviceId, qint64 now);
    // Motion on the channel now, or ended less than afterSeconds ago.
    bool MotionAt(int deviceId, int channel, qint64 now, qint64 afterSeconds) const;
    // The same for the device's alarm inputs: those listed, or any of them when none is listed.
    bool InputAt(int deviceId, const QVector<int>& inputs, qint64 now, qint64 afterSeconds) const;

private:
    struct State
    {
        bool on = false;
        qint64 endedAt = std::numeric_limits<qint64>::min();
    };
    static quint64 Key(int deviceId, Kind kind, int number)
    {
        return (quint64(quint32(deviceId)) << 32) | (quint64(kind) << 16) | quint64(quint16(number));
    }
    bool Active(quint64 key, qint64 now, qint64 afterSeconds) const;

    QHash<quint64, State> m_states;
};
