#pragma once

#include "core/streamretry.h"
#include "data/deviceinfo.h"
#include "handles/recorddisklook.h"
#include "pages/playback/downloadfolderwatch.h"
#include "pages/playback/downloadjournal.h"
#include "pages/playback/downloadlooks.h"
#include "pages/playback/downloadtask.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimeZone>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The tasks of the download list and their queue, without widgets: one download at a time,
// started in list order by Tick(); tasks of offline devices, or of channels a playback window is
// playing from the device, wait their turn; progress, end, failure, pause and resume. A pause
// holds the download at the device and a resume goes on from there; a download that breaks off
// (the device dropped, the stream stalled) is tried again once its device is back, up to
// kMaxRetries times, asking only for what its part file lacks; then it fails and keeps what it
// wrote. A part file that holds all that was asked is whole, end mark or not. With a record file
// (Restore), the tasks not finished outlive the program: a close or a crash leaves them to the
// next start, stopped, each going on from its part file.
class CDownloadQueue : public QObject
{
    Q_OBJECT

public:
    struct DeviceFacts
    {
        QString name;
        QString address;
        int sdkNumber = 0;
        bool loggedIn = false;
        // The login handle: a new one means the sessions of the old login are gone.
        int login = 0;
        // Why it is not logged in (ONLINE_STATE_*): offline, or a login that fails and how.
        int onlineState = 0;
        // Logged out on purpose (Log out, Restart): it stays so until someone logs it in.
        bool loggedOut = false;
        // The name, or the address when the name is empty.
        QString Text() const { return name.isEmpty() ? address : name; }
        static DeviceFacts Of(const DEVICE_INFO& dev);
    };
    struct Services
    {
        std::function<bool(int deviceId, DeviceFacts* out)> device;
        std::function<bool(int deviceId, int channel)> backupRight;
        std::function<bool(int deviceId, int channel)> playing;
        std::function<bool(Series_Play_Info_t* info, const QString& path)> downloadFile;
        std::function<bool(Time_Play_Info_t* request, const QString& path)> downloadByTime;
        std::function<void(int session)> stopFile;
        std::function<void(int session)> stopByTime;
        // Pauses or resumes a running download at the device (kind 2 or 3).
        std::function<void(int session, int kind, bool pause)> pause;
        // Milliseconds of a steady clock (default: the system's).
        std::function<qint64()> nowMs;
        std::function<QString()> folder;
        // Bytes free on the disk of a folder (default: the system's answer; -1 unknown).
        std::function<qint64(const QString& folder)> freeBytes;
        std::function<int()> recordSetting;
        // Joins what a try brought to its part file, off the window's thread (default:
        // CLocalRecordFiles::AppendRest).
        std::function<bool(const QString& part, const QString& rest, QString* why, qint64* added)> appendRest;
        QTimeZone zone = QTimeZone::systemTimeZone();
        // Called on the looks' thread before each look at the download folder (tests hold it).
        std::function<void()> beforeLook;
        // Before a download writes into the folder: whether its disk is there, the folder known by
        // its mark as a record folder is (default: CStorageIndex::ClaimFolder, run as the record
        // folders' looks are). False with why empty: its disk is away (an empty mount point,
        // another disk in its place); with why: the operator's words why its mark cannot be read
        // or left. Runs off the window's thread.
        std::function<bool(const QString& folder, QString* why)> claimFolder;
    };
    enum Refusal {
        kAccepted = 0,
        kNoDevice,
        kNoEntries,
        kNoRight,
        kListed // a download of the same record not finished is in the list: its id is returned
    };
    enum Wait {
        kWaitNone = -1,
        kWaitOffline = 0,
        kWaitPlaying = 1,
        kWaitRetry = 2, // broken off; tried again after a pause
        kWaitTurn = 3,  // another download runs
        kWaitLoggedOut = 4,
        kWaitRecord = 5,   // its record cannot be written: it starts only once it can
        kWaitDiskAway = 6, // the download folder's disk is away: it starts or goes on once it is back
        kWaitFolder = 7,   // its start is looked at in a download folder that does not answer yet
        kWaitAsk = 8       // a whole file of its record is in the folder: the operator is asked
    };
    // The lost-stream rule a time playback follows too.
    static constexpr int kMaxRetries = CStreamRetry::kMaxTries;
    // The pause before try n (1, 2, ...): 5 s more each time, at most 30 s.
    static int RetryDelayMs(int retries) { return CStreamRetry::DelayMs(retries); }
    // A running download that brings no progress this long counts as broken off, whatever the
    // module answers about its session (a paused one is not running, hence never silent).
    static constexpr int kSilenceMs = 60000;
    // How much of the asked time a whole download's pictures may lack: the task's times are whole
    // seconds (a device may leave the last one out), and a file's length ends at its last
    // picture's time or is counted in whole pictures (two at 4 per second).
    static constexpr qint64 kWholeSlackMs = 1000 + 2 * 250;
    // The most the close waits for a join of a part file under way (a download folder that does
    // not answer holds the join, not the close).
    static constexpr int kCloseWaitMs = 2000;
    // A start whose look at the folder takes longer than this says so in its row.
    static constexpr int kFolderNoticeMs = 5000;

