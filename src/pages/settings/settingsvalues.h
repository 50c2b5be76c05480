#pragma once

#include "core/appcontext.h"

#include <QString>
#include <QStringList>

#include <functional>

class CSettingsEdit;

// The client's own settings as the system settings dialog edits them: one member per Config.ini
// key of the dialog, with the load rules, the writing of Config.ini and of a settings backup file,
// and the reading of such a file. No widgets: the dialog fills its controls from these values and
// collects them back.
class CSettingsValues
{
public:
    static constexpr int kSoundCount = 13;
    static constexpr int kNoChoice = -1; // a combo or radio group without a valid choice
    // Upper ends of the dialog's spin boxes (all start at 0), as the settings object keeps them.
    static constexpr int kMaxLimitSpace = CAppContext::kMaxLimitSpace;
    static constexpr int kMaxPackInterval = CAppContext::kMaxPackInterval;
    static constexpr int kMaxLogKeepTime = CAppContext::kMaxLogKeepTime;

    int init = 0; // 0 new page, 1 preview, 2 resume last page
    bool autoPower = false;
    bool autoLogin = false;
    bool startRecordPlan = false;
    bool recoverPreview = false;
    int replayTime = 1; // minutes: 1, 5, 10, 15, 30 or 60
    bool popDialog = false;
    bool popEmap = false;
    bool acceptAll = false;
    bool eventDialog = false;
    QString sounds[kSoundCount]; // by alarm type; 9 has no key
    bool autoFill = false;
    QString port;
    QString userName;
    QString password; // as typed; enciphered in the files
    bool isCheck = false;
    int checkDate = 0; // 0 every day, 1 Monday .. 7 Sunday
    QString checkTime; // "hh:mm"; empty: none was set, and no check runs
    QString language;
    bool maxtype = false; // true: maximising fills the whole screen
    QString picturePath;
    QString handleRecordPath;
    QString remoteRecordPath;
    QString backupRecordPath;
    int picture = 0; // 0 JPEG, 1 BMP
    int record = 0;  // 0 H26X, 1 AVI, 2 MP4
    int miniLimitSpace = 0;
    int handlePackInterval = 0;
    int timePackInterval = 0;
    bool isCover = false;
    int alarmLogSaveTime = 0;
    int systemLogSaveTime = 0;
    int style = 1; // [style] style: 1 dark, 2 light

    // The values the settings object holds now, out-of-range numbers as they are.
    static CSettingsValues FromContext(const CAppContext& ctx);

    // Replay time: index of the item for a number of minutes (largest step not above it, 0
    // below 5) and the minutes of an item.
    static int ReplayIndex(int minutes);
    static int ReplayMinutes(int index);
    // Config.ini key of each alarm sound slot; null for slot 9.
    static const char* SoundKey(int slot);

    // Why a path cannot be a folder of these settings (empty: it can), as FolderProblem says. The
    // dialog asks it off the window's thread: a folder on a share may not answer.
    using FolderCheck = std::function<QString(const QString& path)>;

    // What keeps the values from being saved, one line each: a choice missing, a folder that is
    // not a writable folder and cannot be made one (by check; FolderProblem when empty). Empty
    // when they can be saved.
    QStringList Problems(const FolderCheck& check = {}) const;
    // The picture and the three record folders, as Problems checks them.
    QStringList Folders() const;
    // Empty for an empty text (no default port) or a port 1-65535; else why not.
    static QString PortProblem(const QString& text);
    // Empty for an empty path (the program's default), an existing writable folder or one that
    // can be made there; else why not.
    static QString FolderProblem(const QString& path);

    // Empty folders become the ones the first run made in dataFolder: a save never writes a folder
    // empty (recording would be refused), whatever the file held.
    void UseDefaultFolders(const QString& dataFolder);

    // Writes every key of the dialog, in the order of the dialog, into Config.ini; the other keys
    // stay. False, with the reason, when the file could not be written.
    bool WriteConfig(const QString& path, QString* error = nullptr) const;
    // Copies the values into the settings object (texts under its lock).
    void ApplyTo(CAppContext& ctx) const;

    // A settings backup file: the marker [Orlix] ConfigType=SystemConfig and the keys of
    // Config.ini; the device password (enciphered) only with withPassword.
    bool WriteBackup(const QString& path, bool withPassword, QString* error = nullptr) const;
    // Reads a backup file over these values, after checking all of it by the rules a save
    // applies: the marker, a file that ends inside a line (cut short), and every key present
    // (true or false, whole numbers in the dialog's ranges, the listed choices, a time "hh:mm",
    // a listed language, a password that deciphers, usable folders). A key the file lacks keeps
    // its value and is named in missing. False, nothing changed, with one line per fault in
    // problems, when any check fails. The folders are checked by check (FolderProblem when empty).
    bool ReadBackup(const QString& path, QStringList* problems = nullptr, QStringList* missing = nullptr,
                    const FolderCheck& check = {});
    // The name a backup is written under: ".ini" appended when the chosen name lacks it, so
    // that the restore chooser, which lists "*.ini", shows it.
    static QString BackupFileName(const QString& chosen);

    bool operator==(const CSettingsValues& other) const;
    bool operator!=(const CSettingsValues& other) const { return !(*this == other); }

private:
    void Write(CSettingsEdit& ini, bool withPassword) const;
};
