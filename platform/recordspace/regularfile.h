#pragma once

#include <QByteArray>
#include <QString>

// Reads a small file the programs keep for themselves (a folder's mark, a list of their own),
// whatever was put at its name: only a regular file is opened, without waiting on it, and no more
// than a bound is read. A pipe, a device or a link to one is never read from, so no start hangs on
// it or reads for ever.
class CRegularFile
{
public:
    enum class EResult {
        Read,       // out holds the whole file
        Missing,    // nothing at the name
        NotRegular, // a pipe, a device, a folder, a socket (or a link to one)
        TooLarge,   // more than most bytes: not one of ours
        Failed,     // it could not be opened or read (why says so)
    };

    static EResult Read(const QString& path, qint64 most, QByteArray* out, QString* why = nullptr);
};
