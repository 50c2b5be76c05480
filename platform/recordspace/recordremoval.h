#pragma once

#include <QString>

// Removes a recording to make room, unless someone uses it. The client and the backup program
// share one rule on a shared disk: whoever uses a recording (its writer while it records, a player
// while it plays) keeps a shared lock (flock LOCK_SH, CRecordUseLock) on it; a cleanup removes a
// file only under the exclusive lock, taken without waiting. A user that opens the file at that
// moment either holds it first (the file stays) or finds it gone; two cleanups that pick the same
// file at once remove it once, the other finds it gone. What the start's mend kept of a recording
// (its name and ".kept", see CRecordMend) goes with it: removed with the recording, or once the
// recording is gone, so the space freed is both files'.
class CRecordRemoval
{
public:
    static constexpr const char* kKeptSuffix = ".kept";

    enum class Result {
        Removed,
        Gone,  // no file there
        InUse, // recorded or played now: it stays
        Failed // the system refused (why says so): it stays
    };

    static Result RemoveUnlessUsed(const QString& path, QString* why = nullptr);
};
