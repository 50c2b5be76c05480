#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// One statement on the recording index of a data folder (StoryageInfo.db) through a connection of
// the test's own, closed again at once: how a test makes the index refuse rows, or lets it take
// them again.
inline bool ExecIndex(const QString& data, const QString& sql)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("indexsql"));
        db.setDatabaseName(data + QStringLiteral("/StoryageInfo.db"));
        ok = db.open() && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("indexsql"));
    return ok;
}

// The first value a query of the index answers, as text; empty when none.
inline QString IndexValue(const QString& data, const QString& sql)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("indexsql"));
        db.setDatabaseName(data + QStringLiteral("/StoryageInfo.db"));
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            value = q.value(0).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("indexsql"));
    return value;
}
