#pragma once

#include <QString>

// Removes a recording of the backup program to make room, unless a player has it open. The
// client's player keeps a shared lock (flock LOCK_SH) on a file while it plays it; the file is
// removed only under the exclusive lock, taken without waiting, so a player that opens it at that
// moment either holds it first (the file stays) or finds it gone.
class CKelvoRemoval
{
public:
    enum class Result {
        Removed,
        Gone,   // no file there
        Played, // open in a player: it stays
        Failed  // the system refused (why says so): it stays
    };

    static Result RemoveUnlessPlayed(const QString& path, QString* why = nullptr);
};
