#pragma once

#include "core/filesinuse.h"
#include "core/recordingwrites.h"
#include "writtenfile.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CDecodeService;
class CNetSdk;
class COrganizationData;
class CSdkManager;

// The live stream of one device channel: one decode port and channel, one device-SDK play handle
// (real play, or playback by time during an instant replay), the windows that show it, and an
// optional local recording. Driven by the live-view module on its own thread; the SDK's data
// callbacks only count and feed the decoder. Replay reports go to the owner's hooks, which must
// not touch sessions (they post to the module's thread).
class CRealPlaySession
{
public:
    struct Hooks
    {
        // Replay position in thousandths and the decoder's play time (seconds since 1970).
        std::function<void(int deviceId, int channel, int position, qint64 playTime)> replayProgress;
        // The device reported the end of the replayed recording.
        std::function<void(int deviceId, int channel)> replayEnded;
        // Local date and time, injectable for tests.
        std::function<QDateTime()> now;
        // Whether a recording may be written into the record folder: its disk is there
        // (CStorageIndex::ClaimFolder). Null: it is.
        std::function<bool(const QString& folder)> folderHere;
    };

    CRealPlaySession(int deviceId, int channel, COrganizationData* store, CSdkManager* sdks, CDecodeService* decode,
                     Hooks hooks);
    ~CRealPlaySession();
    CRealPlaySession(const CRealPlaySession&) = delete;
    CRealPlaySession& operator=(const CRealPlaySession&) = delete;

    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    int PlayHandle() const { return m_playHandle.load(); }
    bool IsPlaying() const { return m_playHandle.load() != 0; }
    int StreamType() const { return m_streamType; }
    void SetStreamType(int type) { m_streamType = type; }
    int Port() const { return m_port.load(); }

    // 0, the device SDK's error value, or -10009 (no port, device, SDK or decoder).
    int Open(int windowId, int windowCode, int family);
    // Windows still attached when a named window was removed and others remain, else 0.
    int Close(int windowId, int value);
    int SwitchStream();
    void AddWindow(int windowId, int family);
    void SwapWindow(int removeId, int addId);
    int WindowCount() const;
    bool HasWindow(int windowId) const;

    // The playback handle, 0 on failure (the live stream is then restored).
    int StartInstantReplay(int windowId);
    // 1 when the device stopped the replay, else 0.
    int StopInstantReplay();
    bool PauseInstantReplay(bool pause);
    bool SeekInstantReplay(int position);
    bool IsReplaying() const { return m_replaying.load(); }
    int ReplayWindow() const { return m_savedWindow; }

    bool OpenSound(bool quiet);
    bool CloseSound();
    bool StartRecord(int format);
    // The last StartRecord wrote nothing because the record folder's disk is not there.
    bool RecordDiskAway() const { return m_recordDiskAway; }
    void StopRecord();
    bool IsRecording() const { return m_recording; }
    // The recording's file could not be written on (see CDecodeService::DataRecordFailed).
    bool RecordFailed() const;
    qint64 RecordStartTime() const { return m_recordStart; }
    qint64 RecordStopTime() const { return m_recordStop; }
    QString RecordFileName() const { return m_recordName; }
    QString RecordFolder() const { return m_recordFolder; }
    // At the last StopRecord another file was at the file's path (another disk in the record
    // disk's place holding an earlier copy of it): the file itself is whole on its own disk.
    bool RecordElsewhere() const { return m_recordElsewhere; }
    // What the last file closed holds wherever it is now, in bytes (-1 unknown).
    qint64 RecordBytes() const { return m_recordBytes; }
    int RecordFormat() const { return m_recordFormat; }

    bool Capture(const QString& path, int pictureType);
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    bool GetColor(int* brightness, int* contrast, int* saturation, int* hue);
    bool SetVolume(int level);
    bool GetVolume(int* level);
    void DrawRect(int windowId, int x1, int y1, int x2, int y2);
    void SetZoomRegion(int windowId, int x1, int y1, int x2, int y2, bool on);
    // The draw-back pair of an open (registry id); dropped when the stream is not open.
    void SetDrawBack(int windowId, int pairId);

    // 0 unchanged, 1 stalled, 2 resumed, 3 stalled before anything came since the open (the
    // stream is still connecting: a slow first key frame, an encoder that starts late).
    int CheckDataFlow();

    static int LiveDataCallback(int handle, int dataType, void* data, int length, void* user);
    static int ReplayDataCallback(int handle, int dataType, void* data, int length, void* user);
    static void ReplayPositionCallback(int handle, int value, int position, void* user);

private:
    void Reset();
    void ReleasePortAndStop();
    int FeedDecoder(void* data, int length, int dataType);
    void ReturnToLive();
    void StartProgressThread();
    void ProgressLoop();
    qint64 NowSecs() const;

    const int m_deviceId;
    const int m_channel;
    COrganizationData* m_store;
    CSdkManager* m_sdks;
    CDecodeService* m_decode;
    Hooks m_hooks;

    std::atomic<int> m_playHandle{0};
    int m_streamType = 0;
    std::atomic<int> m_port{-1};
    bool m_recording = false;
    bool m_recordDiskAway = false;
    qint64 m_recordStart = 0;
    qint64 m_recordStop = 0;
    QString m_recordName;
    QString m_recordFolder;
    CFilesInUse::Hold m_recordHold;
    CWrittenFile m_recordFile; // the file being recorded, as its writer made it
    bool m_recordElsewhere = false;
    qint64 m_recordBytes = -1;
    CRecordingWrites::Entry m_recordWrites; // what it writes counts in the free-space margin
    int m_recordFormat = 0;
    int m_sdkNumber = 0;
    int m_loginHandle = 0;
    CNetSdk* m_sdk = nullptr;

    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_justOpened{false};
    std::atomic<bool> m_nothingYet{false}; // no data since the last open
    std::atomic<int> m_dataCount{0};
    int m_lastCount = 0;

    std::atomic<bool> m_replaying{false};
    std::atomic<qint64> m_replayStart{0};
    std::atomic<qint64> m_replayEnd{0};
    int m_savedWindow = 0;
    int m_savedStream = 0;

    std::thread m_progress;
    std::mutex m_progressMutex;
    std::condition_variable m_progressCond;
    bool m_progressStop = false;
};
