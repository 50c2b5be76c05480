#pragma once

#include <QList>
#include <QPair>

// The channels ticked in the device panel, oldest first, as (device id, channel) keys rather
// than tree items, so an item that a refresh deletes cannot be reached through the list.
class CTickedChannels
{
public:
    using Key = QPair<int, int>;
    static constexpr int kMax = 9;

    bool Contains(int device, int channel) const { return m_keys.contains(Key(device, channel)); }
    // Appends the channel; when the list is full the oldest is dropped and returned through
    // dropped (true is returned then).
    bool Tick(int device, int channel, Key* dropped);
    void Untick(int device, int channel) { m_keys.removeAll(Key(device, channel)); }
    // Drops every channel of the device (from channel `from` on), the others keep their order.
    void RemoveDevice(int device, int from = 0);
    const QList<Key>& Keys() const { return m_keys; }
    int Size() const { return m_keys.size(); }
    bool IsEmpty() const { return m_keys.isEmpty(); }

private:
    QList<Key> m_keys;
};