    explicit CDownloadQueue(QObject* parent = nullptr) : QObject(parent) {}
    // Waits up to kCloseWaitMs for a join of a part file under way (one still held then is left
    // to end by itself, said in the log); writes the record's changes to come.
    ~CDownloadQueue() override;
    void SetServices(Services s) { m_services = std::move(s); }
    const Services& GetServices() const { return m_services; }

    // Takes the task over at once, without touching the folder: its id (counting up from 1), or 0
    // with the reason when it can never start (its device is gone, it has no entries, or the user
    // may not back up the channel). Unless again is true, the folder is asked off this thread,
    // once for all the tasks added in one go, whether a whole file of the record is there; such
    // tasks wait (kWaitAsk) and sig_downloadedAgain asks about them; none starts before the folder
    // answered. A task downloaded again gets a name of its own: a whole file is never written over.
    // A record whose download is in the list and not finished is not added twice: that task's id
    // comes back (kListed), and it is the one to resume, going on from its part file into the one
    // name.
    int AddTask(const DOWNLOAD_TASK& task, Refusal* why = nullptr, bool again = false);
    // The operator's answer for tasks sig_downloadedAgain named: again, they start on their turn
    // into names of their own; else they are removed. Tasks no longer asked about are let be.
    void AnswerDownloaded(const QList<int>& ids, bool again);
    // True while the task waits for that answer.
    bool Asking(int id) const { return m_asking.contains(id); }
    // Keeps the tasks not finished in the record file at path (empty: nowhere), and takes back
    // those it holds from before: listed again in their order, paused and marked cut, each with
    // its part file measured. Records of devices that are gone, or of downloads whose whole file
    // took its name, are dropped. A record file that cannot be read is kept aside and the problem
    // says so. The download folder is looked at off this thread: sig_restored gives the tasks
    // taken back once it answered.
    void Restore(const QString& path);
    // Writes the record's changes to come now (they are written once the current event is done);
    // false when they could not be: they stay to come, written again on each tick until they are.
    bool FlushJournal();
    // Why the record of unfinished downloads cannot be written now (the words the operator reads);
    // empty while it can.
    QString RecordProblem() const { return m_recordProblem; }
    const DOWNLOAD_TASK* FindTask(int id) const;
    // The file a finished download plays, looked at off this thread and handed to answer on it:
    // its file, or the same name with ".h265" when that holds nothing.
    void PlayedFile(const QString& path, std::function<void(const QString&)> answer);
    const QList<int>& Exporting() const { return m_exporting; }
    const QList<int>& Exported() const { return m_exported; }
    int RunningTask() const { return m_running; }

