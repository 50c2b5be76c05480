#pragma once

#include "foldermark.h"

#include <QList>
#include <QString>
#include <QStringList>

// The backup program's rows in the client's recording index (StoryageInfo.db, table "TimeRecord",
// the layout the client creates): one row per finished file, found by the playback page's local
// search under its record type (3 regular, 2 motion, 1 alarm). The client's manual recordings
// ("ManualRecord") are read too: on a shared disk the oldest recording goes first, whichever
// program made it.
class CKelvoIndex
{
public:
    static constexpr int kTimeRecordType = 3;

    struct Row
    {
        int deviceId = 0;
        QString address;
        int channel = 0;
        qint64 start = 0;
        qint64 end = 0;
        QString path;
        int recordType = kTimeRecordType;
        // A file not at its path at its close (its disk went away, or another disk in its place
        // holds another file there): what it holds, in bytes; its row takes the mark its folder
        // is known by. Negative: the file is at its path and is read there.
        qint64 awayBytes = -1;
    };

    // Refused rows kept at most: beyond it a refused row is dropped (its file stays on disk and the
    // next start's scan enters it).
    static constexpr int kMaxKept = 1000;

    explicit CKelvoIndex(const QString& dataFolder);
    ~CKelvoIndex();
    CKelvoIndex(const CKelvoIndex&) = delete;
    CKelvoIndex& operator=(const CKelvoIndex&) = delete;

    // Adds the row of a finished file. A row the index refuses (disk full, database locked or
    // damaged) is kept and goes in, in its turn, with the next Insert or RetryKept: false, with
    // the reason, while this row is kept. With the kept limit reached it is dropped instead: not
    // kept, its path in TakeDropped().
    bool Insert(const Row& row, QString* error);
    // The files dropped since the last call, oldest first.
    QStringList TakeDropped();
    void SetKeptLimit(int rows) { m_keptLimit = qMax(1, rows); }
    // Tries the kept rows again, oldest first, up to the first that is refused; answers how many
    // are still kept.
    int RetryKept(QString* error);
    int KeptCount() const { return int(m_kept.size()); }
    // Whether a row names the file; false also when the index cannot be read (error set).
    bool Contains(const QString& path, QString* error);
    // The indexed files inside folder, oldest first, at most limit, after the skip oldest.
    QStringList OldestIn(const QString& folder, int limit, QString* error, int skip = 0);
    // A recording that may make room on a shared disk: ours, or one of the client's.
    struct Recording
    {
        QString path;
        qint64 start = 0;    // the second its first picture was recorded, as its row says
        bool client = false; // a manual recording of the client ("ManualRecord")
    };
    // Our indexed files inside folder and the client's manual recordings wherever they are,
    // together by the time they began (ours first at one second), at most limit, after the skip
    // oldest.
    QList<Recording> OldestWithClients(const QString& folder, int limit, QString* error, int skip = 0);
    bool Remove(const QString& path, QString* error);
    // The row of a client's manual recording.
    bool RemoveClients(const QString& path, QString* error);
    // Before recording into folder (CFolderMark::Decide, as the client decides): true when it holds
    // the mark known for it or files of the index's rows (the mark left there now), or it is a
    // folder the index knows nothing of; false when its disk is away (an empty mount point,
    // another disk in its place), when its mark cannot be read or left (verdict says why) or the
    // index cannot say (error set).
    bool ClaimFolder(const QString& folder, QString* error, CFolderMark::Verdict* verdict = nullptr);
    // The mark the folder claimed last is known by.
    QString ClaimedMark() const { return m_mark; }

private:
    bool Open(QString* error);
    // Ours inside folder, with the client's manual recordings when clients is set.
    QList<Recording> Oldest(const QString& folder, bool clients, int limit, QString* error, int skip);
    bool InsertRow(const Row& row, QString* error);
    // The mark folder is known by (RecordFolderMark, the client's table); empty when none.
    QString KnownMark(const QString& folder, QString* error);
    QStringList RowFilesIn(const QString& folder);
    // An earlier version of the client noted the folder's recordings on another disk than now.
    bool NotedElsewhere(const QString& folder);

    QString m_connection;
    QString m_path;
    QList<Row> m_kept; // refused rows, oldest first
    int m_keptLimit = kMaxKept;
    QStringList m_dropped;
    QString m_mark; // the mark the folder claimed last is known by
};
