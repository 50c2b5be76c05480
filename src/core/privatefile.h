#pragma once

#include <QString>

class QSettings;

// What every file the program writes shares with the data folder: mode 0600 (folders 0700), also
// for files that libraries create by themselves (lock files, journals, temporary files), and
// settings saves that a lock left behind by a killed run never holds up.
class CPrivateFile
{
public:
    // New files of this process are 0600 and new folders 0700 (the process umask); once at start.
    static void RestrictNewFiles();

    // Writes the settings to their file: a stale "<file>.lock" is taken over first, the file ends
    // 0600. Saves of this process run one at a time. False when the file could not be written in
    // full; the old file is then kept (Qt's own save puts a file cut short by a full disk in its
    // place and calls that success).
    static bool CommitSettings(QSettings& ini);

    // Replaces path with data through a temporary file and a rename, mode 0600. The data is on the
    // disk before the rename: a write the disk refuses (full, file too large) returns false with
    // the system's reason in error, and the old file stays as it was.
    static bool Write(const QString& path, const char* data, qint64 size, QString* error = nullptr);

    // Copies a file to a new path (an existing target is left alone: false). The copy is created
    // 0600, whatever the source's mode; a copy that did not reach the disk in full is removed.
    static bool Copy(const QString& source, const QString& target, QString* error = nullptr);

    // Removes a lock file that no running writer holds: its process is gone, it holds no readable
    // owner (a run killed while creating it), or it carries this process's id from before this
    // run began. A lock of a running writer stays. True when the path is free afterwards.
    static bool TakeOverStaleLock(const QString& lockPath);
};
