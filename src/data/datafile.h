#pragma once

#include <QString>
#include <QVector>

#include <functional>

// File handling shared by the data documents: private permissions, atomic replacement and
// keeping unreadable files aside instead of losing them.
class CDataFile
{
public:
    // Writes data to path through a temporary file and a rename, mode 0600 (also over a file that
    // was readable to others). The data is on the disk before the rename: false on any failure,
    // a full disk included, with the system's reason in error (the old file is then unchanged).
    // Every file the program writes goes through here. A symbolic link at path is never written
    // through: it is set aside (MoveAside, said in the log) and the file written in its place.
    // beforeReplace: as CPrivateFile::Write.
    static bool WritePrivate(const QString& path, const char* data, qint64 size, QString* error = nullptr,
                             const std::function<bool()>& beforeReplace = {});

    // Whether a write could replace path: the file (when there) is not read-only
    // (CPrivateFile::IsReadOnly) and its folder takes the temporary file; why says which fails.
    static bool CanReplace(const QString& path, QString* why);

    // CopyAside, and the copy read back: its path only when it holds exactly what path holds now
    // (content gets those bytes); empty, why saying what failed, when there is no such copy.
    // Nothing may be rewritten without it.
    static QString KeepCopy(const QString& path, QByteArray* content, QString* why);

    // Test seam: told the path of each copy CopyAside makes, once it is written (null: nobody).
    using CopyMade = std::function<void(const QString& copy)>;
    static void SetCopyMade(CopyMade told);

    // Copies path to "<path>.bad" (or "<path>.bad.N" beside earlier copies of other contents);
    // returns the copy's path, empty when no copy could be made. Documents read at every start meet
    // the same damaged file again and again: a content kept aside already is not copied again, its
    // earlier copy is returned.
    static QString CopyAside(const QString& path);

    // Moves path (with the journal files SQLite keeps beside it; a link itself, not what it points
    // to) to the first free "<path>.bad" or
    // "<path>.bad.N", so a new file can take its place; returns the new path, empty when it could
    // not be moved (the file is then where it was).
    static QString MoveAside(const QString& path);

    // True when the file can be read and parses as XML; otherwise why says what failed.
    static bool IsReadableXml(const QString& path, QString* why);

    // Every file CopyAside kept aside in this process since the last call, once per file, in the
    // order met; the start tells the operator about them in one notice.
    struct KeptAside
    {
        QString path;
        QString copy;
    };
    static QVector<KeptAside> TakeKeptAside();
};