    // One queue step: starts the first startable queued task when nothing runs.
    void Tick();
    // Progress of a download session in tenths of a percent; 10000 ends it.
    void ReportProgress(int session, int pose, qint64 total);
    // Status of a download session; 4 (failed, with the reason) tries it again later, or marks
    // it failed when its tries are spent.
    void SetDownloadStatus(int session, int status, const QString& reason = QString());
    // The module's answer to a pause or resume of a session: 0 it holds the session, anything
    // else the session is gone (a held one is then made anew on its turn).
    void ReportPauseAnswer(int session, int result);
    // Pausing holds a running download at the device; resuming lets it go on from there when its
    // turn comes (or start again, made anew, when the device dropped it meanwhile). A failed task
    // resumed gets a fresh set of tries.
    void SetTaskPaused(int id, bool paused);
    // Discards a task (a running or held one is stopped first; what it wrote stays). With forget
    // false (the page or the program closes, not the operator's delete) its record stays: the next
    // start lists it again and it goes on from its part file.
    void RemoveTask(int id, bool forget = true);
    // True while the task's download is open at the device (running or held by a pause).
    bool IsOpen(int id) const;
    // True while the task works or starts by itself: waiting its turn (or a retry), running, or
    // held at the device by a pause. A paused task the device let go, a failed or finished one
    // does nothing until the operator acts.
    bool Runs(int id) const;
    // The tasks of a device that work or start by themselves (see Runs), in list order: what a
    // log out or restart of the device breaks off.
    QList<int> RunningTasksOf(int deviceId) const;
    // The tasks of a device that its delete stops for good (see EndDeviceTasks), in list order:
    // every one not finished, paused and failed ones too, since none can be resumed afterwards.
    QList<int> TasksEndedByDelete(int deviceId) const;
    // The device was deleted: its tasks that are not finished stop for good (sessions closed,
    // no retry to come); what they wrote stays under its part name. Tick does the same for a
    // task whose device is no longer known.
    void EndDeviceTasks(int deviceId);
    // Why nothing can be written into the folder now: it cannot be made, files cannot be created
    // in it (the system's words), or its disk is full. Empty when a download can go there.
    // Touches the folder: called on the looks' thread. freeBytes: as Services::freeBytes.
    static QString FolderProblem(const QString& folder, const std::function<qint64(const QString&)>& freeBytes);
    // Below this many free bytes a download does not start, and a break is put down to the disk.
    static constexpr qint64 kMinFreeBytes = 4 * 1024 * 1024;
    // The download running on a device channel (its id, 0 when none).
    int RunningOn(int deviceId, int channel) const;
    // Downloads that only hold the channel (paused, or resumed and waiting their turn) let it go
    // for a playback of it, as they do for another download of it; each starts again on its turn.
    void LetChannelGo(int deviceId, int channel);
    // What the row says about the task when it is not simply running: why it waits, a retry to
    // come, a pause, a failure; empty when there is nothing to say.
    QString StatusText(int id) const;
    // True when no look at the download folder, and no join of a try's rest, is under way or
    // still to be answered.
    bool Settled() const { return m_looksOut == 0 && m_joining == 0 && !m_checkQueued; }

signals:
    // A download began writing its file from the start (a resume is a sig_changed).
    void sig_started(int id);
    void sig_waiting(int id, int reason);
    void sig_progress(int id, int pose, qint64 total);
    void sig_finished(int id);
    void sig_failed(int id);
    // The task's status text changed without a start, progress or end (a pause, a lost session).
    void sig_changed(int id);
    // The record of unfinished downloads cannot be written (problem says so and why), or can be
    // again (problem empty). Said once per change.
    void sig_recordProblem(const QString& problem);
    // The tasks Restore took back, in list order; written: those with a part file (or the rest of
    // a try) that a start goes on from; problem: why the record could not be read (empty: it was).
    void sig_restored(const QList<int>& ids, const QList<int>& written, const QString& problem);
    // Tasks just added whose record's whole file is in the folder (files, in the same order): they
    // wait for AnswerDownloaded.
    void sig_downloadedAgain(const QList<int>& ids, const QStringList& files);

private:
    // What a start's look saw in the folder: why nothing can be written there, the free name the
    // download takes (for one without a name yet), the second a new try goes on from.
    struct StartSeen
    {
        QString problem;
        QString path;
        int restFrom = 0;
    };
    // Why a queued task does not start now (kWaitNone: it may); free: no other download runs.
    int StartWait(const DOWNLOAD_TASK& task, const DeviceFacts& dev, qint64 now, bool free) const;
    // Claims the folder for the task's start (its disk is there, known by its mark), then looks at
    // the folder; the answer (Started) starts it.
    void BeginStart(int id, DOWNLOAD_TASK& task);
    void FolderClaimed(int id, quint64 round, const QString& folder, bool here, const QString& why);
    void LookForStart(int id, DOWNLOAD_TASK& task, const QString& folder);
    // Asks the folder, off this thread, about every task added since the last ask (CheckAdded),
    // once the current event is done.
    void ScheduleCheck();
    void CheckAdded();
    void AddedChecked(const QList<int>& asked, const QList<int>& there, const QStringList& files);
    void Started(int id, quint64 round, const QString& pathAsked, const StartSeen& seen);
    // False when it cannot start; waits then says it waits for its record, not a failure.
    bool Start(int id, DOWNLOAD_TASK& task, const DeviceFacts& dev, const StartSeen& seen, bool* waits);
    void StopSession(DOWNLOAD_TASK& task);
    void Fail(int id, DOWNLOAD_TASK& task);
    // The running download broke off: closed, and, once its part file and folder were looked
    // at, whole, or tried again later while tries are left.
    void BreakOff(int id, DOWNLOAD_TASK& task, const QString& reason);
    // rest: the try's rest file is there to join.
    void BreakJudged(int id, quint64 round, const QString& reason, bool rest, bool holdsAll, const QString& problem);
    // The running download stops through no fault of its own (a log out, its disk away): closed,
    // and back in the queue without a try spent.
    void Requeue(int id, DOWNLOAD_TASK& task);
    // The session a task holds (paused, or resumed and waiting its turn) is gone: closed; the
    // task starts anew on its turn.
    void DropHold(int id, DOWNLOAD_TASK& task);
    // Drops the holds whose device dropped or logged in anew; breaks off a running download that
    // fell silent.
    void CheckSessions(qint64 now);
    void SetWait(int id, DOWNLOAD_TASK& task, int wait);
    // Stops a task for good because its device was deleted.
    void EndForDeletedDevice(int id, DOWNLOAD_TASK& task);
    // True when a delete of its device would still change the task (EndForDeletedDevice).
    static bool DeleteEnds(const DOWNLOAD_TASK& task);
    // The folder's disk, as the watch last saw it: a download whose folder went onto another
    // device without its part file (an empty mount point in place of its disk) stops, and waits
    // until its disk is back; one whose part file is there notes the device the disk has now.
    void CheckDisk();
    // The reading shows the task's disk away: no folder, or one on another device without its
    // part file.
    static bool Away(const CDownloadFolderWatch::Reading& seen, const DOWNLOAD_TASK& task);
    // A path a record names is one the list wrote: in the download folder, a name of the form it
    // gives, and no link or special file under its names.
    static bool OwnPath(const QString& folder, const QString& path);
    // What Restore's look saw of a record's files.
    struct RestoreSeen
    {
        bool own = true; // OwnPath
        bool partOrRest = false;
        bool whole = false;     // nothing written, and the whole file took its name
        bool written = false;   // a part file with bytes in it, or a rest
        DOWNLOAD_TASK measured; // the task with its part file measured
    };
    void Restored(quint64 round, const QVector<CDownloadJournal::Entry>& entries, const QVector<RestoreSeen>& seen,
                  const QString& problem);
    // The stopped rows' part files measured off this thread: a row whose file changed since it
    // was last read says so, unless the list changed its files after the look was asked.
    void MeasureStopped();
    // Runs look off this thread; its answer (a call) comes back on this one.
    void LookOff(std::function<std::function<void()>()> look);
    // The name the task's file gets once whole: the folder and the record's name.
    QString FinalPath(const DOWNLOAD_TASK& task, const DeviceFacts& dev) const;
    // The names other tasks of the list hold (not finished).
    QStringList Claimed(int id) const;
    // The first of path, "path (2)", ... that no file, part file or claimed name takes; empty
    // when none is left. Touches the folder.
    static QString FreePath(const QString& path, const QStringList& claimed);
    // The whole file takes its final name (a free one should that be taken meanwhile): the name
    // it has then, or empty when it cannot. Touches the folder.
    static QString MakeWhole(const QString& fullPath, const QStringList& claimed);
    // The download is whole: its session closed, the file under its name (off this thread;
    // Named then ends the task).
    void Complete(int id, DOWNLOAD_TASK& task);
    void Named(int id, const QString& whole);
    // The part file's pictures reach the end asked (a picture download never says so).
    static bool HoldsAll(const DOWNLOAD_TASK& task);
    // A task whose end came without a session to stop (the device's end mark lost after its
    // last picture) is whole.
    void CompleteHeld(int id, DOWNLOAD_TASK& task);
    // The end mark came and the rest of the try (if any) joined: whole, or short and tried again
    // (judged once the part file was looked at).
    void EndOfTry(int id, DOWNLOAD_TASK& task);
    void EndJudged(int id, quint64 round, bool isShort, qint64 reachedMs);
    // A try that went on from the part file may have left its rest in a file of its own (the
    // join finds out).
    static bool HasRest(const DOWNLOAD_TASK& task) { return task.restMaybe && !task.fullPath.isEmpty(); }
    // The rest joins the part file on a thread of its own (an AVI or MP4 part file is written
    // anew) and its file goes; OnJoined then goes on with the task on the queue's thread.
    void BeginJoin(int id, DOWNLOAD_TASK& task);
    // The part file as the join left it: it holds all that was asked; measured (see MeasurePart).
    void OnJoined(int id, bool holdsAll, const DOWNLOAD_TASK& measured);
    // How the running try was asked for: a try that goes on from a part file asks by time.
    static int SessionKind(const DOWNLOAD_TASK& task)
    {
        return task.restFrom > 0 ? int(DOWNLOAD_TASK::kByTime) : task.kind;
    }
    // The second a new try asks the device from: the part file's last key picture, or 0 (from
    // the start) when there is nothing to go on from.
    static int ResumeSecond(const DOWNLOAD_TASK& task);
    // After the device's end mark: a record's part file whose pictures end short of the record's
    // end (how far they reach is kept in the task). A time range, or a file whose length cannot
    // be read, is not called short.
    static bool EndsShort(DOWNLOAD_TASK& task);
    // A stopped task's part file: how far its pictures reach (kept in the task when it can be
    // read), read again whenever the file changed; a part file gone is measured as none. True
    // when the task changed.
    static bool MeasurePart(DOWNLOAD_TASK& task);
    // The running download lost its session: broken off as by a fault, or, when its device was
    // logged out on purpose, set to wait for a login without spending a try.
    void Interrupt(int id, DOWNLOAD_TASK& task, const QString& reason);
    qint64 NowMs() const;
    // Why a task waits for its device: offline, or its login fails and how; refused: the device
    // refused the login, which only the operator sends again.
    QString OfflineText(int deviceId, bool* refused) const;
    // What a task taken back at the start says: how far its part file got, and that a resume goes
    // on from there (or begins again when its part file is gone).
    QString CutText(const DOWNLOAD_TASK& task) const;
    // " Stopped at <s> of <s> s. What was written is kept as <part>." for a task whose part file
    // held bytes when it was last measured; empty otherwise.
    static QString WrittenText(const DOWNLOAD_TASK& task);
    // The unfinished task of the list that downloads the same record (its id, 0 when none).
    int Listed(const DOWNLOAD_TASK& task) const;
    // The task's record, taken in (or changed) or dropped, written once the current event is done.
    void Record(DOWNLOAD_TASK& task);
    void Forget(DOWNLOAD_TASK& task);
    void ScheduleFlush();

