#pragma once

#include <QString>

#include <functional>

class CSettingsEdit;

// What every file the program writes shares with the data folder: mode 0600 (folders 0700), also
// for files that libraries create by themselves (lock files, journals, temporary files), settings
// saves that a lock left behind by a killed run never holds up, and replacements whose folder entry
// is on the disk before they are reported done.
class CPrivateFile
{
public:
    // New files of this process are 0600 and new folders 0700 (the process umask); once at start.
    static void RestrictNewFiles();

    // Writes the edit's changes over its settings file as the file is now. They go into a copy
    // beside the file, which is read back from the disk and then takes the file's place in one
    // step; a file that is a symbolic link keeps the link and its target is replaced. True only when
    // the file holds the changes; otherwise the file is as it was and edit.Status() says why
    // (AccessError: could not be written, FormatError: the file there is no settings file). Either
    // way the edit's changes are dropped, so nothing refused reaches the file later. A file the
    // operator made read-only (IsReadOnly) is never replaced: AccessError, edit.ReadOnly() says so,
    // and the program log notes it (see RefusedReadOnly). Saves of one file run one at a time (a save
    // held by its folder holds no save of another file); a stale "<file>.lock" is taken over first. A data folder's Config.ini is written with every
    // entry of CConfigEntries (missing ones and empty folders as the program uses them); a byte-order
    // mark at its start is dropped; a link that leads to no file (a loop) is refused, never replaced.
    static bool CommitSettings(CSettingsEdit& edit);

    // Whether the operator made the file read-only: the file (a symbolic link's target) lacks the
    // write bit that applies to this process's user (the owner's when it owns the file, and for
    // root, who may write anything: the owner's intent), or the system would refuse the write. A
    // file that is not there is not read-only.
    static bool IsReadOnly(const QString& path);

    // IsReadOnly, noted in the program log the first time a writer meets the file so: not again,
    // however often writers try (a splitter's width kept on every drag), until a save of it succeeds.
    static bool RefusedReadOnly(const QString& path);

    // Replaces path with data through a temporary file and a rename, mode 0600. The data is on the
    // disk before the rename: a write the disk refuses (full, file too large) returns false with
    // the system's reason in error, and the old file stays as it was. beforeReplace runs once the
    // data is on the disk, just before the rename: false from it leaves the old file too.
    static bool Write(const QString& path, const char* data, qint64 size, QString* error = nullptr,
                      const std::function<bool()>& beforeReplace = {});

    // Copies a file to a new path (an existing target is left alone: false). The copy is created
    // 0600, whatever the source's mode; a copy that did not reach the disk in full is removed.
    static bool Copy(const QString& source, const QString& target, QString* error = nullptr);

    // Removes a lock file that no running writer holds: its process is gone, it holds no readable
    // owner (a run killed while creating it), or it carries this process's id from before this
    // run began. A lock of a running writer stays. True when the path is free afterwards.
    static bool TakeOverStaleLock(const QString& lockPath);

    // Puts the entries of the folder holding path (a file made, replaced, renamed or removed there)
    // on the disk: a power cut after a save was reported done cannot bring the old file back. The
    // writers above do it themselves; whoever renames or removes a file directly calls this.
    static bool SyncFolderOf(const QString& path, QString* error = nullptr);

    // The file a write to path replaces: a symbolic link's target (the link stays a link).
    static QString Target(const QString& path);
    // Puts a file that was written in place (appended to) on the disk; false with the reason.
    static bool Sync(const QString& path, QString* error = nullptr);

    // Removes what settings saves killed midway left beside path: their copies in the making.
    static void RemoveSettingsLeftovers(const QString& path);

    // Test seams. Told each folder once its entries are on the disk (null: nobody is told).
    using FolderSynced = std::function<void(const QString& folder)>;
    static void SetFolderSynced(FolderSynced told);
    // Takes the place of rename(2) in the settings save (null: the system's).
    using RenameStep = std::function<bool(const QString& from, const QString& to)>;
    static void SetRenameStep(RenameStep step);
};
