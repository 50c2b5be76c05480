#pragma once
// The pictures of a stretch of recordings: the channel's encoded test loop, restamped to the
// records' own times (so a player shows the record time) and continuing over the gaps between
// records. Every start, seek and jump over a gap begins at a key picture.
#include "frameheader.h"
#include "recordindex.h"

#include <QVector>
#include <memory>
#include <vector>

class CRecordPlayout
{
public:
    using Loop = std::shared_ptr<const std::vector<SMediaFrame>>;

    // records: the records to play, ascending; they are cut to [from, to] (seconds, inclusive).
    // pictureBytes: a picture smaller than this gets a filler unit up to it (0: as encoded).
    CRecordPlayout(Loop loop, int fps, const QVector<SRecordEntry>& records, qint64 from, qint64 to,
                   int pictureBytes = 0);

    bool AtEnd() const { return m_seg >= m_segs.size(); }
    // Record time (ms since 1970) of the next picture; the end of the range when done.
    qint64 PositionMs() const;
    // The next picture, restamped; advances. Only when !AtEnd().
    SMediaFrame Next();
    // The end mark after the last picture.
    SMediaFrame EndMark() const;
    // Goes to the picture at (or the key picture just before) t; a time in a gap goes to the next
    // record. False when t lies outside the range.
    bool Seek(qint64 seconds);
    qint64 From() const { return m_from; }
    qint64 To() const { return m_to; }
    int FrameMs() const { return 1000 / m_fps; }

private:
    // Frame n of segment seg, moved back to a key picture.
    void Place(int seg, qint64 n);
    qint64 TimeOf(qint64 n) const;
    void PadPicture(SMediaFrame& f) const;

    Loop m_loop;
    int m_fps;
    int m_pictureBytes = 0;
    std::vector<int> m_keys; // loop indexes of key pictures
    QVector<SRecordEntry> m_segs;
    qint64 m_from, m_to;
    int m_seg = 0;
    qint64 m_n = 0; // picture number inside the current segment
    uint32_t m_seq = 0;
    int64_t m_lastTs = 0;
    EMediaCodec m_codec = EMediaCodec::H264;
    uint16_t m_w = 0, m_h = 0;
};
