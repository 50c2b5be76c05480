/*
 * Keeps ticked channels in order of ticking, at most kMax; a new one beyond that pushes out the
 * oldest.
 */
#include "pages/playback/tickedchannels.h"

bool CTickedChannels::Tick(int device, int channel, Key* dropped)
{
    const Key key(device, channel);
    if (m_keys.contains(key))
        return false;
    bool full = false;
    if (m_keys.size() >= kMax) {
        full = true;
        if (dropped)
            *dropped = m_keys.first();
        m_keys.removeFirst();
    }
    m_keys.append(key);
    return full;
}

void CTickedChannels::RemoveDevice(int device, int from)
{
    // Runs backwards so a removal shifts only entries already checked.
    for (int i = m_keys.size() - 1; i >= 0; --i)
        if (m_keys.at(i).first == device && m_keys.at(i).second >= from)
            m_keys.removeAt(i);
}
