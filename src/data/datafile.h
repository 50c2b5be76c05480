#pragma once

#include <QString>
#include <QVector>

// File handling shared by the data documents: private permissions, atomic replacement and
// keeping unreadable files aside instead of losing them.
class CDataFile
{
public:
    // Writes data to path through a temporary file and a rename, mode 0600 (also over a file that
    // was readable to others). The data is on the disk before the rename: false on any failure,
    // a full disk included, with the system's reason in error (the old file is then unchanged).
    // Every file the program writes goes through here.
    static bool WritePrivate(const QString& path, const char* data, qint64 size, QString* error = nullptr);

    // Copies path to "<path>.bad" (or "<path>.bad.N" beside earlier copies of other contents);
    // returns the copy's path, empty when no copy could be made. Documents read at every start meet
    // the same damaged file again and again: a content kept aside already is not copied again, its
    // earlier copy is returned.
    static QString CopyAside(const QString& path);

    // Moves path (with the journal files SQLite keeps beside it) to the first free "<path>.bad" or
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