    Services m_services;
    QMap<int, DOWNLOAD_TASK> m_tasks;
    QList<int> m_exporting;
    QList<int> m_exported;
    int m_lastId = 0;
    int m_running = 0;
    // What a join's thread shares with the queue: a join the queue left at its end calls nobody.
    struct JoinState
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false; // under mutex
        bool left = false; // under mutex
    };
    // The task whose part file takes in the rest of a try now (0 none), and the thread doing it.
    int m_joining = 0;
    std::thread m_joinThread;
    std::shared_ptr<JoinState> m_join;
    QString m_joinPart; // the part file of that join, for the log
    CDownloadJournal m_journal;
    bool m_flushQueued = false;
    // Looks at the download folder off the window's thread (made at the first tick with a folder).
    std::unique_ptr<CDownloadFolderWatch> m_watch;
    // The looks at the download folder that answer on this thread, and how many are still to.
    CDownloadLooks m_looks{this};
    int m_looksOut = 0;
    // Counts the Restore calls: the answer of one that a later one replaced is dropped.
    quint64 m_restoreRound = 0;
    // The claims of the folder before starts, run as the record folders' looks are (made at the
    // first start).
    std::unique_ptr<CRecordDiskLook> m_claims;
    // The last claim found the folder's disk away: queued downloads wait for it, and each tick's
    // first start claims it again.
    bool m_folderAway = false;
    // Tasks added and not yet asked about (in order), those whose ask is not answered yet, whether
    // an ask is scheduled, and the tasks that wait for the operator.
    QList<int> m_toCheck;
    QSet<int> m_unchecked;
    bool m_checkQueued = false;
    QSet<int> m_asking;
    bool m_measuring = false;    // a MeasureStopped look is under way
    bool m_measureAgain = false; // and another is asked after it
    // The task whose start is looked at now (0 none), and since when (NowMs).
    int m_starting = 0;
    qint64 m_startingSince = 0;
    QString m_recordProblem;
};
