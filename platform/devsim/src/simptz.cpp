/*
 * Works out camera positions on demand instead of ticking them along. A command only records which
 * motion started, when and at what speed, and Advance derives the present position from that start
 * and the caller's clock. Whatever ends or replaces a motion goes through Settle first, so the
 * ground already covered is kept.
 */
#include "simptz.h"

#include <QtGlobal>

namespace {
// Units per second at speed 1; a speed-8 pan turns 8 degrees a second.
constexpr qint64 kPanPerSecond = 10;
constexpr qint64 kZoomPerSecond = 5;

bool IsMotion(int command)
{
    return (command >= 0 && command <= 5) || (command >= 32 && command <= 35);
}
} // namespace

CSimPtz::Position CSimPtz::Advance(const Channel& c, qint64 nowMs)
{
    Position p = c.pos;
    if (c.motion < 0)
        return p;
    // A clock that stepped back counts as no time passed.
    const qint64 ms = qMax<qint64>(0, nowMs - c.since);
    // A motion that ran at all moves by at least one unit.
    const int step = int(qBound<qint64>(qint64(1), c.speed * kPanPerSecond * ms / 1000, qint64(36000)));
    // Speed 8 for 500 ms gives 8 * 5 * 500 / 1000 = 20 units of zoom.
    const int zoomStep = int(qBound<qint64>(qint64(1), c.speed * kZoomPerSecond * ms / 1000, qint64(1000)));
    int dx = 0, dy = 0, dz = 0;
    switch (c.motion) {
    case 0: dy = 1; break;
    case 1: dy = -1; break;
    case 2: dx = -1; break;
    case 3: dx = 1; break;
    case 4: dz = 1; break;
    case 5: dz = -1; break;
    case 32:
        dx = -1;
        dy = 1;
        break;
    case 33:
        dx = 1;
        dy = 1;
        break;
    case 34:
        dx = -1;
        dy = -1;
        break;
    case 35:
        dx = 1;
        dy = -1;
        break;
    default: break;
    }
    // The remainder of a negative number is negative, hence the second step: pan 5 moved left by
    // 20 gives -15, then 3585.
    p.pan = ((p.pan + dx * step) % 3600 + 3600) % 3600;
    p.tilt = qBound(-900, p.tilt + dy * step, 900);
    p.zoom = qBound(10, p.zoom + dz * zoomStep, 300);
    return p;
}

void CSimPtz::Settle(Channel& c, qint64 nowMs)
{
    c.pos = Advance(c, nowMs);
    c.motion = -1;
}

bool CSimPtz::Command(int channel, int command, int speed, bool stop, qint64 nowMs)
{
    if (!IsMotion(command) && !(command >= 6 && command <= 9) && command != 67)
        return false;
    Channel& c = m_channels[channel];
    // Settling comes before the new motion overwrites command, speed and start time, which the old
    // motion's distance depends on.
    Settle(c, nowMs);
    if (stop || !IsMotion(command))
        return true;
    c.motion = command;
    c.speed = qBound(1, speed, 255);
    c.since = nowMs;
    return true;
}

void CSimPtz::StorePreset(int channel, int number, qint64 nowMs)
{
    Channel& c = m_channels[channel];
    // Storing leaves a running motion running.
    c.presets[number] = Advance(c, nowMs);
}

bool CSimPtz::CallPreset(int channel, int number, qint64 nowMs)
{
    Channel& c = m_channels[channel];
    if (!c.presets.contains(number))
        return false;
    // Ends the motion; otherwise it would carry on from the preset's position.
    Settle(c, nowMs);
    c.pos = c.presets.value(number);
    return true;
}

bool CSimPtz::HasPreset(int channel, int number) const
{
    return m_channels.value(channel).presets.contains(number);
}

CSimPtz::Position CSimPtz::At(int channel, qint64 nowMs) const
{
    return Advance(m_channels.value(channel), nowMs);
}

CSimPtz::Position CSimPtz::PresetAt(int channel, int number) const
{
    // An unknown preset reads as the default position, so ask HasPreset to tell them apart.
    return m_channels.value(channel).presets.value(number);
}

int CSimPtz::Moving(int channel) const
{
    return m_channels.value(channel).motion;
}
