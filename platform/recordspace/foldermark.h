#pragma once

#include <QString>

// How a record folder is known, by the client and the backup program alike: by a small hidden
// file either leaves in it when it first writes there, holding an id of its own. The mark travels
// with the folder (a disk mounted elsewhere, a folder moved back), where a device number is
// taken by whatever is mounted next. The index keeps the id each folder had; a folder without
// that mark (an empty mount point, another disk in its place) is not there: nothing is recorded
// into it and none of its rows is judged gone.
class CFolderMark
{
public:
    static constexpr const char* kFileName = ".lumora-folder";

    enum class EState {
        Here,    // the folder holds the mark the index knows
        Away,    // it lacks that mark, or holds another one
        Unknown, // the index knows no mark for it yet
    };

    static QString PathIn(const QString& folder);
    // The mark or one being written: not a recording, never listed as a file left out.
    static bool IsMarkFile(const QString& path);
    // The id of folder's mark; empty when it has none or it cannot be read.
    static QString Read(const QString& folder);
    // Leaves a new mark in folder, written aside and renamed into place; its id, empty when the
    // folder refused it.
    static QString Write(const QString& folder);
    static EState Judge(const QString& known, const QString& found);
    // Before a first write into folder: the id it is known by from now on (known, or the mark
    // found there when none was known, or a new one left there), empty when its disk is away (the
    // mark known is not there) or no mark can be left there.
    static QString Claim(const QString& folder, const QString& known);
};
