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
    // 0600. Saves of this process run one at a time. False when the file could not be written.
    static bool CommitSettings(QSettings& ini);

    // Copies a file to a new path (an existing target is left alone: false). The copy is 0600
    // before its first byte lands, whatever the source's mode; a copy cut short is removed.
    static bool Copy(const QString& source, const QString& target);

    // Removes a lock file that no running writer holds: its process is gone, it holds no readable
    // owner (a run killed while creating it), or it carries this process's id from before this
    // run began. A lock of a running writer stays. True when the path is free afterwards.
    static bool TakeOverStaleLock(const QString& lockPath);
};
