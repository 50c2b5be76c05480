#pragma once

#include "data/sqlconnection.h"

#include <QPair>
#include <QString>
#include <QVector>

// Gives users' record tables in ProcessInfo.db (with their indexes and pending records) new names
// in one transaction that stays open until Commit: the start renames the tables first and commits
// only once every other file that names the users took the new names, so a rename that stops
// leaves the database as it was.
class CUserTablesRename
{
public:
    struct Change
    {
        QString from;
        QString to;
        // The user that keeps the name from is the same as but for letter case, where there is one:
        // SQLite names tables without case (ASCII), so the two may have written to one table.
        QString holder;
    };

    // Gives the record tables of each user "from" the name "to", with their indexes and pending
    // records, in one committed transaction on the database at path (when the database is not
    // open here). False, why saying what failed, when nothing was changed.
    static bool RenameAll(const QString& path, const QVector<QPair<QString, QString>>& renames,
                          QString* why = nullptr);

    explicit CUserTablesRename(const QString& path);
    ~CUserTablesRename(); // rolls back what was not committed
    CUserTablesRename(const CUserTablesRename&) = delete;
    CUserTablesRename& operator=(const CUserTablesRename&) = delete;

    // The renames, uncommitted; the rows of a table that exists under the new name already join
    // it. A table two users wrote to (their names differ in letter case only) cannot be split by
    // row: it goes with the user whose name it was made under (the other starts a table of its
    // own), else it stays with the holder; shared() names such tables. Names without tables are
    // passed over. False (why) when a statement failed: the transaction is rolled back.
    bool Apply(const QVector<Change>& changes, QString* why);
    // One line per table that two users had written to, saying whose it stays.
    QStringList Shared() const { return m_shared; }
    bool Commit(QString* why);
    void Rollback();

private:
    CSqlConnection m_conn;
    bool m_open = false;
    QStringList m_shared;
};
