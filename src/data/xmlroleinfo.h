#pragma once

#include "data/accountdocument.h"

#include <QMap>
#include <QString>

// A role record as the users page and the first-run wizard pass it.
struct ROLE_INFO
{
    QString name;
    QString right; // enciphered menu-right mask (suffix: the role name)
    QString desc;
    QMap<QString, QString> chnlRights; // channel key -> right mask text, in key order
};

// roleinfo.xml. Every operation reads the document afresh and writes it back when it changes it.
// Results: 0 success; -1 no such role or refused; -101 no data folder; -102 the document cannot be
// read (it is then kept and copied to "roleinfo.xml.bad") or written. An empty name matches no role.
class XMLRoleInfo
{
public:
    // Creates the default document when there is none (an unreadable one is kept).
    XMLRoleInfo();
    virtual ~XMLRoleInfo() = default;

    static QString FilePath();
    static int CreateDefaultFile();

    // Gives the stored roles names that show as themselves and as no other, the menu right
    // enciphered anew with the new name (CAccountDocument::CleanStoredNames). Users name their
    // role by its id, which stays.
    static int CleanStoredNames(const QString& path, QString* why, QString* copy);

    static QString GetRoleNameById(const QString& id);
    static QString GetRoleIdByName(const QString& name);
    // Whether a role other than the one stored as except has the name, letter case aside.
    static bool NameTaken(const QString& name, const QString& except = QString());
    static QString GetRoleRight(const QString& name);
    static QString GetRoleDesc(const QString& name);
    static int GetRoleChannelRights(QMap<QString, QString>& rights, const QString& name);
    static bool GetRoleNames(QMap<QString, QString>& names);

    // A name that is empty or not as CleanDisplayName leaves it is refused (-1), as for users: the
    // menu right is enciphered with the name, so the caller cleans it first.
    static int AddRole(const ROLE_INFO& role);
    // Also trims the own menu rights of the role's users to the new mask. `right` must decipher with
    // `name` as suffix; otherwise nothing changes and -1 is returned.
    static int ModifyRole(const QString& id, const QString& name, const QString& desc, const QString& right,
                          const QMap<QString, QString>* chnlRights);
    // Deletes the role and all of its users.
    static int DeleteRole(const QString& name);
};
