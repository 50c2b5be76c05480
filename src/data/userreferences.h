#pragma once

#include "data/accountdocument.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What names a user in the data folder besides userinfo.xml: the user's record tables in
// ProcessInfo.db (with the pending records), the remembered login of Config.ini ([Login] User,
// with the remembered password enciphered with that name), userlist.xml, the records waiting in
// the log's journal and the user's parts of LastPage.xml and preview.xml. When the start gives
// stored users new names (XMLUserInfo::CleanStoredNames) these follow first, so each still points
// at the same account; should the user document then not be written, the next start gives the
// same names and finds the references done.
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

    // Follows the changes in the folder, leaving out the files named in skip (set aside as
    // damaged). False, why naming the file and what failed, when one could not be written; those
    // before it are written (and listed).
    static bool Follow(const QString& folder, const QVector<CAccountDocument::NameChange>& changes,
                       const QStringList& skip, QVector<Written>* written, QString* why);
};
