#pragma once

#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CDecodeService;
class CNetSdk;
class COrganizationData;
class CPlaybackSession;
class CSdkManager;

// Receives what playback and download sessions report. Called from SDK threads and from a
// session's progress thread.
class IPlaybackListener
{
public:
    virtual ~IPlaybackListener() = default;
    // event 3: position (thousandths, 10000 finished, or a time for time-range playback);
    // event 7: the download failed (stalled or broken off).
    virtual void OnSessionEvent(int event, CPlaybackSession* session, int value) = 0;
};

// One remote playback or download of one device channel: the SDK job, the playback window's
// decode channel, and a progress thread that reports positions and watches for stalls.
class CPlaybackSession
{
public:
    enum Kind {
        kPlayFile = InnerMsgCodec::kRemoteFile,
        kPlayTime = InnerMsgCodec::kRemoteTime,
        kDownloadFile = InnerMsgCodec::kDownloadFile,
        kDownloadTime = InnerMsgCodec::kDownloadTime
    };
    static constexpr int kFinished = 10000;
    static constexpr int kEventPosition = InnerMsgCodec::kEventProgress;
    static constexpr int kEventFailed = InnerMsgCodec::kEventFailed;

    struct Env
    {
        COrganizationData* store = nullptr;
        CSdkManager* sdks = nullptr;
        CDecodeService* decode = nullptr;
        // Seconds since 1970, injectable for tests.
        std::function<qint64()> now;
        // Opens a downloaded picture with the desktop's application (null: nothing is opened).
        std::function<void(const QString& path)> openPicture;
    };

    CPlaybackSession(IPlaybackListener* listener, Env env);
    ~CPlaybackSession();
    CPlaybackSession(const CPlaybackSession&) = delete;
    CPlaybackSession& operator=(const CPlaybackSession&) = delete;

    // The job handle; 0 failure; -1 the device is unknown.
    int StartByFile(bool download, const Series_Play_Info_t& record, bool byTime, int position);
    int StartByTime(bool download, const Time_Play_Info_t& request);
    bool SetFilePath(const QString& path);
    void SetOpenPicture(bool open) { m_openPicture = open; }
    bool SeekByFile(int position, const Series_Play_Info_t& record, bool restart);
    bool SeekByTime(int position, const Time_Play_Info_t& request, bool restart);
    // Pauses or resumes the job; asking for the state it is in already changes nothing. False
    // when the job is gone (never started, stopped, its stream lost) or the device refuses.
    bool SetPaused(bool pause);
    bool SetSpeed(int code, int value);
    bool Stop();
    // 0 nothing new, 1 stalled, 2 resumed.
    int PollStall();
    // The device SDK reported the job's stream lost: a download is then failed, never finished.
    void OnStreamLost();

    int Kind() const { return m_kind.load(); }
    int SessionId() const { return m_sessionId; }
    int JobHandle() const { return m_handle.load(); }
    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    bool IsDownload() const { return m_download.load(); }
    bool IsPaused() const { return m_paused.load(); }
    // Passes the progress loop has made (tests wait on it instead of on the clock).
    quint64 ProgressPasses() const { return m_progressPasses.load(); }
    int Total() const { return m_total.load(); }
    int Current() const { return m_current.load(); }
    QString FilePath() const { return m_filePath; }

    static void ProgressCallback(int handle, int total, int current, void* user);
    static int DataCallback(int handle, int dataType, void* data, int length, void* user);

private:
    void Reset();
    int Port() const;
    bool PrepareDecoder(int windowIndex, int windowId);
    void ReleaseDecoder(int windowIndex);
    void StartProgressThread();
    void StopProgressThread();
    void ProgressLoop();
    // Position to report; *failed: report the loss of a time playback instead (once).
    bool ComputePosition(qint64 now, int* position, bool* failed = nullptr);
    void Report(int event, int value);
    qint64 Now() const { return m_env.now(); }

    IPlaybackListener* const m_listener;
    Env m_env;

    std::atomic<int> m_kind{0};
    std::atomic<quint64> m_progressPasses{0};
    int m_sessionId = 0;
    std::atomic<int> m_handle{0};
    std::atomic<bool> m_download{false};
    int m_deviceId = 0;
    int m_channel = 0;
    std::atomic<int> m_window{-1};
    uint64_t m_portHolder = 0; // this session's claim on its window's decode port
    std::atomic<bool> m_paused{false};
    QString m_filePath;
    std::atomic<int> m_total{0};
    std::atomic<int> m_current{0};
    int m_sdkNumber = 2;
    CNetSdk* m_sdk = nullptr;
    bool m_byTime = false;
    qint64 m_lastPositionReport = 0;
    std::atomic<qint64> m_rangeStart{0};
    std::atomic<qint64> m_rangeEnd{0};
    std::atomic<qint64> m_lastData{0};
    bool m_openPicture = false;
    std::atomic<int> m_login{0};                // the device's login handle the job was opened on
    std::atomic<bool> m_failed{false};          // the job's stream was lost
    std::atomic<bool> m_outcomeReported{false}; // a download's finish or failure went out
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_dataCount{0};
    int m_polledCount = 0;
    bool m_pollStalled = false;

    std::thread m_progress;
    std::mutex m_progressMutex;
    std::condition_variable m_progressCond;
    bool m_progressStop = false;
};
