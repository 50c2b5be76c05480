#pragma once

#include "data/sqlconnection.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

// The look at the data folder before anything is read from it: every document that exists but
// cannot be read is copied aside ("<name>.bad") and reported, never replaced by a default. A user or
// role document that cannot be read stops the start: the first-run wizard must not take it for a new
// installation and hand the administrator password to whoever is at the screen.
//
// The two record databases (the operation and alarm log, the local recording index) are different:
// records keep arriving all session, so one that is not a database or fails SQLite's quick check is
// moved aside ("<name>.bad") and a new one is made in its place, rather than every record of the
// session failing to be written. One that another program holds (the backup program writes the
// same log) is only busy: it stays where it is, and the records wait until it frees. The journal
// of operation records beside the log database is copied aside when damaged; one that only cannot
// be opened (held, a folder) is no damage.
class CDataFolderCheck
{
public:
    struct Finding
    {
        QString file; // full path of the damaged document
        QString copy; // where it was copied aside (empty when no copy could be made)
        QString why;
    };
    struct Result
    {
        QVector<Finding> accounts; // userinfo.xml, roleinfo.xml
        QVector<Finding> others;
        QVector<Finding> databases; // moved aside; the program writes new ones
        // Record databases another program held for longer than the program's own writes wait:
        // left in place, their records wait until they free.
        QVector<Finding> busy;
        // Record databases on a file system that refuses file locks: SQLite can neither read nor
        // write them there. Left in place; their records cannot be written while the folder is there.
        QVector<Finding> locksRefused;
        // Record databases that could not be checked for another reason (not opened, a read
        // failed): left in place, nothing shows them damaged.
        QVector<Finding> unchecked;
        // User or role documents whose id counter was missing or below an id: set to the largest
        // id (the file as it was is copied aside). Whether users exist never hangs on the counter.
        QVector<Finding> repaired;
        // User or role documents whose stored names held blanks or characters that show as nothing,
        // so that a name showed as another or as the same as another: written as they show,
        // numbered where two are the same, and the files that name those users (the file as it
        // was is copied aside).
        QVector<Finding> renamed;
        // User or role documents with names that are the same once cleaned that could not be
        // renamed (a file could not be written): the start stops.
        QVector<Finding> unrenamed;
        // Documents that should be there and are not: roleinfo.xml beside a user document with
        // users. The start goes on and names them.
        QVector<Finding> missing;
        // Config.ini missing, empty or cut short beside the whole one an interrupted save kept as
        // "Config.ini.keep": that one was put back (copy: where the damaged file was copied aside).
        QVector<Finding> restored;
        // "Config.ini.keep" beside a Config.ini that holds every key it holds, some with other
        // values: the save had ended; Config.ini stays, the kept file is copied aside (copy) and
        // removed.
        QVector<Finding> superseded;
        // Config.ini with lines that cannot be read (a few damaged bytes) or a last line cut short:
        // copied aside, then written again with every line that could be read but the entries under a
        // line that may have been a section line and a cut last entry; why names the lines left out.
        QVector<Finding> salvaged;
        // Config.ini with nothing readable in it: copied aside and removed, the start writes defaults
        // (see ResetDamagedConfig).
        QVector<Finding> reset;
        // Config.ini in a folder with users that is missing, a link to no file, or lacks entries every
        // save writes: why names each and what is used instead. Left as it is until a save.
        QVector<Finding> lacking;
        // Config.ini that is a folder (or another thing that is no file): left as it is, never copied;
        // why names the values used. No save can write the settings while it stands there.
        QVector<Finding> notFile;
        // Settings files the start would have mended (put back the kept file, left out damaged lines,
        // started from defaults) that the operator made read-only: left as they are.
        QVector<Finding> leftReadOnly;
        // The journal of operation records the log had refused, damaged or empty: copied aside; the
        // records that could be read in it are written, the others are lost to the log.
        QVector<Finding> journals;
        // The memory of refused logins (RefusedLogins.json) cut short or damaged: copied aside and
        // written again with the refusals that could be read; the devices it no longer remembers
        // are tried once with their stored login.
        QVector<Finding> refusals;
        bool configDamaged = false; // Config.ini is among the others
        bool Clean() const
        {
            return accounts.isEmpty() && others.isEmpty() && databases.isEmpty() && repaired.isEmpty()
                && renamed.isEmpty() && unrenamed.isEmpty() && missing.isEmpty() && restored.isEmpty() && busy.isEmpty()
                && locksRefused.isEmpty() && unchecked.isEmpty() && superseded.isEmpty() && journals.isEmpty()
                && salvaged.isEmpty() && reset.isEmpty() && leftReadOnly.isEmpty() && lacking.isEmpty()
                && notFile.isEmpty() && refusals.isEmpty();
        }
        // The user and role documents cannot be used as they are: the start stops.
        bool AccountsStop() const { return !accounts.isEmpty() || !unrenamed.isEmpty(); }
    };

    // Told the full path of each file just before it is looked at, on the caller's thread: a large
    // record database can take seconds to check, and the start says what it waits for.
    using Checking = std::function<void(const QString& file)>;

    // busyMs: how long a record database held by another program is waited for, as long as the
    // program's own writes wait.
    static Result Run(const QString& folder, const Checking& checking = {},
                      int busyMs = CSqlConnection::kBusyTimeoutMs);

    // Config.ini as the program writes it: UTF-8 text of section lines, key=value lines, comments and
    // blank lines. An empty file, a NUL byte, bytes that are not UTF-8 or any other line is damage.
    static bool IsReadableIni(const QString& path, QString* why);
    // As IsReadableIni, and the file ends with a line's end as every save ends it: a write that
    // stopped half way through a line is told from a whole file.
    static bool IsWholeIni(const QString& path, QString* why);

    // When the start goes on over a Config.ini with nothing readable (configDamaged): the file, once
    // copied aside and unless read-only, is removed so that the start writes the defaults; its
    // finding moves from others to reset. True when it was removed.
    static bool ResetDamagedConfig(Result& result);

    // Config.ini's entries by "Section/key" (keys before any section under "/key"), with their
    // values as written.
    static QMap<QString, QString> IniEntries(const QString& path);

    enum class DatabaseState {
        Sound,        // opens and passes the quick check (a hot journal left by a crash is rolled back)
        Busy,         // another connection held it for longer than busyMs
        LocksRefused, // its file system refuses the file locks SQLite takes (told before any wait)
        Damaged,      // not a database, or the quick check found problems
        Unchecked,    // could not be looked at for another reason
    };
    // Told by SQLite's own result codes, not by the words of its messages; why says what failed.
    static DatabaseState CheckDatabase(const QString& path, int busyMs, QString* why);

    // One line per finding: the file, where its copy is (without copies: files left as they are),
    // and what is wrong.
    static QString Describe(const QVector<Finding>& findings, bool copies = true);
    // The start's notices of a result whose user and role documents could be read: documents kept
    // aside, the missing role document, databases made anew or in use, counters repaired, names cleaned; one section each,
    // worded for one file or several. Empty for a clean result.
    static QStringList Notices(const Result& result);

private:
    // Names and id counter of a user or role document read whole; references to renamed users
    // follow in the folder's files that are not in result's others or databases.
    static void SettleAccountDocument(const QString& folder, const QString& path, bool users, Result& result);
};
