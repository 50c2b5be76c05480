#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>

// Per-channel state of one alarm type of one device. It holds the channels up to the highest one
// the device has raised, in one allocation, and none before the first is raised: a device's state
// grows with the channels it uses, not with the most a report can carry. Channels beyond it read
// as never raised.
//
// It also keeps the channels the expiry pass has to look at (raised, or motion whose end is held,
// and whose end was not reported yet) as a bit set, so the pass visits those only.
class ALARM_CHANNEL_BLOCK
{
public:
    // The most channels a report carries.
    static constexpr int kChannels = 256;
    static constexpr int kWordBits = 64;

    ALARM_CHANNEL_BLOCK() = default;
    ALARM_CHANNEL_BLOCK(ALARM_CHANNEL_BLOCK&&) noexcept = default;
    ALARM_CHANNEL_BLOCK& operator=(ALARM_CHANNEL_BLOCK&&) noexcept = default;

    int Size() const { return m_data ? int(m_data[0] & 0xffff) : 0; }
    // Makes room for the channels below count (at most kChannels), kept as they were; the new
    // ones read as never raised.
    void Grow(int count);
    // Heap bytes held.
    size_t Bytes() const;

    uint8_t State(int ch) const { return ch < Size() ? Bytes8()[ch] : 0; }
    qint64 StartTime(int ch) const { return ch < Size() ? Times()[ch] : 0; }
    bool EndReported(int ch) const { return ch < Size() && (Flags()[ch] & kReported); }
    bool EndHeld(int ch) const { return ch < Size() && (Flags()[ch] & kHeld); }
    // The setters take channels below Size() only.
    void SetState(int ch, uint8_t value);
    void SetStartTime(int ch, qint64 time) { Times()[ch] = time; }
    void SetEndReported(int ch, bool on) { SetFlag(ch, kReported, on); }
    void SetEndHeld(int ch, bool on) { SetFlag(ch, kHeld, on); }
    // For the expiry pass, a channel of the pending set: when raised longer than hold seconds,
    // its end is marked sent (reported, no longer held or pending) and true returned.
    bool EndIfDue(int ch, qint64 now, int hold);

    // Channels the expiry pass looks at: 64 to a word, word w for channels 64w..64w+63.
    int Words() const { return (Size() + kWordBits - 1) / kWordBits; }
    quint64 PendingWord(int w) const { return w < Words() ? Pending()[w] : 0; }
    bool AnyPending() const { return m_data && (m_data[0] >> 32) != 0; }

private:
    enum : uint8_t {
        kReported = 1,
        kHeld = 2
    };

    // Layout: a header word (channels in the low 16 bits, pending channels in the high 32), the
    // start times, a flag byte and a state byte per channel, then the pending bit set.
    static size_t WordsFor(int channels);
    qint64* Times() const { return reinterpret_cast<qint64*>(m_data.get() + 1); }
    uint8_t* Flags() const { return reinterpret_cast<uint8_t*>(m_data.get() + 1 + Size()); }
    uint8_t* Bytes8() const { return Flags() + Size(); }
    quint64* Pending() const { return m_data.get() + 1 + Size() + (2 * Size() + 7) / 8; }
    void SetFlag(int ch, uint8_t flag, bool on);
    // Recomputes the channel's pending bit and the count.
    void Update(int ch);

    std::unique_ptr<quint64[]> m_data;
};
