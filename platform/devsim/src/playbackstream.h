#pragma once
// Playback or download of recordings on a stream connection: the pictures of CRecordPlayout,
// paced at the play speed (downloads at a fixed multiple of real time), progress reports
// (kRecordProgress) while it runs, and at the end the end mark, then progress current -1. A
// playback stays open after its end (a seek plays on); a download ends its stream.
#include "loopcache.h"
#include "recordplayout.h"
#include "simstream.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

class CStreamHost;

class CPlaybackStream : public CSimStream
{
    Q_OBJECT
public:
    struct SParams
    {
        int channel = 0;
        int streamType = 1; // 1 main, 2 sub
        bool download = false;
        QVector<SRecordEntry> records;
        qint64 from = 0, to = 0; // seconds, inclusive
        int downloadSpeed = 8;
        int pictureBytes = 0; // pictures padded to at least this size (a camera's bitrate)
    };
    CPlaybackStream(CStreamHost* hub, CDeviceConnection* owner, const SParams& params);

    // Total of the progress reports (nominal record bytes, scaled to fit an int32).
    int32_t Total() const { return int32_t(NominalBytes(m_p.to + 1) >> m_shift); }
    // Operations of kRecordControl; false when refused.
    bool Control(int op, int a, int b);
    QString Describe() const override;

protected:
    void OnAttached() override;

private:
    qint64 NominalBytes(qint64 second) const;
    void Tick();
    void Progress(int32_t current);
    void Reanchor();

    CStreamHost* m_hub;
    SParams m_p;
    int m_shift = 0;
    std::unique_ptr<CRecordPlayout> m_playout;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_anchorMs = 0; // wall clock of the last start, seek, resume or speed change
    qint64 m_sentMs = 0;   // play time sent since then
    double m_speed = 1.0;
    bool m_paused = false;
    bool m_finished = false;
    qint64 m_lastProgressMs = -1000000;
    qint64 m_frames = 0;
    int32_t m_lastProgress = 0; // the current of the last progress sent
    qint64 m_pendingSeek = -1;
};
