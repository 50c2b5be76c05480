#pragma once

#include "core/innermsgcodecs.h"
#include "logic/processbase.h"
#include "logic/streammessagehub.h"
#include "logic/ticker.h"

#include <QDateTime>
#include <QMutex>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class CDecodeService;
class COrganizationData;
class CRealPlaySession;
class CSdkManager;
struct VG_Record_File_Info;

// The live-view module (module 1): live windows opened, closed, swapped and switched between
// main and sub stream, local recording, snapshots, sound, colour, volume, drawing and zoom over
// the video, instant replay, and the closing of everything of a device. One session per device
// channel, keyed "device:channel". Every session operation runs on the module's thread: the
// monitors, the SDK's stream messages and the replay callbacks post to it.
class CRealPlayMdl : public CProcessBase, private CStreamMessageHub::IListener
{
public:
    // store, sdks and decode default to the process-wide objects.
    explicit CRealPlayMdl(CProcessBase* router, COrganizationData* store = nullptr, CSdkManager* sdks = nullptr,
                          CDecodeService* decode = nullptr);
    ~CRealPlayMdl() override;

    // Registers the module's factory with the router (module id 1).
    static void RegisterModule();

    // Test seams: monitor intervals (default 5000 ms each), the clock of file names and
    // rotation, and the free space (MiB) of the recording folder.
    void SetMonitorIntervals(int streamMs, int recordMs);
    void SetClock(std::function<QDateTime()> now);
    void SetFreeSpaceProbe(std::function<bool(const QString& path, quint32& freeMb)> probe);
    // Whether the record folder's disk is there (CStorageIndex::ClaimFolder by default).
    // The snapshots ask it for the picture folder too. Null: it is.
    void SetFolderCheck(std::function<bool(const QString& folder)> here)
    {
        m_folderHere = here ? FolderCheck([here](const QString& folder, QString*) { return here(folder); }) : nullptr;
    }
    bool IsRecordMonitorRunning() const { return m_recordMonitor.IsRunning(); }
    // How many stream checks have run (tests wait on it instead of on the clock).
    quint64 StreamChecks() const { return m_streamChecks.load(); }
    int SessionCount();

protected:
    int OnRequest(const Inner_Envelope_t& env) override;
    int OnNotify(const Inner_Envelope_t& env) override;

private:
    using SessionPtr = std::shared_ptr<CRealPlaySession>;

    void OnStreamMessage(int handle, int status) override;

    SessionPtr Find(int deviceId, int channel);
    SessionPtr FindOrCreate(int deviceId, int channel);
    void Remove(int deviceId, int channel);
    std::unique_ptr<CRealPlaySession> MakeSession(int deviceId, int channel);

    void OpenWindow(const Inner_Msg_t& m);
    int CloseWindow(const Inner_Envelope_t& env);
    int CloseChannel(const Inner_Envelope_t& env);
    // Takes every playing session of the device out of the table.
    std::vector<SessionPtr> TakePlayingSessions(int deviceId);
    int CloseDevice(const Inner_Envelope_t& env);
    void DeviceDisconnected(int deviceId);
    int SwapWindows(const Inner_Envelope_t& env);
    int StartRecord(const Inner_Envelope_t& env);
    int StopRecord(const Inner_Envelope_t& env);
    int ToggleStream(const Inner_Envelope_t& env);
    void Snapshot(const Inner_Msg_t& m);
    void SessionOp(const Inner_Msg_t& m);
    void ColorOp(const Inner_Msg_t& m);
    void StartReplay(const Inner_Envelope_t& env);
    void ReplayAnswer(const Inner_Msg_t& m);
    void EndReplay(int deviceId, int channel);
    void CheckStreams();
    // Recordings whose file could not be written on end, each with its notice.
    void EndFailedRecordings();
    void CheckRecordings();
    void HandleStreamMessages();

    // The session's picture now, named and dated by when; it goes into the picture folder in that
    // folder's lane (CFolderJobs) and its notice comes then: taken, refused with the operator's
    // words when the folder's disk is away or its mark refused (nothing is made there), or failed.
    void TakeSnapshot(const SessionPtr& s, int reason, int deviceId, int channel, int format, const QDateTime& when);
    static QString SnapshotRefusal(const QString& folder, const QString& why);
    // Moves the local picture to path and dates it by when; false when it could not be written.
    static bool PlacePicture(const QString& local, const QString& path, const QDateTime& when);
    static void NotifyIfAlive(CRealPlayMdl* module, const InnerMsgCodec::TipText& tip);
    // A snapshot's notice in the order the snapshots were asked.
    void SayInTurn(const InnerMsgCodec::TipText& tip);
    void Reply(const Inner_Envelope_t& env, int result);
    void Notify(Inner_Msg_t m);
    void NotifyRecordClosed(const CRealPlaySession& s, int reason);
    // After a file of a running recording closed: starts the next and tells of the closed one.
    void NextRecordFile(CRealPlaySession& s);
    void ResetLiveState(int deviceId, int channel);
    void PostSelf(int code, const Inner_Msg_t& payload = Inner_Msg_t());
    void StartRecordMonitor();

    COrganizationData* m_store;
    CSdkManager* m_sdks;
    CDecodeService* m_decode;

    std::map<QByteArray, SessionPtr> m_sessions;
    QMutex m_sessionMutex;

    CTicker m_streamMonitor;
    CTicker m_recordMonitor;
    int m_streamIntervalMs = 5000;
    std::atomic<quint64> m_streamChecks{0};
    int m_recordIntervalMs = 5000;
    bool m_belowMinimum = false; // the last look found less than the minimum free
    // Whether the space cleanup ended a run since the last look short of room with nothing left
    // that may go (seen: the runs it had ended then); true without a cleanup.
    std::function<bool(quint64* seen)> m_cleanupShort;
    quint64 m_cleanupRunsSeen = 0;

    QMutex m_queueMutex;
    std::deque<std::pair<int, int>> m_streamMessages; // {play handle, status}

    Inner_Envelope_t m_replayRequest;
    QMutex m_replayMutex;

    std::function<QDateTime()> m_now;
    std::function<bool(const QString&, quint32&)> m_freeSpace;
    // Whether new files may go into a folder (why: the operator's words when its mark refused).
    using FolderCheck = std::function<bool(const QString& folder, QString* why)>;
    FolderCheck m_folderHere;
};
