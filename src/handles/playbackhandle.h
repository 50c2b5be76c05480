#pragma once

#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"
#include "core/recordingwrites.h"

#include "recordreader.h"

#include <QObject>
#include <QPoint>
#include <QRgb>
#include <QTimeZone>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class CAppContext;
class CHandleWindow;
class COrganizationData;
class CPlaySessionMap;
class CPlaybackPlayer;
class CPlayWndInfo;
class CRecordDiskLook;
class QTimer;

// Builds every playback and download request (402 to 407) and controls the nine playback
// windows: remote playback by file and by time (with partner windows and a synchronous mode),
// local files through the window's decode channel, pause, seek, speed, sound, volume, snapshots,
// clips and zoom. Calls come on the GUI thread; the end of a local file is reported on the
// player's thread and handled on the handle's own thread.
class CPlaybackHandle : public QObject
{
    Q_OBJECT

public:
    static CPlaybackHandle* GetInstance();
    static void DestroyInstance();

    CPlaybackHandle(CHandleWindow* window, CPlaybackPlayer* player, CPlaySessionMap* sessions = nullptr,
                    COrganizationData* store = nullptr, CAppContext* context = nullptr);
    ~CPlaybackHandle() override;

    static constexpr int kWindows = 9;
    static constexpr int kPortBase = 75;
    static constexpr int kNormalSpeed = 1024;
    // Steps of the speed ladder each way from the normal speed (each one doubles or halves it).
    static constexpr int kSpeedSteps = 3;
    static constexpr int kVolumeStep = 6553;
    static constexpr int kSecondsPerDay = 86400;
    static constexpr int kTimeBarBytes = 345600;

    // Record-type colours of the time bar: [H] [A] [D] [R] [M] [I].
    static const std::array<QRgb, 6>& RecordColors();
    // Index of the record type tag "[X]" in a record's name; -1 when there is none.
    static int RecordTypeIndex(const char* name);
    // Colours one 32-bit value per second of the day for every record of the list (local time in
    // zone). A record that reaches past midnight colours to the day's last second.
    static void BuildTimeBar(quint32* bar, const QVector<VG_Record_File_Info>& entries, const QTimeZone& zone);
    // Direction and level of request 407 for a new speed; false for a speed off the ladder.
    static bool SpeedStep(int speed, int* direction, int* level);
    // Volume of the channel (0..65535) as the 0..10 level SetVolume sets.
    static int VolumeLevel(int volume);

    void SetTimeZone(const QTimeZone& zone) { m_zone = zone; }
    void SetClock(std::function<qint64()> clock) { m_now = std::move(clock); }

