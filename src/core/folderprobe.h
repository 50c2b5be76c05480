#pragma once

#include <QString>

// Asks a folder's file system what it does, with a file of its own made in the folder and removed:
// what the system answers for the folder's real files is often ambiguous (SQLite reports a file
// system that refuses locks as a database another program holds).
class CFolderProbe
{
public:
    // A byte written to a new file and put on the disk: 0 when the folder takes it, otherwise the
    // errno of the step that failed. A full disk often lets a file be made and refuses its bytes.
    static int Write(const QString& folder);
    // Whether the file system takes the locks SQLite and the data folder's lock use (record locks
    // and whole-file locks): 0 when it does, the errno of the refusal (ENOLCK from a network file
    // system without its lock service), or -1 when no file could be made to ask with.
    static int Locks(const QString& folder);
    // What stands at path when it is neither missing nor a regular file ("a named pipe (FIFO)",
    // "a symbolic link to x (missing)", ...), told without opening it; empty otherwise.
    static QString OddEntry(const QString& path);
    // The words of OddEntry for a file of the mode st_mode gives (a link cannot be told so): empty
    // for a regular file.
    static QString KindOf(unsigned mode);
};
