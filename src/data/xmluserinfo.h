#pragma once

#include "data/accountdocument.h"

#include <QMap>
#include <QString>

#include <cstdint>

// A user record as the users page and the first-run wizard pass it.
struct USER_INFO
{
    QString name;
    QString pwd; // enciphered password (suffix: the user name)
    int32_t roleID = 0;
    QString right; // enciphered menu-right mask (suffix: the user name)
    QString desc;
    QMap<QString, QString> chnlRights;
};

// userinfo.xml. Every operation reads the document afresh and writes it back when it changes it.
// Results: 0 success; -1 no such user or refused; -101 no data folder; -102 the document cannot be
// read (it is then kept and copied to "userinfo.xml.bad") or written. An empty name matches no user.
class XMLUserInfo
{
public:
    // Creates the default document when there is none (an unreadable one is kept).
    XMLUserInfo();
    virtual ~XMLUserInfo() = default;

    static QString FilePath();
    static int CreateDefaultFile();

    // What the user document at path tells of the installation, the one judge of a first run:
    // New when there is none or it is as the installation ships it (an empty list, the counter 0);
    // Users when at least one User has a name that is not empty once cleaned (CleanDisplayName);
    // NamesAlike when it has such users and two of them are the same once cleaned, letter case
    // aside ("Guard" and "Guard ", "guard" and "Guard"): usable only once CleanStoredNames has told
    // them apart, which the start does;
    // Damaged otherwise, why saying what is wrong: entries that give no usable user (no name, an
    // empty one, elements of another name), an empty list whose counter says users were made, or
    // a document that cannot be read.
    enum class Content {
        New,
        Users,
        NamesAlike,
        Damaged
    };
    static Content Inspect(const QString& path, QString* why = nullptr);
    // Gives the stored users names that show as themselves and as no other
    // (CAccountDocument::CleanStoredNames): the password and the menu right follow the name, and
    // follow runs before the file is written.
    static int CleanStoredNames(const QString& path, QString* why, QString* copy,
                                const CAccountDocument::FollowNames& follow = {});

    static bool UserExists(const QString& name);
    // Whether a user other than the one stored as except has the name, letter case aside (the
    // record database names a user's tables without case); false when the document cannot be read.
    static bool NameTaken(const QString& name, const QString& except = QString());
    static QString GetUserPassword(const QString& name);
    static QString GetUserRoleId(const QString& name);
    static QString GetUserId(const QString& name);
    static QString GetUserRight(const QString& name);
    static QString GetUserDesc(const QString& name);
    static int GetUserChannelRights(QMap<QString, QString>& rights, const QString& name);
    static bool GetUserNamesOfRole(QMap<QString, QString>& names, const QString& roleId);

    // A name that is empty or not as CleanDisplayName leaves it is refused (-1): the password and
    // rights are enciphered with the name, so the caller cleans it first.
    static int AddUser(const USER_INFO& user);
    static int ModifyUser(const QString& id, const QString& name, int roleId, const QString& desc, const QString& right,
                          const QMap<QString, QString>* chnlRights);
    static int ModifyUserWithPassword(const QString& id, const QString& name, int roleId, const QString& pwd,
                                      const QString& desc, const QString& right,
                                      const QMap<QString, QString>* chnlRights);
    // False when the document cannot be read (result -102: the caller tells the operator), when no
    // user has that name (-1) or when writing fails (-102).
    static bool SetPassword(const QString& name, const QString& pwd, int* result = nullptr);
    static int DeleteUser(const QString& name);

    // The user document, for changes that are written together with the role document
    // (CAccountDocument::WriteBoth). The two below change an opened one in memory and tell whether
    // they changed anything.
    static CAccountDocument Document();
    // Removes every user of the role.
    static bool RemoveUsersOfRole(CAccountDocument& users, int roleId);
    // ANDs the own menu mask of every user of the role with mask.
    static bool LimitUserRights(CAccountDocument& users, int roleId, int mask);
};
