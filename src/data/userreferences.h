#pragma once

#include "data/accountdocument.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// What names a user in the data folder besides userinfo.xml: the user's record tables in
// ProcessInfo.db (with the pending records), the remembered login of Config.ini ([Login] User,
// with the remembered password enciphered with that name), userlist.xml, the records waiting in
// the log's journal and the user's parts of LastPage.xml and preview.xml. When the start gives
// stored users new names (XMLUserInfo::CleanStoredNames) these follow, so each still points at
// the same account: all of them or none. The record tables' transaction is committed just before
// the user document takes its new names; a kill between the two leaves the next start to give the
// same names, and it finds the references done.
class CUserTablesRename;

class CUserReferences
{
public:
    // A file rewritten by Follow (the database changes in one transaction and is not listed): its
    // copy as it was, and what changed in it.
    struct Written
    {
        QString file;
        QString copy;
        QString what;
    };

    // The files of folder, leaving out those named in skip (set aside as damaged).
    CUserReferences(const QString& folder, const QStringList& skip);
    ~CUserReferences(); // undoes what was not kept
    CUserReferences(const CUserReferences&) = delete;
    CUserReferences& operator=(const CUserReferences&) = delete;

    // Every file it is to change can be replaced (Config.ini not marked read-only) and is copied
    // aside, the copy read back, before any is changed; then the record tables take the new names
    // in a transaction held open and the files are rewritten. False, why naming the file and what
    // failed: every file is as it was.
    bool Follow(const QVector<CAccountDocument::NameChange>& changes, QString* why);
    // Commits the record tables; false (why) when that failed, and everything is undone.
    bool Keep(QString* why);
    // Rolls the record tables back and puts every rewritten file back as it was.
    void Undo();
    // What Follow rewrote (until Undo), and what it could not tell apart (a record table two
    // users had shared, which stays with one of them).
    const QVector<Written>& Files() const { return m_written; }
    QStringList Notes() const { return m_notes; }

    // Follow and Keep at once.
    static bool Follow(const QString& folder, const QVector<CAccountDocument::NameChange>& changes,
                       const QStringList& skip, QVector<Written>* written, QString* why);

private:
    struct Planned
    {
        QString path;
        QByteArray before; // as read back from its copy
        QString copy;
        QString what;
        std::function<bool()> write;
    };
    QString Present(const char* name) const;
    bool PutBack(int upTo);

    QString m_folder;
    QStringList m_skip;
    std::unique_ptr<CUserTablesRename> m_tables;
    QVector<Planned> m_planned;
    QVector<Written> m_written;
    QStringList m_notes;
};
