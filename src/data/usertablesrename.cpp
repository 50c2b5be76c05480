#include "data/usertablesrename.h"

#include "data/processinfodb.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QHash>

#include <algorithm>
#include <optional>

bool CUserTablesRename::RenameAll(const QString& path, const QVector<QPair<QString, QString>>& renames, QString* why)
{
    QVector<Change> changes;
    for (const auto& [from, to] : renames)
        changes.append({from, to, QString()});
    CUserTablesRename rename(path);
    QString failed;
    const bool done = rename.Apply(changes, &failed) && rename.Commit(&failed);
    if (why)
        *why = failed;
    return done;
}

CUserTablesRename::CUserTablesRename(const QString& path) : m_conn(QStringLiteral("ProcessInfoRename"))
{
    m_conn.SetPath(path);
}

CUserTablesRename::~CUserTablesRename()
{
    Rollback();
    m_conn.CloseAll();
}

bool CUserTablesRename::Apply(const QVector<Change>& changes, QString* why)
{
    QSqlDatabase db = m_conn.Database();
    QString failed;
    auto run = [&](const QString& sql, const QVariantList& values) -> std::optional<QSqlQuery> {
        QSqlQuery q(db);
        if (!failed.isEmpty())
            return std::nullopt;
        if (!q.prepare(sql))
            failed = q.lastError().text();
        for (int i = 0; failed.isEmpty() && i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (failed.isEmpty() && !q.exec())
            failed = q.lastError().text();
        if (!failed.isEmpty())
            return std::nullopt;
        return q;
    };
    // The table SQLite finds for a name, as it was made: its look-up ignores the letter case of
    // ASCII, as NOCASE does.
    auto resolve = [&](const QString& table) {
        auto q = run(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                     {table});
        return q && q->next() ? q->value(0).toString() : QString();
    };
    if (!m_open && (!db.isOpen() || !db.transaction()))
        failed = db.isOpen() ? db.lastError().text() : QStringLiteral("the database could not be opened");
    m_open = failed.isEmpty();
    const bool pending = failed.isEmpty() && !resolve(QLatin1String(CProcessInfoDb::kPendingTable)).isEmpty();

    // Which change takes each table, decided before any is moved.
    QStringList claimants;
    for (const Change& c : changes)
        for (const QString& name : {c.from, c.holder})
            if (!name.isEmpty() && !claimants.contains(name))
                claimants << name;
    struct Move
    {
        QString prefix;
        bool take;
    };
    QVector<QVector<Move>> moves(changes.size());
    for (const QString& prefix : {QStringLiteral("alarm"), QStringLiteral("operater")}) {
        QHash<QString, QStringList> byTable; // table as made -> the names that find it
        for (const QString& name : std::as_const(claimants))
            if (const QString table = resolve(prefix + name); !table.isEmpty())
                byTable[table] << name;
        for (int i = 0; i < changes.size(); ++i) {
            const Change& c = changes.at(i);
            const QString table = resolve(prefix + c.from);
            if (table.isEmpty())
                continue; // none, or renamed by a start that stopped before the user document was written
            const QStringList users = byTable.value(table);
            bool take = true;
            if (users.size() > 1) {
                // Its rows carry no user: they stay together, with the user the table was made for,
                // else with the one that keeps the name.
                const auto madeFor = std::find_if(users.cbegin(), users.cend(),
                                                  [&](const QString& n) { return prefix + n == table; });
                QString keeper;
                if (madeFor != users.cend()) {
                    keeper = *madeFor;
                    take = c.from == keeper;
                } else {
                    take = c.holder.isEmpty();
                    keeper = take ? c.from : c.holder;
                }
                QString shown = keeper;
                for (const Change& other : changes)
                    if (other.from == keeper)
                        shown = other.to;
                const QString line = QStringLiteral("the records of table \"%1\", written by the users \"%2\", cannot "
                                                    "be told apart and stay with \"%3\"")
                                         .arg(table, users.join(QStringLiteral("\", \"")), shown);
                if (!m_shared.contains(line))
                    m_shared << line;
            }
            moves[i].append({prefix, take});
        }
    }

    for (int i = 0; i < changes.size(); ++i) {
        const Change& c = changes.at(i);
        bool moved = false;
        for (const Move& m : moves.at(i)) {
            if (!m.take)
                continue;
            moved = true;
            const QString from = CProcessInfoDb::QuotedTable(m.prefix, c.from);
            const QString to = CProcessInfoDb::QuotedTable(m.prefix, c.to);
            const QString columns = m.prefix == QLatin1String("alarm")
                ? QStringLiteral("devID, channelNo, alarmType, receiveTime")
                : QStringLiteral("receiveTime, description");
            if (!resolve(m.prefix + c.to).isEmpty()) {
                // A table left by a user of that name: the rows join it, in their order.
                run(QStringLiteral("INSERT INTO %1(%3) SELECT %3 FROM %2 ORDER BY id").arg(to, from, columns), {});
                run(QStringLiteral("DROP TABLE %1").arg(from), {});
            } else {
                run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to), {});
            }
        }
        // A renamed table keeps its indexes under the old name: they are made anew under the new
        // one. A table that stays keeps its indexes (they are the holder's too).
        if (moved) {
            for (const QString& sql : CProcessInfoDb::IndexStatements(c.from, false))
                run(sql, {});
            if (!resolve(QStringLiteral("alarm") + c.to).isEmpty() && !resolve(QStringLiteral("operater") + c.to).isEmpty())
                for (const QString& sql : CProcessInfoDb::IndexStatements(c.to, true))
                    run(sql, {});
        }
        // Waiting records carry their user as stored: they follow exactly.
        if (pending)
            run(QStringLiteral("UPDATE %1 SET user = ? WHERE user = ?").arg(QLatin1String(CProcessInfoDb::kPendingTable)),
                {c.to, c.from});
    }
    if (!failed.isEmpty()) {
        Rollback();
        if (why)
            *why = failed;
        return false;
    }
    return true;
}

bool CUserTablesRename::Commit(QString* why)
{
    if (!m_open)
        return true;
    QSqlDatabase db = m_conn.Database();
    m_open = false;
    if (db.commit())
        return true;
    if (why)
        *why = db.lastError().text();
    db.rollback();
    return false;
}

void CUserTablesRename::Rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_conn.Database().rollback();
}
