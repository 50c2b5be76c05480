#pragma once

#include "core/startup.h"
#include "data/datafoldercheck.h"

#include <QList>
#include <QPair>
#include <QString>

// What the first-run wizard collects.
struct FIRST_RUN_INPUT
{
    QString password;
    QString questions[3]; // the displayed question texts
    QString answers[3];
    bool autoLogin = false; // log the administrator in at once
};

// The first run without widgets: the administrator's role and user, the documents a new
// installation needs, and the first-run keys of Config.ini.
class CFirstRunSetup
{
public:
    static constexpr int kQuestionCount = 6;
    // Translation keys of the six questions offered in list 0, 1 or 2.
    static const char* QuestionKey(int list, int index);

    // Stored form of a security answer: the answer with a fixed suffix, enciphered like a
    // password. False (hex untouched) for an empty answer or one too long to be stored.
    static bool EncipherAnswer(const QString& answer, QString& hex);
    // Longest answer, in UTF-8 bytes, that the stored form can hold.
    static int MaxAnswerBytes();
    // Stored form of a security answer: a salted, slow one-way hash
    // ("pbkdf2-sha256$<rounds>$<salt hex>$<hash hex>"); empty for an empty or over-long answer.
    static QString HashAnswer(const QString& answer);
    // Whether the typed answer is the stored one, in the hashed form or the older enciphered one.
    static bool AnswerMatches(const QString& typed, const QString& stored);

    // Whether userinfo.xml names at least one usable user (XMLUserInfo::Inspect).
    static bool UsersExist();
    // Whether this is a new installation: no userinfo.xml, or one as the installation ships it.
    // The one rule for the wizard; a damaged user document is no first run.
    static bool IsFirstRun();
    // The first step of a start after the look at the data folder: Quit when a user or role
    // document cannot be read or gives no usable user (that is no new installation), the wizard
    // only on a first run, otherwise the login.
    static EntryStep FirstStep(const CDataFolderCheck::Result& documents);

    // Folder of the default alarm sounds for a language (absolute, empty when it does not exist)
    // and the ten Alarm keys with their files, in the order they are written. Without a
    // folder every value is empty, so nothing points at the file-system root.
    static QString SoundFolder(const QString& programFolder, const QString& language);
    static QList<QPair<QString, QString>> DefaultAlarmSounds(const QString& programFolder, const QString& language);

    // A new installation (no user yet) shows the wizard in English and in the dark skin unless
    // Config.ini names an installed language or a skin: the missing ones are written and taken.
    static void PrepareFreshInstallation(const QString& configPath);

    // Writes everything, checking each write. Refuses to run unless it is a first run. An existing
    // user or role document is moved aside (name + ".<time>.bak") before it is replaced; an
    // existing device or view document is kept. First=false is written last, so a failure
    // leaves the wizard to run again. Returns an empty text on success, else the translation key
    // of the reason; detail (optional) gets the file concerned.
    static QString Run(const FIRST_RUN_INPUT& input, QString* detail = nullptr);
};
