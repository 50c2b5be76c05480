#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class COrganizationData;
struct VG_Record_File_Info;

// The local side of manual recording and picture capture: whether the record folder has room,
// the cleanup of old files, and the file index that recordings and pictures go into.
class CLocalRecordFiles
{
public:
    // Free space of the folder's drive in bytes, -1 when unreadable.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
    // The cleanup of old recordings, started without waiting.
    using CleanupStarter = std::function<void()>;
    // Waits at most ms for the cleanup; true when it has ended.
    using CleanupWaiter = std::function<bool(int ms)>;
    // The bytes kept free on the record folder's disk.
    using Minimum = std::function<qint64()>;
    // The margin above the minimum at which the cleanup starts (what the disk of folder loses
    // until the next look); it measures that disk, so it is asked off the window's thread.
    using Margin = std::function<qint64(const QString& folder)>;
    // Whether a recording may be written into folder: its disk is there (CStorageIndex::ClaimFolder);
    // why: the operator's words when its mark cannot be read or left, or it is read-only.
    using FolderCheck = std::function<bool(const QString& folder, QString* why)>;
    // Whether folder's disk is away: it lacks the mark it is known by (CStorageIndex::RecordDiskAway).
    using AwayCheck = std::function<bool(const QString& folder)>;
    // Where recordings and pictures are indexed, with the mark the row look gave (no folder is
    // touched: it runs on the window's thread).
    using IndexWriter = std::function<bool(const VG_Record_File_Info&, const QString& mark)>;
    // The mark a row of path keeps (CStorageIndex::RowMark): read by the look off the window's
    // thread, as it reads the folder.
    using RowLook = std::function<QString(const QString& path)>;
    // The store that knows device addresses; called when used, so it may change.
    using StoreLookup = std::function<COrganizationData*()>;

    explicit CLocalRecordFiles(StoreLookup store);

    void SetFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
    void SetCleanupStarter(CleanupStarter starter) { m_cleanup = std::move(starter); }
    void SetCleanupWaiter(CleanupWaiter waiter) { m_cleanupWait = std::move(waiter); }
    // A fixed margin instead of the running recordings' writes.
    void SetMinimumFree(Minimum minimum, qint64 margin);
    // Another measure of the margin (by default what the rule measures on the folder's disk).
    void SetMargin(Margin margin) { m_margin = std::move(margin); }
    // Free bytes on the disk of folder (-1 unreadable), and the minimum kept there.
    qint64 FreeBytes(const QString& folder) const { return m_freeSpace ? m_freeSpace(folder) : -1; }
    qint64 MinimumBytes() const { return m_minimum ? m_minimum() : 0; }
    void SetIndexWriter(IndexWriter writer) { m_index = std::move(writer); }
    // A writer that takes the row alone.
    void SetIndexWriter(std::function<bool(const VG_Record_File_Info&)> writer)
    {
        m_index = [writer = std::move(writer)](const VG_Record_File_Info& r, const QString&) { return writer(r); };
    }
    void SetRowLook(RowLook look) { m_rowLook = std::move(look); }
    // The look itself, for a look off the window's thread.
    RowLook RowLooker() const { return m_rowLook; }
    void SetFolderCheck(FolderCheck check) { m_folderCheck = std::move(check); }
    // The check itself, for a look off the window's thread (null: the folder is taken).
    FolderCheck FolderChecker() const { return m_folderCheck; }
    void SetAwayCheck(AwayCheck check) { m_awayCheck = std::move(check); }
    // The probe itself, for a look off the window's thread.
    FreeSpaceProbe FreeSpaceProber() const { return m_freeSpace; }

    static constexpr qint64 kSmallRecordBytes = 1024;
    // The longest path the recording index holds, in bytes of UTF-8 (MakeRecord refuses longer).
    static constexpr int kMaxPathBytes = 255;
    static constexpr int kDiskAway = -5;
    // How long a record click waits for the cleanup to make room.
    static constexpr int kCleanupWaitMs = 3000;