    void QueryRecords(int queryId, bool flag);
    bool PlayRemoteFile(Series_Play_Info_t* s);
    bool PlayNextFile(int session, bool stop, int fileIndex, int nextSession, bool keep);
    bool DownloadLocalFile(Series_Play_Info_t* s, const QString& path);
    bool StopSessionByHandle(int session);
    // follower: the window plays as one of the windows started together (a list, a late start,
    // a stream that comes back) and keeps its place among them; otherwise it leaves them.
    bool PlayRemoteByTime(Time_Play_Info_t* r, bool follower);
    int PlayRemoteByTimeList(QVector<Time_Play_Info_t>& list);
    bool DownloadByTime(Time_Play_Info_t* r, const QString& path);
    bool StopRemoteByTime(int session, int nextSession, bool keep);
    bool StopDownloadByTime(int session);
    // Pauses or resumes a download session (kind 2 file, 3 time range); the module toggles it.
    bool PauseDownload(int session, int kind, bool pause);
    bool SeekRemote(int window, int value);
    bool SeekAllByTime(const Time_Play_Info_t& r);
    bool PauseResume(int window);
    bool SetSound(int window, bool on);
    bool SetVolume(int window, int level);
    int GetVolume(int window);
    // The operator's stop: the window also leaves the windows started together.
    void StopWindow(int window);
    void StopAll();
    // The file is looked at, opened and played on the window's own open thread (a folder that does
    // not answer holds that window's open only; the window says so after kSlowOpenMs), answered
    // here; a window stopped or given another file meanwhile drops the answer. False when there
    // is no entry to play (the window says why).
    bool PlayLocalFile(Series_Play_Info_t s);
    static constexpr int kSlowOpenMs = 2000;
    // Opens and closes of local files asked and not answered yet.
    int OpensPending() const { return m_opensPending; }
    // The handle went while an open or close of a local file still ran with the player: the player
    // must then be kept alive (it is called once that file's folder answers).
    static bool PlayerLeftInUse();
    bool PlayFaster(int window);
    bool PlaySlower(int window);
    // What a snapshot or a clip's start or stop came to.
    enum ECapture {
        kCaptured = 0,    // the picture is written, the clip started or closed
        kCaptureNoFolder, // the folder of its file cannot be made
        kCaptureRefused,  // the player wrote nothing, or the window moved on meanwhile
    };
    using CaptureAnswer = std::function<void(int result)>;
    // The folder of path is made and the picture or the clip's file written off the window's
    // thread, in the order asked (a folder that stops answering holds only these); answer comes on
    // this handle's thread. False, with no answer, when the window plays nothing.
    bool CapturePicture(int window, const QString& path, int type, CaptureAnswer answer);
    bool SetClipRecord(int window, const QString& path, int format, bool start, CaptureAnswer answer);
    // Snapshots and clip starts or stops asked and not answered yet.
    int CapturesPending() const;
    void DrawZoomRect(int window, int x1, int y1, int x2, int y2);
    void SetZoomRegion(int window, QPoint p1, QPoint p2);
    void OnReply(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void OnNotify(const Inner_Msg_t& msg);

    int ByTimeSessions() const { return m_byTimeSessions; }
    // Synchronous playback: two or more of the windows started together by time play now. A
    // window that was stopped, lost its stream or plays something else does not count.
    bool SynchronousMode() const;
    bool StartedTogether(int window) const { return window >= 0 && window < kWindows && (m_together >> window) & 1u; }
    // A window of the list that starts late (it waited for its channel) joins the others.
    void JoinTogether(int window);

private:
    CPlayWndInfo* Record(int window) const;
    int Post(Inner_Msg_t& msg);
    int Post(const InnerMsgCodec::PlaybackRequest& request);
    bool ChangeSpeed(int window, bool faster);
    int DecodingWindow(const CPlayWndInfo* w) const;
    bool HasRight(int device, int channel, int right) const;
    void ResetWithPartner(CPlayWndInfo* w);
    // Ends what the window plays, without touching its place among the windows started together.
    void EndWindow(int window);
    void LeaveTogether(int window);
    void OnOpenReply(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void OnCloseReply(const Inner_Msg_t& request);
    void OnFileEnd(int port);
    // Stops a window's local file and resets its buttons (and its partner's).
    void StopLocalWindow(int window);
    // What a window that could not play the file says: why, by the player's fault, or, when the
    // player refused the file at once, what its path shows (never a read of the file).
    static QString UnplayableText(ERecordFault fault);
    // Off the window's thread: whether the file is there and can be read (its first bytes), so a
    // refusal says why; None when it can.
    static ERecordFault LookAtFile(const QString& path);
    // The player reads a file on its own thread: a window says "opening" until its first picture
    // is out, or why the file cannot be played. Called by a timer while a window opens.
    void WatchOpens();
    void PlayNextSessionOf(int nextSession, bool keep);
    struct SOpenLane;
    struct SOpened
    {
        quint64 token = 0;
        quint64 holder = 0; // 0: nothing is open for it
        ERecordFault fault = ERecordFault::None;
    };
    // step runs on the window's open thread with the player (not at all once this handle went),
    // then answer here.
    // token 0: a close, always made; otherwise an open, made only while the window still waits
    // for it, the file looked at first (off any lock).
    void OpenLaneRun(int window, const QString& path, quint64 token, std::function<quint64(CPlaybackPlayer*)> step,
                     std::function<void(const SOpened&)> answer);
    void Opened(int window, const Series_Play_Info_t& s, const QString& path, const SOpened& opened);
    void ReleaseLocal(int window, quint64 holder);
    // The player's end of the file opened by token, on this thread.
    void FileEnded(int window, quint64 token, int port);
    // step runs with the player off the window's thread, then answer here with its result; step
    // gets no player once this handle went.
    void CaptureLook(std::function<int(CPlaybackPlayer*)> step, CaptureAnswer answer);

    std::atomic<int> m_byTimeSessions{0};
    quint32 m_together = 0; // a bit per window started together by time
    CHandleWindow* m_window;
    CPlaybackPlayer* m_player;
    CPlaySessionMap* m_sessions;
    COrganizationData* m_store; // null: the process-wide store, looked up when used
    COrganizationData* Store() const;
    CAppContext* m_context;
    QTimeZone m_zone;
    std::function<qint64()> m_now;
    bool m_clipRecording[kWindows] = {};
    // What a clip writes counts in the free-space margin.
    CRecordingWrites::Entry m_clipWrites[kWindows];
    quint64 m_portHolder[kWindows] = {}; // the local player's claim on a window's port
    // A local file still read by the player: 1 its first picture not out yet (the window says it is
    // opening, whether or not the index is read), 2 playing while the rest is read (a refusal may
    // still come).
    int m_opening[kWindows] = {};
    QTimer* m_openWatch = nullptr;
    quint64 m_lastOpen = 0;
    quint64 m_openAsked[kWindows] = {};   // the open a window waits for (0: none)
    qint64 m_openAskedAt[kWindows] = {};  // ms of the steady clock
    bool m_openSlow[kWindows] = {};       // the window says its folder does not answer
    quint64 m_playingOpen[kWindows] = {}; // the open whose file the window plays
    QString m_localPath[kWindows];        // the file a window plays
    int m_opensPending = 0;
    std::shared_ptr<SOpenLane> m_lanes[kWindows];
    struct SPlayerGate;
    std::shared_ptr<SPlayerGate> m_gate; // the player as the capture looks reach it
    std::unique_ptr<CRecordDiskLook> m_captureLook;
    // The folder the capture steps' lane is named by: that of the newest picture or clip asked
    // while none was pending, so the steps of one port keep their order.
    QString m_captureFolder;
    // The lane of the next capture step; path: the file it writes, empty for none.
    QString CaptureLane(const QString& path);
};
