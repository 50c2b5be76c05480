/*
 * Keeps one alarm type's per-channel times, flags, states and pending bits in a single array of
 * 64-bit words. Grow moves them to a larger array when a higher channel is needed. SetState and
 * SetFlag write one byte and let Update bring the pending bit and the header's count into step,
 * while EndIfDue does that inline for the expiry pass.
 */
#include "logic/alarmchannelblock.h"

#include <algorithm>
#include <cstring>

size_t ALARM_CHANNEL_BLOCK::WordsFor(int channels)
{
    // For 100 channels: 2 words of pending bits, 25 words for the 200 flag and state bytes, 100
    // start times and the header, 128 in all.
    const size_t bits = (size_t(channels) + kWordBits - 1) / kWordBits;
    const size_t bytes = (2 * size_t(channels) + sizeof(quint64) - 1) / sizeof(quint64);
    return 1 + bits + size_t(channels) + bytes;
}

size_t ALARM_CHANNEL_BLOCK::Bytes() const
{
    return m_data ? WordsFor(Size()) * sizeof(quint64) : 0;
}

void ALARM_CHANNEL_BLOCK::Grow(int count)
{
    count = std::min(count, kChannels);
    const int old = Size();
    if (count <= old)
        return;
    ALARM_CHANNEL_BLOCK grown;
    grown.m_data.reset(new quint64[WordsFor(count)]());
    grown.m_data[0] = quint64(count);
    if (m_data) {
        grown.m_data[0] |= m_data[0] & ~quint64(0xffff); // the pending count
        // Each part is copied separately because its offset depends on the channel count.
        std::memcpy(grown.Times(), Times(), size_t(old) * sizeof(qint64));
        std::memcpy(grown.Flags(), Flags(), size_t(old));
        std::memcpy(grown.Bytes8(), Bytes8(), size_t(old));
        std::memcpy(grown.Pending(), Pending(), size_t(Words()) * sizeof(quint64));
    }
    *this = std::move(grown);
}

void ALARM_CHANNEL_BLOCK::SetState(int ch, uint8_t value)
{
    Bytes8()[ch] = value;
    Update(ch);
}

void ALARM_CHANNEL_BLOCK::SetFlag(int ch, uint8_t flag, bool on)
{
    uint8_t& f = Flags()[ch];
    f = on ? uint8_t(f | flag) : uint8_t(f & ~flag);
    Update(ch);
}

// The channel's pending bit must be set: the count is lowered without a test and would wrap at
// zero.
bool ALARM_CHANNEL_BLOCK::EndIfDue(int ch, qint64 now, int hold)
{
    const int size = Size();
    quint64* data = m_data.get();
    if (now - reinterpret_cast<const qint64*>(data + 1)[ch] < hold)
        return false;
    uint8_t& f = reinterpret_cast<uint8_t*>(data + 1 + size)[ch];
    f = uint8_t((f | kReported) & ~kHeld);
    quint64* pending = data + 1 + size + (2 * size + 7) / 8;
    pending[ch / kWordBits] &= ~(quint64(1) << (ch % kWordBits));
    data[0] -= quint64(1) << 32;
    return true;
}

void ALARM_CHANNEL_BLOCK::Update(int ch)
{
    const uint8_t f = Flags()[ch];
    const bool pending = (Bytes8()[ch] != 0 || (f & kHeld)) && !(f & kReported);
    quint64& word = Pending()[ch / kWordBits];
    const quint64 bit = quint64(1) << (ch % kWordBits);
    if (pending == bool(word & bit))
        return;
    word ^= bit;
    if (pending)
        m_data[0] += quint64(1) << 32;
    else
        m_data[0] -= quint64(1) << 32;
}
