#pragma once

#include <QtGlobal>

namespace tinyxml2 {
class XMLElement;
}

// The key under which a map keeps each of its elements. A device element is known by its device
// id, channel type (1 camera, 0 alarm input) and channel; a hot point by the map it leads to. The
// kind is a bit of its own, so a hot point never shares a key with an alarm input of a device
// whose id equals a map id, and the id keeps all its bits in 64 bits.
namespace EmapItemKey {

using Key = qint64;
constexpr int kChannels = 512; // channel indices stay below this
constexpr Key kNone = -1;

constexpr Key Device(qint64 id, int channelType, int channel)
{
    return (id << 11) | (channelType == 1 ? Key(1) << 9 : 0) | Key(channel);
}
constexpr Key HotPoint(qint64 mapId)
{
    return (mapId << 11) | (Key(1) << 10);
}
constexpr qint64 Id(Key key)
{
    return key >> 11;
}
constexpr bool IsHotPoint(Key key)
{
    return key >= 0 && (key & (Key(1) << 10)) != 0;
}
constexpr bool IsCamera(Key key)
{
    return key >= 0 && !IsHotPoint(key) && (key & (Key(1) << 9)) != 0;
}
constexpr int Channel(Key key)
{
    return int(key & (kChannels - 1));
}

// The key of a document element: "IDEV" by its id, channel type and channel, "IIMG" and a map
// record ("IMG") by the map id. False when the element has no usable id, or a channel outside
// 0..511.
bool FromElement(const tinyxml2::XMLElement* element, Key* key);

} // namespace EmapItemKey
