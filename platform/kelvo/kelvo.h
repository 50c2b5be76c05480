#pragma once

#include "kelvochannel.h"
#include "kelvoevents.h"
#include "kelvoindex.h"
#include "kelvooplog.h"
#include "kelvoplan.h"
#include "writerate.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class CKelvoServer;

// The backup program: records the planned channels while recording is on (from the start with
// "TimeRecord", or after a start command): in regular periods all the time, in motion and alarm
// periods while the channel's motion or its device's alarm input is on (and for backup.xml's
// Linkpackettime minutes after). Each channel goes into files of a bounded length in the backup
// record folder, each indexed for the client's local search as it closes. The disk keeps its
// minimum free space, with the client's rule: room is made once less than the minimum and what our
// running recordings write until the next look (measured from their files) is free, the oldest
// recordings first when overwriting is on (past the operator's read-only files and files recorded
// or open in the client's player); otherwise recording stops until there is room again. On a disk
// shared with the client the oldest recording there goes first, ours or the client's manual one,
// as the client's cleanup takes ours; each keeps its own margin, so neither removes fresh files
// while the disk holds what it needs.
class CKelvo : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Bytes free on the disk of a folder; -1 when it cannot be measured.
    using FreeSpace = std::function<qint64(const QString& folder)>;

    static constexpr int kDefaultFileMinutes = 10;
    static constexpr int kMaxFileMinutes = 120;
    static constexpr qint64 kGigabyte = 1024LL * 1024 * 1024;
    // How often the disk is looked at: room is made this long ahead of the minimum, for what the
    // running recordings write meanwhile.
    static constexpr int kLookMs = 1000;
    // Files removed for space in one look at the disk.
    static constexpr int kRemovedPerLook = 10;
    // Rows of the index read at a time: the client's rows of other disks are passed in bulk.
    static constexpr int kRowsPerPage = 100;

    // userName: whose operation log gets the program's lines for the operator.
    CKelvo(const QString& dataFolder, bool timeRecord, const QString& userName = QString(), QObject* parent = nullptr);
    ~CKelvo() override;

    // Reads the plan, indexes what a crash left, opens the SDK and listens; false with the reason
    // when it cannot serve.
    bool Begin(QString* error);
    // The reply to one command of the local connection.
    QByteArray Handle(int command);
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetFreeSpace(FreeSpace freeSpace) { m_freeSpace = std::move(freeSpace); }
    // The margin kept above the minimum; negative (the default): what the disk loses in kLookMs
    // while recordings run (CWriteRate::MarginBytes).
    void SetMarginBytes(qint64 bytes) { m_marginBytes = bytes; }
    // Where the running recordings' writes are measured (its clock is the tests').
    CWriteRate& Writes() { return m_writes; }
    // The margin of the last look at the disk.
    qint64 LastMarginBytes() const { return m_lastMargin; }
    // Refused index rows kept at most (CKelvoIndex::kMaxKept by default).
    void SetIndexKeptLimit(int rows) { m_index.SetKeptLimit(rows); }
    bool IsRecording() const { return m_recording; }
    QString RecordFolder() const { return m_recordFolder; }
    qint64 FileSeconds() const { return m_fileSeconds; }
    qint64 MinimumFreeBytes() const { return m_minimumFree; }
    // True while recording waits for free space.
    bool IsDiskFull() const { return m_diskFull; }
    // True while recording waits for the record folder's disk (CFolderMark).
    bool IsDiskAway() const { return m_diskAway; }
    // The record length the file-length setting (minutes) asks for.
    static qint64 FileSecondsFor(const QString& setting);

public slots:
    // One look at the plan, the events and the disk: starts, stops and packs files.
    void Tick();
    // Stops every channel (files closed and indexed) and leaves the event loop.
    void Finish();

