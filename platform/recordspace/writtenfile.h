#pragma once

#include <QString>

// The file a recording is written into, held open (a descriptor of its own) from just after its
// writer made it. While it is written its path can come to name another file: another disk
// mounted in the record disk's place (a copy of it holding an earlier, shorter copy of the file),
// a file renamed over it. At the close this tells which, by device and inode, and what the file
// holds wherever it is now, so that nothing else at the path is taken for it.
class CWrittenFile
{
public:
    CWrittenFile() = default;
    ~CWrittenFile() { Forget(); }
    CWrittenFile(const CWrittenFile&) = delete;
    CWrittenFile& operator=(const CWrittenFile&) = delete;

    // Opens the file now at path (no regular file, or none: nothing noted, false).
    bool Note(const QString& path);
    void Forget();
    bool Noted() const { return m_fd >= 0; }

    enum class EWhere {
        AtPath,    // its path names it
        Nothing,   // nothing is at its path; it is still on its disk (gone away, or moved)
        Elsewhere, // another file is at its path; it is still on its disk (mounted elsewhere or detached)
        Removed    // it has no name left on its disk (removed while it was written)
    };
    // Where the file is now. Nothing noted: AtPath when its path holds a regular file, else Nothing.
    EWhere Where() const;
    // Its size in bytes wherever it is; -1 when nothing is noted.
    qint64 Size() const;
    // A read-only descriptor of the regular file at path, opened without waiting (a pipe there is
    // never opened for reading); -1 for none.
    static int OpenRegular(const QString& path);

private:
    QString m_path;
    int m_fd = -1;
};
