/*
 * Turns a short encoded loop into a long recording by counting pictures per segment and taking the
 * loop picture at that number modulo the loop size. Place sets the segment and picture number for
 * the constructor, Seek and Next, which moves to the following segment once the next picture would
 * fall past the current one's end. Sequence numbers run on across seeks and gaps.
 */
#include "recordplayout.h"

#include <algorithm>

CRecordPlayout::CRecordPlayout(Loop loop, int fps, const QVector<SRecordEntry>& records, qint64 from, qint64 to,
                               int pictureBytes)
    : m_loop(std::move(loop)), m_fps(qBound(1, fps, 60)), m_pictureBytes(qMax(0, pictureBytes)), m_from(from), m_to(to)
{
    // The first key picture also supplies the codec and size that the end mark carries.
    for (size_t i = 0; i < m_loop->size(); ++i) {
        const SFrameHeader& h = (*m_loop)[i].header;
        if (h.kind == EFrameKind::Key) {
            m_keys.push_back(int(i));
            if (m_w == 0) {
                m_codec = h.codec;
                m_w = h.width;
                m_h = h.height;
            }
        }
    }
    for (SRecordEntry e : records) {
        e.start = qMax(e.start, from);
        e.end = qMin(e.end, to);
        if (e.start <= e.end)
            m_segs.append(e);
    }
    if (m_keys.empty())
        m_segs.clear(); // nothing decodable to send
    Place(0, 0);
}

qint64 CRecordPlayout::TimeOf(qint64 n) const
{
    // Multiplying before dividing keeps rounding from adding up: at 30 fps picture 30 falls on
    // exactly 1000 ms, though 30 steps of 33 ms give 990.
    return m_segs[m_seg].start * 1000 + n * 1000 / m_fps;
}

void CRecordPlayout::Place(int seg, qint64 n)
{
    m_seg = seg;
    if (AtEnd())
        return;
    const qint64 size = qint64(m_loop->size());
    const int index = int(n % size);
    const auto it = std::upper_bound(m_keys.begin(), m_keys.end(), index);
    // With keys at 0 and 25, index 30 goes back 5 pictures. If no key lies at or before the index,
    // the last key of the previous round is used, hence the negative value.
    const int key = it == m_keys.begin() ? m_keys.back() - int(size) : *(it - 1);
    m_n = qMax<qint64>(0, n - (index - key));
}

qint64 CRecordPlayout::PositionMs() const
{
    if (AtEnd())
        return (m_to + 1) * 1000;
    return TimeOf(m_n);
}

SMediaFrame CRecordPlayout::Next()
{
    const SMediaFrame& src = (*m_loop)[size_t(m_n % qint64(m_loop->size()))];
    SMediaFrame f;
    f.header = src.header;
    f.payload = src.payload;
    f.header.timestampMs = TimeOf(m_n);
    f.header.seq = m_seq++;
    PadPicture(f);
    m_lastTs = f.header.timestampMs;
    ++m_n;
    if (TimeOf(m_n) >= (m_segs[m_seg].end + 1) * 1000)
        Place(m_seg + 1, 0);
    return f;
}

void CRecordPlayout::PadPicture(SMediaFrame& f) const
{
    // A filler unit (H.264 type 12, H.265 type 38) after the picture's own: decoders skip it.
    const bool h265 = f.header.codec == EMediaCodec::H265;
    const size_t overhead = h265 ? 7 : 6; // start code, unit header, the closing byte
    if (m_pictureBytes <= 0 || f.payload.size() + overhead > size_t(m_pictureBytes))
        return;
    std::vector<uint8_t>& p = f.payload;
    // An H.264 picture of 1000 bytes with a target of 1500 gets 494 fill bytes, as 1000 + 6 + 494
    // is 1500.
    const size_t fill = size_t(m_pictureBytes) - p.size() - overhead;
    p.insert(p.end(), {0, 0, 0, 1});
    if (h265)
        p.insert(p.end(), {uint8_t(38 << 1), 1});
    else
        p.push_back(12);
    p.insert(p.end(), fill, 0xFF);
    p.push_back(0x80);
    f.header.payloadLength = uint32_t(p.size());
}

SMediaFrame CRecordPlayout::EndMark() const
{
    SMediaFrame f;
    f.header.codec = m_codec;
    f.header.kind = EFrameKind::EndMark;
    f.header.width = m_w;
    f.header.height = m_h;
    f.header.seq = m_seq;
    f.header.timestampMs = m_lastTs + FrameMs();
    return f;
}

bool CRecordPlayout::Seek(qint64 seconds)
{
    if (seconds < m_from || seconds > m_to)
        return false;
    for (int i = 0; i < m_segs.size(); ++i) {
        // Segments that end before the wanted time are passed over, so a time in a gap lands on
        // the next start.
        if (m_segs[i].end < seconds)
            continue;
        if (m_segs[i].start >= seconds) {
            Place(i, 0);
        } else {
            m_seg = i;
            Place(i, (seconds - m_segs[i].start) * m_fps);
        }
        return true;
    }
    m_seg = int(m_segs.size()); // after the last record: only the end mark is left
    return true;
}
