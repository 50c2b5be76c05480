#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Another connection holding a database of the folder exclusively while it lives, as another
// program in the middle of a write does: readers and writers wait, then are refused as busy.
class HeldDatabase
{
public:
    explicit HeldDatabase(const QString& folder, const QString& file = QStringLiteral("ProcessInfo.db"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(folder + QLatin1Char('/') + file);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~HeldDatabase() { Release(); }
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;
    bool held() const { return m_held; }
    // Ends the hold before the object goes.
    void Release()
    {
        if (!QSqlDatabase::contains(QStringLiteral("holder")))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("holder"), false);
            if (m_held)
                QSqlQuery(db).exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        m_held = false;
    }

private:
    bool m_held = false;
};