    // 0 when a recording may start in folder, -1 no folder, -2 too little room or unreadable,
    // kDiskAway its disk is not there (RefusalText says which, for the operator). Below the minimum plus the margin the cleanup
    // starts when old recordings may be overwritten (cover); below the minimum the recording waits
    // a moment for it and starts once it made room.
    int CheckSpace(const QString& folder, bool cover);
    // What a look at the record folder's disk found: whether it is there (why: the words when its
    // mark cannot be read or left), its free bytes (-1 unreadable) and whether the cleanup it
    // waited for ended.
    struct SSpaceLook
    {
        QString folder;
        bool cover = false;
        qint64 minimum = 0;
        qint64 margin = 0;
        bool here = true;
        QString why;
        qint64 free = -1;
        bool cleaned = true;
    };
    // The look of CheckSpace over copies of the seams, so that it may run off the window's thread
    // (it touches the folder's file system, measures the margin, and may wait for the cleanup); the
    // minimum is taken now.
    std::function<SSpaceLook()> SpaceLook(const QString& folder, bool cover) const;
    // CheckSpace's answer from what the look found (the refusal's words made here).
    int JudgeSpace(const SSpaceLook& look);
    // Whether folder's disk is there, so that a recording may be written into it.
    bool FolderHere(const QString& folder) const { return !m_folderCheck || m_folderCheck(folder, nullptr); }
    const QString& RefusalText() const { return m_refusal; }
    void StartCleanup();
    enum class EFinished {
        Done,       // indexed, or nothing to index
        NotIndexed, // holds data, but the index did not take it (it keeps its row for later)
        Unplayable  // holds data, but no picture of it plays: kept on disk, not indexed
    };
    // A recording the device side closed: indexed when it holds data, otherwise removed, but
    // only ever inside the manual record folder. asked and closed: the seconds its recording was
    // asked for and its file closed; its row spans what it plays (see RecordingTimes), and it is
    // not indexed when no picture of it plays.
    // A file that cannot be looked at because its folder's disk went away while it recorded (an
    // unmount that left it written into the detached disk) is indexed from what the recording
    // knows, asked to closed, so that it is listed once that disk is back.
    // A file whose path names another file at its close (elsewhere: another disk in its place
    // holds an earlier copy of it there) is indexed from what the recording knows too, and the
    // file at its path is neither read nor removed; heldBytes (negative: not known) is what the
    // recording's own file holds, the size of a row whose file is not at its path.
    // playsUntil (optional): the second its pictures end, when it holds any.
    EFinished RecordingFinished(int device, int channel, const QString& path, qint64 asked, qint64 closed,
                                const QString& recordFolder, qint64* playsUntil = nullptr, bool elsewhere = false,
                                qint64 heldBytes = -1);
    // What the look at a closed recording's file found: whether a row is entered and with which
    // times and bytes, or why not.
    struct SFinishLook
    {
        EFinished finished = EFinished::Done;
        bool enter = false;
        qint64 start = 0;
        qint64 end = 0;
        qint64 bytes = 0;
        qint64 playsUntil = 0;
        QString mark; // the row's (RowLook), when it is entered
    };
    // The file-system part of RecordingFinished over copies of the seams, so that it may run off
    // the window's thread (it reads the file and may remove it).
    std::function<SFinishLook()> FinishLook(const QString& path, qint64 asked, qint64 closed,
                                            const QString& recordFolder, bool elsewhere = false,
                                            qint64 heldBytes = -1) const;
    // RecordingFinished's row entered from what the look found (no file touched).
    EFinished EnterFinished(int device, int channel, const QString& path, const SFinishLook& look,
                            qint64* playsUntil = nullptr);
    // bytes: the picture file's size, read before (negative: no file there), and mark what RowLook
    // gave for it; no file is touched.
    bool IndexPicture(int device, int channel, int type, const QString& path, qint64 time, qint64 bytes,
                      const QString& mark);

    // The index's type of a picture taken for a snapshot reason.
    static int PictureType(int reason);
    // The index row of a local file (its size read from disk); false for a path the row cannot
    // hold whole or times it cannot hold (before 1970 or past 2038), never cut or wrapped; why
    // says which.
    // bytes: the file's size when known (negative: read from disk).
    static bool MakeRecord(int device, const QByteArray& address, const QString& path, bool picture, int type,
                           int channel, qint64 start, qint64 end, VG_Record_File_Info* out, QString* why = nullptr,
                           qint64 bytes = -1);

    // The index times of a recording file, the same whether it was just closed or found on disk
    // at a start: from its first picture (the first key frame, after the moment recording was
    // asked for) to where the length its readable pictures play ends, never past closedMs (its
    // close, or its last write; ms since 1970). asked: the second its recording was asked for,
    // which its name carries; the start where the file keeps no time of its first picture, or
    // one its device's clock cannot have right (see CRecordTimes). Read at a bounded cost; false,
    // with the reason, when no picture of it can be read or it is no regular file.
    static bool RecordingTimes(const QString& path, qint64 asked, qint64 closedMs, qint64* start, qint64* end,
                               QString* why);
    // How long a recording file plays, in ms from its first picture, read at a bounded cost; false,
    // with the reason, when no picture of it can be read (or it is of a format without time stamps).
    // estimated: its length was reckoned from its bytes (an AVI its writer never finished).
    static bool ReadLengthMs(const QString& path, qint64* lengthMs, QString* why, bool* estimated = nullptr);
    // A recording cut short goes on from its last key picture (ms since 1970, false when it has
    // none): AppendRest adds the pictures of rest from there on, each picture once (CRecordJoin).
    static bool ResumeMs(const QString& path, qint64* ms, QString* why);
    static bool AppendRest(const QString& path, const QString& rest, QString* why, qint64* added = nullptr);

private:
    // bytes: what the file holds (negative: read at the path); mark: the row's.
    bool IndexFile(int device, const QString& path, bool picture, int type, int channel, qint64 start, qint64 end,
                   qint64 bytes, const QString& mark);
    static bool Inside(const QString& folder, const QString& path);

    StoreLookup m_store;
    FreeSpaceProbe m_freeSpace;
    CleanupStarter m_cleanup;
    CleanupWaiter m_cleanupWait;
    Minimum m_minimum;
    Margin m_margin;
    QString m_refusal;
    IndexWriter m_index;
    RowLook m_rowLook;
    FolderCheck m_folderCheck;
    AwayCheck m_awayCheck;
};
