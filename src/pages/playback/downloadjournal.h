#pragma once

#include "pages/playback/downloadtask.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

// The download list's own record of the downloads it has not finished, kept in a small file of
// the data folder so that a close or a crash leaves them to be found again: what each one asks
// for and, once started, the file it writes. Only a part file named here is the list's own and
// goes on; any other file of the folder is never touched. Each change is applied to the file as
// it is on the disk (read, changed, replaced in one step), so two lists of one run (a page closed
// and opened again) never undo each other's changes, and a kill at any moment leaves the file
// before or after a change, never between.
class CDownloadJournal
{
public:
    struct Entry
    {
        QString key;
        DOWNLOAD_TASK task; // what it asks for, and fullPath once chosen
    };

    // path: the file (empty: nothing is kept).
    explicit CDownloadJournal(const QString& path = QString()) : m_path(path) {}
    QString Path() const { return m_path; }

    // The entries of the file. A file that cannot be read is copied aside ("<name>.bad") and
    // problem names both (the file is written anew from then on); when no copy can be made it is
    // left as it is and nothing is written to it this run. Entries that cannot be what the list
    // wrote (no device, an unknown kind, a path that is not a plain file name in a folder) are
    // left out.
    QVector<Entry> Read(QString* problem = nullptr);
    // Changes to come: an entry taken in (or replaced), an entry gone.
    void Put(const QString& key, const DOWNLOAD_TASK& task);
    void Remove(const QString& key);
    bool Pending() const { return !m_changes.isEmpty(); }
    // Applies the changes to come to the file as it is now; false (problem saying why) when it
    // could not be written. Changes not written stay to come, for the next flush.
    bool Flush(QString* problem = nullptr);
    // A key no other entry has.
    static QString NewKey();

private:
    // The file's entries; false when it exists and cannot be read (why says how; special: it is
    // no regular file of a size the list writes, and is never read whole).
    bool Load(QVector<Entry>* entries, QString* why, bool* special) const;
    // Copies a file that cannot be read aside (moves a special one); problem names both (or says
    // no copy was made).
    void KeepAside(const QString& why, bool special, QString* problem);

    QString m_path;
    // No copy of a damaged file could be made: it must not be written over.
    bool m_refused = false;
    QString m_refusal;
    // The damaged file was copied aside when read: the next write takes its place unasked.
    bool m_keptAside = false;
    QVector<QPair<QString, std::optional<DOWNLOAD_TASK>>> m_changes;
};
