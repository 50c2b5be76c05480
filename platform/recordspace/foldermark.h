#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// How a record folder is known, by the client and the backup program alike: by a small hidden
// file either leaves in it when it first writes there, holding an id of its own, readable by every
// account (the accounts sharing a folder know it by the same). The mark decides where new
// recordings go, and whether the row of a file not there is of a file deleted (its folder holds the
// mark the row was entered with) or of a disk away; whether a recording is listed is decided by its
// file alone. A folder is the record disk when it holds the mark the index knows, or files of the
// index's rows (the mark is left there then: a copy without hidden files, a mark removed; one that
// cannot be read, another account's, stays as it is); one with neither (an empty mount point,
// another disk in its place) takes nothing.
class CFolderMark
{
public:
    static constexpr const char* kFileName = ".lumora-folder";

    enum class EState {
        Here,    // the folder holds the mark the index knows
        Away,    // it lacks that mark, or holds another one
        Unknown, // the index knows no mark for it yet
    };

    // Why a mark could not be read or left, for the operator's words.
    enum class EWhy {
        None,
        Denied,     // the mark or the folder refused (errno)
        IsFolder,   // a folder in the mark's place
        Special,    // a FIFO, a device or a socket in the mark's place
        Foreign,    // a file that holds no id
        ReadOnly,   // the folder's file system is mounted read-only
        NotWritten, // the folder refused a new mark (errno)
    };

    struct Verdict
    {
        enum class EPlace {
            Here,    // new recordings go into the folder, known by mark
            Away,    // its disk is not there: an empty mount point, another disk in its place
            Refused, // the folder is there but its mark cannot be read or left (why)
        };
        EPlace place = EPlace::Away;
        QString mark;         // Here: the mark the folder is known by from now on
        bool written = false; // Here: that mark was left there now
        EWhy why = EWhy::None;
        int error = 0; // errno of Denied and NotWritten
    };

    // What the index knows of a folder.
    struct Known
    {
        QString mark; // the mark it is known by; empty when none
        // Some paths of the index's rows in the folder (empty when it has none); asked only when the
        // folder lacks the mark known.
        std::function<QStringList()> rowFiles;
        bool elsewhere = false; // an earlier version noted its recordings on another disk
    };

    static QString PathIn(const QString& folder);
    // The mark or one being written: not a recording, never listed as a file left out.
    static bool IsMarkFile(const QString& path);
    // The id of folder's mark; empty when it has none or it cannot be read.
    static QString Read(const QString& folder);
    // The same, saying why a mark file there cannot be read (Denied, IsFolder, Special, Foreign);
    // true when none is there or its id was read. Never blocks on a special file.
    static bool ReadMark(const QString& folder, QString* id, EWhy* why, int* error);
    // Leaves a mark in folder (id, or a new one), written aside and linked into place; the mark
    // there then, empty when the folder refused it (error: its errno).
    static QString Write(const QString& folder, const QString& id = QString(), int* error = nullptr);
    static EState Judge(const QString& known, const QString& found);
    // Before a first write into folder: the id it is known by from now on (known, or the mark
    // found there when none was known, or a new one left there), empty when its disk is away (the
    // mark known is not there) or no mark can be left there.
    static QString Claim(const QString& folder, const QString& known);
    // Where new recordings may go, for the client, the backup program and the pictures alike.
    // write: a missing mark (and a new folder) is left now; else the answer is as if it were.
    static Verdict Decide(const QString& folder, const Known& known, bool write);
    // Whether folder is on a file system mounted read-only.
    static bool ReadOnlyMount(const QString& folder);
};