private:
    static void OnDeviceMessage(int loginId, int kind, void* data, int length, void* user);
    static void OnDisconnect(int loginId, int, int, void* user);
    void DeviceMessage(int loginId, int kind, const QByteArray& states);
    void DeviceGone(int loginId);
    void ReadSettings();
    // Reads the plan documents and names what they leave unrecorded.
    void LoadPlan();
    void Tell(const QString& text);
    bool MakeRecordFolder(QString* error);
    int WantedType(const CKelvoPlan::Channel& channel, const QDateTime& now) const;
    bool KeepDiskFree();
    // Whether the record folder holds its mark (left there on the first recording); said once
    // when it goes away and when it is back.
    bool RecordDiskHere();
    // Why the record folder refused, for the operation log.
    static QString RefusalText(const QString& folder, const CFolderMark::Verdict& verdict);
    // Removes an indexed recording and its row to make room: one of ours, or a client's manual
    // recording on this disk. False when the row stays: another program's file, one that cannot be
    // removed, or one kept (read-only, open in a player or being recorded, added to kept).
    bool RemoveForRoom(const CKelvoIndex::Recording& recording, qint64 free, qint64 margin, QStringList* kept);
    // A finished file's row, spanning what it plays (see CRecordTimes): asked, the second its
    // name carries; closedMs, when it was closed. One of no picture that plays is only named.
    void Index(const CKelvoChannel& channel, const QString& path, qint64 asked, int type, qint64 closedMs);
    // The row of a file that holds pictures, start to end (seconds). awayBytes: what a file not at
    // its path holds (see CKelvoIndex::Row); negative for one at its path.
    void Enter(const CKelvoChannel& channel, const QString& path, int type, qint64 start, qint64 end,
               qint64 awayBytes = -1);
    // The index refused a row (kept for later): the operator's log says so once until it takes
    // rows again.
    void IndexRefused(const QString& error);
    // Kept rows tried again, at most once a minute, and the operator told when all are in.
    void RetryIndex(qint64 now);
    // At the end: kept rows tried a last time; what is still out is said (the next start's
    // recovery indexes those files).
    void LastIndexTry();
    // Rows the index dropped (more than it keeps were refused): said once when drops begin, each
    // file in the program log, and all of them once the index takes rows again or at the end.
    void Dropped(const QStringList& files);
    void SayDropped();
    // The row of a file just closed (how: see CKelvoChannel::Stop), from what it plays when it is
    // at its path, from its recording times (start to now) when its disk went away or another
    // file is at its path; true when it got one (or it waits for the index).
    bool Closed(const CKelvoChannel& channel, CKelvoChannel::EClosed closed, const QString& path, qint64 start,
                int type);
    void StopChannel(CKelvoChannel& channel);
    // A channel whose file could not be written on: stopped, told, its file indexed up to where
    // its pictures end.
    void StopFailedChannel(CKelvoChannel& channel, const QString& why);
    void StopAll();
    int Login(const CKelvoPlan::Device& device);

    QString m_dataFolder;
    QString m_recordFolder;
    qint64 m_fileSeconds = kDefaultFileMinutes * 60;
    bool m_overwrite = false;
    qint64 m_minimumFree = kGigabyte;
    bool m_diskFull = false;
    bool m_diskAway = false;
    bool m_diskRefused = false; // away because its mark cannot be read or left, or it is read-only
    QString m_awayMark;         // the mark the record disk was known by when it went
    QSet<QString> m_keptSaid;   // files the cleanup passed in its last look, named in the program log
    bool m_writeFailed = false; // told; a file finished whole since clears it
    bool m_indexRefused = false;
    QStringList m_droppedFiles; // of the current refusal, not indexed
    qint64 m_indexRetryAt = 0;
    bool m_recording = false;
    bool m_sdkOpen = false;
    CKelvoPlan m_plan;
    CKelvoIndex m_index;
    CKelvoEvents m_events;
    CKelvoOpLog m_opLog;
    CKelvoServer* m_server = nullptr;
    QTimer m_timer;
    Clock m_clock;
    FreeSpace m_freeSpace;
    qint64 m_marginBytes = -1;
    qint64 m_lastMargin = 0;
    CWriteRate m_writes; // before the channels, which count in it
    std::map<std::pair<int, int>, std::unique_ptr<CKelvoChannel>> m_channels;
    QHash<int, int> m_logins;          // device id -> login id
    QHash<int, qint64> m_loginRetryAt; // device id -> earliest next try (ms since epoch)
};
