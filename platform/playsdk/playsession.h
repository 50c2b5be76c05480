#pragma once
// One stream or file open on a port: its decode thread, pacing, pictures, recording and state.
// The decode thread calls the client's callbacks without holding any lock of ours, so the client
// may call back into the library (even close and reopen the port) from inside a callback.
#include "frameparser.h"
#include "keptthreads.h"
#include "playsdk.h"
#include "recordreader.h"
#include "recordwriter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SPortSettings;

class CPlaySession : public std::enable_shared_from_this<CPlaySession>
{
public:
    using Clock = std::chrono::steady_clock;

    CPlaySession(int port, SPortSettings* settings, int mode, size_t bufferSize, PlayApiFrameCallback callback,
                 void* user);
    ~CPlaySession();

    // Before Start. Only the file's presence is checked here: the decode thread reads the index
    // (OpenState says how far it got) and shows the first pictures while it reads on.
    bool OpenFile(const std::string& path, std::string* error);
    void Start();
    // Stops the decode thread; when called on that thread (from a callback) the thread ends as soon
    // as the callback returns. No callback starts after this returns.
    void Shutdown();

    bool IsFile() const { return m_isFile; }
    // Files: PLAYAPI_OPEN_OPENING, _PLAYING (the index still being read) or _INDEXED, or a
    // PLAYAPI_OPEN_FAILED_ value; streams are PLAYAPI_OPEN_INDEXED.
    int OpenState() const;
    void SetMode(int mode);
    bool InputData(const uint8_t* data, size_t length, int type);
    bool StartPlay();
    bool StopPlay();
    bool Pause(bool pause);
    bool Faster();
    bool Slower();
    bool StepForward();
    bool StepBack();
    float Position() const;
    bool SetPosition(float position);
    bool PictureTime(int out[6]) const;
    int PictureCount() const { return int(m_delivered.load()); }
    int DroppedCount() const { return int(m_dropped.load()); }
    // Pictures that waited for their time on the picture clock.
    int HeldBackCount() const { return int(m_heldBack.load()); }
    int AudioSamples() const { return int(m_audioSamples.load()); }
    bool IsH265() const { return m_h265.load(); }
    // A video decoder is open (a stream opens one ahead of its first frame).
    bool DecoderOpen() const { return m_decoderOpen.load(); }
    // The video decoder came warm from a port closed before (see CDecoderPool).
    bool DecoderWarm() const { return m_decoderWarm.load(); }
    bool CatchPicture(const std::string& path, int type, std::string* error);
    bool StartRecord(const std::string& path, int type, std::string* error);
    bool StopRecord();
    // The recording's file could not be written; it was closed where it failed.
    bool RecordFailed() const;
    int BufferValue(int kind);
    bool ResetBuffer(int kind);
    bool Refresh();

private:
    void Run();
    // Decode thread: the file's first step (a raw file's index is begun, a container read whole).
    void BeginFile();
    // Decode thread, m_mutex held on entry and exit: reads more of a raw file's index for a while.
    void IndexSlice(std::unique_lock<std::mutex>& lock);
    void OpenFailedLocked();
    // Decode thread, without the lock: the test seam that holds a picture's read.
    void HoldRead();
    void SeekToPositionLocked(float position);
    bool TakeFrame(SMediaFrame& frame, std::unique_lock<std::mutex>& lock);
    void ProcessFrame(SMediaFrame& frame, uint64_t generation);
    void ProcessAudio(const SMediaFrame& frame);
    bool EnsureDecoder(EMediaCodec codec, int width, int height);
    void FreeDecoder();
    void ReceivePictures(uint64_t generation);
    void Drain(uint64_t generation);
    bool Deliver(AVFrame* picture, uint64_t generation);
    // The picture to show for a decoded one: a new reference to it, or an own copy where the colour
    // values or the pixel format ask for one. Null when it cannot be made.
    AVFrame* ShownPicture(const AVFrame* picture, int width, int height);
    // Hands the shown picture to the client in the form the port asks for.
    void HandOver(const AVFrame* shown, int64_t ts);
    bool WaitUntilDue(int64_t ts, uint64_t generation);
    Clock::time_point FollowSender(int64_t ts, Clock::time_point now, bool* due);
    double BacklogMs(int64_t ts) const;
    void FireFileEnd();
    void SeekTo(int64_t targetTs);
    void ClearQueueLocked();
    void Record(const SMediaFrame& original, const SMediaFrame& clear);
    bool Stopped() const;

    const int m_port;
    SPortSettings* const m_settings;
    const size_t m_bufferSize;
    const PlayApiFrameCallback m_callback;
    void* const m_user;
    bool m_isFile = false;

    mutable std::mutex m_mutex; // guards everything down to m_generation
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_playing = false;
    bool m_paused = false;
    int m_steps = 0;
    int m_speedExp = 0; // speed = 2^m_speedExp
    int m_mode;
    bool m_reanchor = true;
    bool m_dropToKey = false; // data was lost before the decode thread saw it
    bool m_refresh = false;
    CFrameParser m_parser;
    std::deque<SMediaFrame> m_queue;
    size_t m_queuedBytes = 0;
    // files
    std::string m_path;
    // Read by the decode thread; other threads touch the reader only once it is complete.
    CRecordReader m_reader;
    int m_openState = 0;          // a PLAYAPI_OPEN_ value
    float m_pendingPosition = -1; // a seek asked for before the index was whole
    std::atomic<bool> m_cancelOpen{false};
    size_t m_next = 0;
    bool m_seekPending = false;
    int64_t m_seekTs = 0;
    bool m_endReported = false;
    int64_t m_firstTs = 0, m_lastFileTs = 0;
    uint64_t m_generation = 0; // bumped on flush and seek: work of an older generation is dropped
    uint64_t m_seenGeneration = 0;

    // decode thread only
    CKeptThreads::CJob m_thread;
    AVCodecContext* m_decoder = nullptr;
    EMediaCodec m_decoderCodec = EMediaCodec::None;
    int m_decoderThreads = 0;
    bool m_decoderAhead = false; // opened before the first frame, with a guessed thread count
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    bool m_waitKey = true;
    bool m_haveSeq = false;
    uint32_t m_lastSeq = 0;
    int64_t m_skipUntilTs = INT64_MIN;
    Clock::time_point m_anchorWall;
    int64_t m_anchorTs = 0;
    // recorded streams: a picture clock that runs at the sender's pace (see FollowSender)
    double m_clockTs = 0;
    double m_clockSpeed = 1.0;
    std::vector<int16_t> m_pcm;

    // The picture on screen (a reference, usually to the decoder's own buffers; also what CatchPic
    // reads): replaced by the decode thread under m_pictureMutex, read elsewhere under it.
    mutable std::mutex m_pictureMutex;
    AVFrame* m_shown = nullptr;
    std::atomic<int64_t> m_shownTs{INT64_MIN};
    std::vector<uint8_t> m_contiguous; // decode thread: the callback's copy, when it wants one

    mutable std::mutex m_recordMutex;
    std::unique_ptr<CRecordWriter> m_recorder;
    int m_recordFormat = 0;

    std::atomic<int64_t> m_delivered{0};
    std::atomic<int64_t> m_dropped{0};
    std::atomic<int64_t> m_heldBack{0};
    std::atomic<int64_t> m_audioSamples{0};
    std::atomic<bool> m_h265{false};
    std::atomic<bool> m_decoderOpen{false};
    std::atomic<bool> m_decoderWarm{false};
};
