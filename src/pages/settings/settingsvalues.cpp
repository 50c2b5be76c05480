/*
 * Carries one set of program settings as a plain value between the running context, Config.ini and
 * backup files. FromContext fills it, Problems lists what is wrong with it, WriteConfig and
 * WriteBackup store it through the same Write, and ApplyTo puts it into the context. ReadBackup
 * goes the other way, checking each stored key into a copy that replaces the object only when no
 * fault was found. Writing and applying are separate steps, and neither calls Problems, so the
 * caller has to do the checking first. A new setting has to be added to FromContext, Write,
 * ReadBackup, ApplyTo and operator== alike.
 */
#include "pages/settings/settingsvalues.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/configentries.h"
#include "core/devicepassword.h"
#include "core/initlanguage.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "core/toolfunction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTime>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {
// Must stay in ascending order, because ReplayIndex searches for the last step reached. The fault
// text for Basic/ReplayTime in ReadBackup spells out the same six values.
const int kReplaySteps[] = {1, 5, 10, 15, 30, 60};

// Indexed by sound slot. Slot 9 has no key, so code that builds key names goes through
// kSoundOrder, which leaves that slot out, and does not count through the slots.
const char* const kSoundKeys[CSettingsValues::kSoundCount] = {
    "Alarm_Alarm",     "Alarm_Motion",      "Alarm_Shelter",    "Alarm_Lost",    "Alarm_DiskFul",
    "Alarm_DiskError", "Alarm_SoundDetect", "Alarm_Disconnect", "Alarm_Analyze", nullptr,
    "Alarm_Sys",       "Alarm_VideoFace",   "Alarm_VideoHuman",
};
// The order in which the dialog writes its sound keys: slot 10 last.
const int kSoundOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 10};

// Written into each backup and tested before any other key is read, so that another INI file is
// not taken for a backup.
const char* const kMarkerKey = "Orlix/ConfigType";
const char* const kMarker = "SystemConfig";

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

// Flag in the backup reader accepts exactly these lower-case words, so the two have to stay in
// step.
QString TrueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The value as stored; a value with commas, which the INI reader splits, is joined back.
QString Text(const QSettings& ini, const char* key)
{
    // An absent key gives an empty string, which cannot be told from a key stored empty; the
    // backup reader asks contains() first for that reason.
    const QVariant v = ini.value(Key(key), QString());
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// A file marked read-only is reported, not replaced behind the operator's back: the save refuses it.
bool Commit(CSettingsEdit& ini, QString* error)
{
    // The status is read after the failed commit, and it separates a file that could not be
    // accessed from one that is not in the settings format. The read-only line is added to either
    // text.
    if (CPrivateFile::CommitSettings(ini))
        return true;
    if (error) {
        *error = ini.Status() == QSettings::AccessError
            ? Tr(LANG_KEY("Main.The file cannot be written:")) + QLatin1Char(' ') + ini.FileName()
            : Tr(LANG_KEY("Main.The file is not a settings file:")) + QLatin1Char(' ') + ini.FileName();
        if (ini.ReadOnly())
            *error += QLatin1Char('\n') + Tr(LANG_KEY("Main.It is marked read-only and was left as it is."));
    }
    return false;
}
} // namespace

// The string settings are fetched through ctx.Text, the counterpart of the SetText calls in
// ApplyTo, as other threads may use them at the same time.
CSettingsValues CSettingsValues::FromContext(const CAppContext& ctx)
{
    CSettingsValues v;
    v.init = ctx.nInit;
    v.autoPower = ctx.bAutoPower;
    v.autoLogin = ctx.bAutoLogin;
    v.startRecordPlan = ctx.bStartRecordPlan;
    v.recoverPreview = ctx.bRecoverPreview;
    v.replayTime = ctx.nReplayTime;
    v.popDialog = ctx.bPopDialog;
    v.popEmap = ctx.bPopEmap;
    v.acceptAll = ctx.bAcceptAll;
    v.eventDialog = ctx.bEventDialog;
    for (int i = 0; i < kSoundCount; ++i)
        v.sounds[i] = ctx.AlarmSound(i);
    v.autoFill = ctx.bAutoFill;
    v.port = ctx.Text(&CAppContext::strDevicePort);
    v.userName = ctx.Text(&CAppContext::strDeviceUserName);
    v.password = ctx.Text(&CAppContext::strDevicePassWord);
    v.isCheck = ctx.bIsCheck;
    v.checkDate = ctx.nCheckDate;
    v.checkTime = ctx.Text(&CAppContext::strCheckTime);
    v.language = ctx.Text(&CAppContext::strLanguage);
    v.maxtype = ctx.bMaxtype;
    v.picturePath = ctx.Text(&CAppContext::strPicturePath);
    v.handleRecordPath = ctx.Text(&CAppContext::strHandleRecordPath);
    v.remoteRecordPath = ctx.Text(&CAppContext::strRemoteRecordPath);
    v.backupRecordPath = ctx.Text(&CAppContext::strBackupRecordPath);
    v.picture = ctx.nPicture;
    v.record = ctx.nRecord;
    v.miniLimitSpace = ctx.nMiniLimitSpace;
    v.handlePackInterval = ctx.nHandlePackInterval;
    v.timePackInterval = ctx.nTimePackInterval;
    v.isCover = ctx.bIsCover;
    v.alarmLogSaveTime = ctx.nAlarmLogSaveTime;
    v.systemLogSaveTime = ctx.nSystemLogSaveTime;
    // The skin Config.ini names, which the next start shows (the running one may differ).
    QString folderName;
    // 0 stands for no skin found, either because there is no data folder or because
    // StyleFromConfig returned it; the running skin is used then. folderName is only there to
    // satisfy the call.
    const int stored = ctx.strDataFolder.isEmpty()
        ? 0
        : CAppContext::StyleFromConfig(ctx.strDataFolder + QStringLiteral("/Config.ini"), folderName);
    v.style = stored ? stored : ctx.nStyle;
    return v;
}

// Rounds down to a step: 12 minutes passes 5 and 10 but not 15, giving index 2. Anything below 5,
// negative values included, gives index 0, and 60 or more gives index 5.
int CSettingsValues::ReplayIndex(int minutes)
{
    int index = 0;
    for (int i = 1; i < int(std::size(kReplaySteps)); ++i)
        if (minutes >= kReplaySteps[i])
            index = i;
    return index;
}

// An index out of range gives the first step, 1 minute. Together with ReplayIndex it snaps any
// number to a step, so 12 becomes 10.
int CSettingsValues::ReplayMinutes(int index)
{
    return index >= 0 && index < int(std::size(kReplaySteps)) ? kReplaySteps[index] : kReplaySteps[0];
}

// Null for a slot out of range and also for slot 9, so the result must be tested before use.
const char* CSettingsValues::SoundKey(int slot)
{
    return slot >= 0 && slot < kSoundCount ? kSoundKeys[slot] : nullptr;
}

// Returns an empty string when the path is acceptable. An empty path counts as acceptable too, and
// UseDefaultFolders can fill it in. The answer describes the disk at this moment, and nothing is
// created.
QString CSettingsValues::FolderProblem(const QString& path)
{
    if (path.isEmpty())
        return QString();
    if (!QDir::isAbsolutePath(path))
        return Tr(LANG_KEY("Main.The path is not a full path."));
    QFileInfo info(path);
    if (info.exists()) {
        if (!info.isDir())
            return Tr(LANG_KEY("Main.The path is not a folder."));
        return info.isWritable() ? QString() : Tr(LANG_KEY("Main.The folder cannot be written."));
    }
    // A folder still to come is made where it is first used: its nearest existing parent must
    // be a folder that can be written.
    QString parent = QDir::cleanPath(path);
    // Climbs one level per turn. For /data/a/b with only /data present it tries /data/a, then
    // /data, and stops there. At a root, path() returns the same text, which ends the loop even
    // when the root itself does not exist; the test below then refuses it.
    while (!info.exists()) {
        const QString up = QFileInfo(parent).path();
        if (up == parent)
            break;
        parent = up;
        info = QFileInfo(parent);
    }
    if (!info.isDir() || !info.isWritable())
        return Tr(LANG_KEY("Main.The folder cannot be created."));
    return QString();
}

// Empty result means no fault. ParsePort gives a value above 0 for a usable port, so 0 or less is
// reported with the allowed range.
QString CSettingsValues::PortProblem(const QString& text)
{
    // Empty: no default port. Anything else goes into the device dialogs, which take 1-65535.
    if (text.isEmpty() || ParsePort(text) > 0)
        return QString();
    return Tr(LANG_KEY("Main.not a whole number from %1 to %2.")).arg(1).arg(65535);
}

QStringList CSettingsValues::Folders() const
{
    return {picturePath, handleRecordPath, remoteRecordPath, backupRecordPath};
}

// Collects one line per fault and does not stop at the first, so the operator sees them together;
// an empty list means the values can be saved. A given check replaces FolderProblem for the four
// folders.
QStringList CSettingsValues::Problems(const FolderCheck& check) const
{
    QStringList lines;
    // These ranges are the ones ReadBackup passes to Number for the same fields; a new choice has
    // to be allowed in both places.
    if (init < 0 || init > 2)
        lines << Tr(LANG_KEY("Main.Choose the page shown at start."));
    if (checkDate < 0 || checkDate > 7)
        lines << Tr(LANG_KEY("Main.Choose the day of the time check."));
    if (picture != 0 && picture != 1)
        lines << Tr(LANG_KEY("Main.Choose the snapshot picture type."));
    if (record < 0 || record > 2)
        lines << Tr(LANG_KEY("Main.Choose the record file type."));
    const QString portWhy = PortProblem(port);
    if (!portWhy.isEmpty())
        lines << Tr(LANG_KEY("Main.Port:")) + QLatin1Char(' ') + port + QStringLiteral(": ") + portWhy;
    // The numbers the controls keep in range, checked all the same: the values also come from
    // a restored file and the settings object.
    const struct
    {
        const char* label;
        int value;
        int high;
    } numbers[] = {
        {LANG_KEY("Main.Min Limit Space(GB):"), miniLimitSpace, kMaxLimitSpace},
        {LANG_KEY("Main.Handle Pack Interval(Minute):"), handlePackInterval, kMaxPackInterval},
        {LANG_KEY("Main.Time Pack Interval(Minute):"), timePackInterval, kMaxPackInterval},
        {LANG_KEY("Main.Alarm Logs Storage Time:"), alarmLogSaveTime, kMaxLogKeepTime},
        {LANG_KEY("Main.System Logs Storage Time:"), systemLogSaveTime, kMaxLogKeepTime},
    };
    // Both ends are allowed: 0 passes, n.high passes, and n.high + 1 is reported with the range in
    // the text.
    for (const auto& n : numbers)
        if (n.value < 0 || n.value > n.high)
            lines << Tr(n.label) + QLatin1Char(' ') + QString::number(n.value) + QStringLiteral(": ")
                    + Tr(LANG_KEY("Main.not a whole number from %1 to %2.")).arg(0).arg(n.high);
    // path refers to the member itself, not to a copy, so the table must not outlive this call.
    const struct
    {
        const char* label;
        const QString& path;
    } folders[] = {
        {LANG_KEY("Main.Picture Path:"), picturePath},
        {LANG_KEY("Main.Manual Recording Path:"), handleRecordPath},
        {LANG_KEY("Main.Device Recording Path:"), remoteRecordPath},
        {LANG_KEY("Main.Time/Alaem record Path:"), backupRecordPath},
    };
    for (const auto& f : folders) {
        // An empty function object converts to false, and the built-in test is used then.
        const QString why = check ? check(f.path) : FolderProblem(f.path);
        if (!why.isEmpty())
            lines << Tr(f.label) + QLatin1Char(' ') + f.path + QStringLiteral(": ") + why;
    }
    return lines;
}

// Only sets values in ini; the file is written when the caller commits. Nothing is checked here
// apart from the replay time, so faulty values would be stored as they are.
void CSettingsValues::Write(CSettingsEdit& ini, bool withPassword) const
{
    ini.SetValue(Key("Basic/Init"), QString::number(init));
    ini.SetValue(Key("Basic/AutoPower"), TrueFalse(autoPower));
    ini.SetValue(Key("Login/AutoLogin"), TrueFalse(autoLogin));
    ini.SetValue(Key("Basic/StartRecordPlan"), TrueFalse(startRecordPlan));
    ini.SetValue(Key("Basic/RecoverPreview"), TrueFalse(recoverPreview));
    // Stores a step even when the field holds something else: 20 is written as 15. ApplyTo does
    // the same, so file and running program agree.
    ini.SetValue(Key("Basic/ReplayTime"), QString::number(ReplayMinutes(ReplayIndex(replayTime))));
    ini.SetValue(Key("Alarm/PopDialog"), TrueFalse(popDialog));
    ini.SetValue(Key("Alarm/PopEmap"), TrueFalse(popEmap));
    ini.SetValue(Key("Alarm/AcceptAll"), TrueFalse(acceptAll));
    ini.SetValue(Key("Alarm/EventDialog"), TrueFalse(eventDialog));
    for (const int slot : kSoundOrder)
        ini.SetValue(QStringLiteral("Alarm/") + Key(kSoundKeys[slot]), sounds[slot]);
    ini.SetValue(Key("Device/AutoFill"), TrueFalse(autoFill));
    ini.SetValue(Key("Device/Port"), port);
    ini.SetValue(Key("Device/UserName"), userName);
    // Without withPassword the key is left as ini has it, which is why WriteBackup removes it
    // beforehand.
    if (withPassword) {
        QString hex;
        // An empty password and a failed encryption both store an empty value, so the plain text
        // does not reach the file. DecryptPasswordFromHex in ReadBackup needs the same suffix.
        if (password.isEmpty() || !EncryptPasswordToHex(password, hex, QLatin1String(kDevicePasswordSuffix)))
            hex.clear();
        ini.SetValue(Key("Device/PassWord"), hex);
    }
    ini.SetValue(Key("System/isCheck"), TrueFalse(isCheck));
    ini.SetValue(Key("System/CheckDate"), QString::number(checkDate));
    ini.SetValue(Key("System/CheckTime"), checkTime);
    ini.SetValue(Key("System/Language"), language);
    ini.SetValue(Key("System/Maxtype"), TrueFalse(maxtype));
    ini.SetValue(Key("Storage/PicturePath"), picturePath);
    ini.SetValue(Key("Storage/HandleRecordPath"), handleRecordPath);
    ini.SetValue(Key("Storage/RemoteRecordPath"), remoteRecordPath);
    ini.SetValue(Key("Storage/BackupRecordPath"), backupRecordPath);
    ini.SetValue(Key("Storage/Picture"), QString::number(picture));
    ini.SetValue(Key("Storage/Record"), QString::number(record));
    ini.SetValue(Key("Storage/MiniLimitSpace"), QString::number(miniLimitSpace));
    ini.SetValue(Key("Storage/HandlePackInterval"), QString::number(handlePackInterval));
    ini.SetValue(Key("Storage/TimePackInterval"), QString::number(timePackInterval));
    ini.SetValue(Key("Storage/isCover"), TrueFalse(isCover));
    ini.SetValue(Key("Logs/AlarmLogSaveTime"), QString::number(alarmLogSaveTime));
    ini.SetValue(Key("Logs/SystemLogSaveTime"), QString::number(systemLogSaveTime));
    ini.SetValue(Key("style/style"), QString::number(style));
}

// Fills only folders that are empty or hold nothing but spaces; a chosen folder stays. Without a
// data folder there is nothing to derive a default from, so the fields are left alone.
void CSettingsValues::UseDefaultFolders(const QString& dataFolder)
{
    if (dataFolder.isEmpty())
        return;
    const std::pair<const char*, QString*> folders[] = {
        {"Storage/PicturePath", &picturePath},
        {"Storage/HandleRecordPath", &handleRecordPath},
        {"Storage/RemoteRecordPath", &remoteRecordPath},
        {"Storage/BackupRecordPath", &backupRecordPath},
    };
    // field points at a member of this object, so the assignment changes the setting directly.
    for (const auto& [key, field] : folders)
        if (field->trimmed().isEmpty())
            *field = CConfigEntries::DefaultFolder(dataFolder, Key(key));
}

// Stores the values, password included, but leaves the running program as it is; ApplyTo does that
// part. False comes with a reason in error when one is asked for.
bool CSettingsValues::WriteConfig(const QString& path, QString* error) const
{
    if (path.isEmpty()) {
        if (error)
            *error = Tr(LANG_KEY("Main.There is no data folder."));
        return false;
    }
    CSettingsEdit ini(path);
    Write(ini, true);
    return Commit(ini, error);
}

void CSettingsValues::ApplyTo(CAppContext& c) const
{
    // Texts go through the settings object's lock: logic threads read the folders while the
    // operator saves.
    c.nInit = init;
    c.bAutoPower = autoPower;
    c.bAutoLogin = autoLogin;
    c.bStartRecordPlan = startRecordPlan;
    c.bRecoverPreview = recoverPreview;
    // Snapped to a step as in Write, so the program does not run with a time that differs from the
    // stored one.
    c.nReplayTime = ReplayMinutes(ReplayIndex(replayTime));
    c.bPopDialog = popDialog;
    c.bPopEmap = popEmap;
    c.bAcceptAll = acceptAll;
    c.bEventDialog = eventDialog;
    // Covers each slot, also slot 9, which has no key: its text travels through FromContext and
    // ApplyTo but is not stored.
    for (int i = 0; i < kSoundCount; ++i)
        c.SetAlarmSound(i, sounds[i]);
    // The device defaults take effect at once, not at the next start.
    c.bAutoFill = autoFill;
    c.SetText(&CAppContext::strDevicePort, port);
    c.SetText(&CAppContext::strDeviceUserName, userName);
    c.SetText(&CAppContext::strDevicePassWord, password);
    c.bIsCheck = isCheck;
    c.nCheckDate = checkDate;
    c.SetText(&CAppContext::strCheckTime, checkTime);
    c.SetText(&CAppContext::strLanguage, language);
    c.bMaxtype = maxtype;
    c.SetText(&CAppContext::strPicturePath, picturePath);
    c.SetText(&CAppContext::strHandleRecordPath, handleRecordPath);
    c.SetText(&CAppContext::strRemoteRecordPath, remoteRecordPath);
    c.SetText(&CAppContext::strBackupRecordPath, backupRecordPath);
    c.nPicture = picture;
    c.nRecord = record;
    c.nMiniLimitSpace = miniLimitSpace;
    c.nHandlePackInterval = handlePackInterval;
    c.nTimePackInterval = timePackInterval;
    c.bIsCover = isCover;
    c.nAlarmLogSaveTime = alarmLogSaveTime;
    c.nSystemLogSaveTime = systemLogSaveTime;
    // The skin is chosen at start only: the running program keeps the one it has.
}

// Writes the same keys as WriteConfig plus the marker, without which ReadBackup refuses the file.
bool CSettingsValues::WriteBackup(const QString& path, bool withPassword, QString* error) const
{
    CSettingsEdit ini(path);
    ini.SetValue(Key(kMarkerKey), Key(kMarker));
    // The path may name an existing backup that holds a password. Write skips the key in this
    // case, so the old one has to be taken out here.
    if (!withPassword)
        ini.Remove(Key("Device/PassWord"));
    Write(ini, withPassword);
    return Commit(ini, error);
}

// Case does not matter: "office.INI" stays, while "office.cfg" becomes "office.cfg.ini". An empty
// name stays empty instead of turning into a bare ".ini".
QString CSettingsValues::BackupFileName(const QString& chosen)
{
    if (chosen.isEmpty() || chosen.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".ini");
}

namespace {
// Checks the keys of a backup file one by one; a key that is absent leaves its value and is
// counted as missing.
class BackupReader
{
public:
    // Keeps references to both arguments, so they must outlive the reader; in ReadBackup they do,
    // being a local declared earlier and a parameter.
    BackupReader(const QSettings& ini, const CSettingsValues::FolderCheck& check) : m_ini(ini), m_check(check) {}

    QStringList problems;
    QStringList missing;

    // The stored text of a key that is there; false (and counted missing) otherwise.
    bool Present(const char* key, QString& text)
    {
        if (!m_ini.contains(Key(key))) {
            missing << Key(key);
            return false;
        }
        text = Text(m_ini, key);
        return true;
    }

    // Gives lines such as "Basic/Init=9: " followed by the reason. The field concerned keeps its
    // value, and reading goes on with the next key.
    void Fault(const char* key, const QString& text, const QString& why)
    {
        problems << Key(key) + QLatin1Char('=') + text + QStringLiteral(": ") + why;
    }

    // The comparison is exact, so "True" or "1" is a fault and not a guess.
    void Flag(const char* key, bool& field)
    {
        QString text;
        if (!Present(key, text))
            return;
        // "flase" is how the login dialog writes false into Config.ini.
        if (text == QLatin1String("true") || text == QLatin1String("false") || text == QLatin1String("flase"))
            field = text == QLatin1String("true");
        else
            Fault(key, text, Tr(LANG_KEY("Main.not true or false.")));
    }

    // Spaces around the number are tolerated, both bounds are allowed, and text that toInt rejects
    // is reported with the same range message as a number outside it.
    void Number(const char* key, int& field, int low, int high)
    {
        QString text;
        if (!Present(key, text))
            return;
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok && value >= low && value <= high)
            field = value;
        else
            Fault(key, text, Tr(LANG_KEY("Main.not a whole number from %1 to %2.")).arg(low).arg(high));
    }

    void Words(const char* key, QString& field) // any text, as a save takes it
    {
        QString text;
        if (Present(key, text))
            field = text;
    }

    // Uses the same choice of check as Problems, so a folder is judged alike whether it comes from
    // a backup or from the dialog.
    void Folder(const char* key, QString& field)
    {
        QString text;
        if (!Present(key, text))
            return;
        const QString why = m_check ? m_check(text) : CSettingsValues::FolderProblem(text);
        if (why.isEmpty())
            field = text;
        else
            Fault(key, text, why);
    }

private:
    const QSettings& m_ini;
    const CSettingsValues::FolderCheck& m_check;
};

// Looks at the last byte only. A cut can leave a value that still reads as valid, such as 30
// shortened to 3, which the checks per key cannot notice. An empty or unreadable file gives false
// here, as the marker test in ReadBackup deals with it. A file edited by hand must end with a line
// break as well.
bool EndsInsideLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    file.seek(file.size() - 1);
    char last = 0;
    return file.getChar(&last) && last != '\n';
}
} // namespace

// Returns true only when no present key has a fault; otherwise this object stays as it was and
// problems holds the reasons. Absent keys are not faults: they keep the present values, and their
// names go to missing, which is filled on success only. The new values are neither saved nor
// applied here.
bool CSettingsValues::ReadBackup(const QString& path, QStringList* problems, QStringList* missing,
                                 const FolderCheck& check)
{
    auto refuse = [problems](const QStringList& lines) {
        if (problems)
            *problems = lines;
        return false;
    };
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return refuse({Tr(LANG_KEY("Main.The file is not a settings backup."))});
    const QSettings ini(path, QSettings::IniFormat);
    // Also catches an empty file, where the marker reads as an empty string.
    if (ini.status() != QSettings::NoError || Text(ini, kMarkerKey) != QLatin1String(kMarker))
        return refuse({Tr(LANG_KEY("Main.The file is not a settings backup."))});

    // Checked into a copy: a file with any fault changes nothing.
    CSettingsValues v = *this;
    // Gathers faults from here on without returning early, so one attempt shows the operator the
    // full list.
    BackupReader r(ini, check);
    if (EndsInsideLine(path))
        r.problems << Tr(LANG_KEY("Main.The file ends inside a line: it was cut short."));
    r.Number("Basic/Init", v.init, 0, 2);
    r.Flag("Login/AutoLogin", v.autoLogin);
    r.Flag("Basic/AutoPower", v.autoPower);
    r.Flag("Basic/StartRecordPlan", v.startRecordPlan);
    r.Flag("Basic/RecoverPreview", v.recoverPreview);
    QString text;
    if (r.Present("Basic/ReplayTime", text)) {
        bool ok = false;
        const int minutes = text.trimmed().toInt(&ok);
        // Asks for an exact step, unlike ReplayIndex: 12 is a fault here and is not rounded down
        // to 10.
        if (ok && std::find(std::begin(kReplaySteps), std::end(kReplaySteps), minutes) != std::end(kReplaySteps))
            v.replayTime = minutes;
        else
            r.Fault("Basic/ReplayTime", text, Tr(LANG_KEY("Main.not one of 1, 5, 10, 15, 30 or 60.")));
    }
    r.Flag("Alarm/PopDialog", v.popDialog);
    r.Flag("Alarm/PopEmap", v.popEmap);
    r.Flag("Alarm/AcceptAll", v.acceptAll);
    r.Flag("Alarm/EventDialog", v.eventDialog);
    // The joined key is a temporary that lives until the call ends. That is enough, because Words
    // keeps only a QString made from it.
    for (const int slot : kSoundOrder)
        r.Words((QByteArrayLiteral("Alarm/") + kSoundKeys[slot]).constData(), v.sounds[slot]);
    r.Flag("Device/AutoFill", v.autoFill);
    if (r.Present("Device/Port", text)) {
        const QString why = PortProblem(text);
        if (why.isEmpty())
            v.port = text;
        else
            r.Fault("Device/Port", text, why);
    }
    r.Words("Device/UserName", v.userName);
    // Left out of most backups on purpose: not counted as missing.
    if (ini.contains(Key("Device/PassWord"))) {
        const QString stored = Text(ini, "Device/PassWord");
        QString typed;
        // A key stored empty skips the decryption and leaves typed empty, which clears the
        // password; an absent key keeps the present one. The fault line is put together by hand
        // because Fault would show the stored text.
        if (stored.isEmpty() || DecryptPasswordFromHex(stored, typed, QLatin1String(kDevicePasswordSuffix)))
            v.password = typed;
        else
            r.problems << Key("Device/PassWord") + QStringLiteral(": ")
                    + Tr(LANG_KEY("Main.cannot be deciphered with this program's key."));
    }
    r.Flag("System/isCheck", v.isCheck);
    r.Number("System/CheckDate", v.checkDate, 0, 7);
    if (r.Present("System/CheckTime", text)) {
        // Text such as "25:00" gives an invalid time and is reported. A valid time is formatted
        // again, so checkTime holds either hh:mm or nothing.
        const QTime time = QTime::fromString(text, QStringLiteral("hh:mm"));
        if (time.isValid() || text.isEmpty()) // empty: no time set, so no check runs
            v.checkTime = time.isValid() ? time.toString(QStringLiteral("hh:mm")) : QString();
        else
            r.Fault("System/CheckTime", text, Tr(LANG_KEY("Main.not a time of the form hh:mm.")));
    }
    if (r.Present("System/Language", text)) {
        const auto& listed = CInitLanguage::GetInstance()->Languages();
        const bool known = std::any_of(listed.begin(), listed.end(),
                                       [&text](const CLanguageInfo& l) { return l.strLanguage == text; });
        // With no languages listed there is nothing to compare with, so any name that is not empty
        // is taken.
        if (!text.isEmpty() && (known || listed.isEmpty()))
            v.language = text;
        else
            r.Fault("System/Language", text, Tr(LANG_KEY("Main.not a language of this program.")));
    }
    r.Flag("System/Maxtype", v.maxtype);
    r.Folder("Storage/PicturePath", v.picturePath);
    r.Folder("Storage/HandleRecordPath", v.handleRecordPath);
    r.Folder("Storage/RemoteRecordPath", v.remoteRecordPath);
    r.Folder("Storage/BackupRecordPath", v.backupRecordPath);
    r.Number("Storage/Picture", v.picture, 0, 1);
    r.Number("Storage/Record", v.record, 0, 2);
    r.Number("Storage/MiniLimitSpace", v.miniLimitSpace, 0, kMaxLimitSpace);
    r.Number("Storage/HandlePackInterval", v.handlePackInterval, 0, kMaxPackInterval);
    r.Number("Storage/TimePackInterval", v.timePackInterval, 0, kMaxPackInterval);
    r.Flag("Storage/isCover", v.isCover);
    r.Number("Logs/AlarmLogSaveTime", v.alarmLogSaveTime, 0, kMaxLogKeepTime);
    r.Number("Logs/SystemLogSaveTime", v.systemLogSaveTime, 0, kMaxLogKeepTime);
    // Starts at 1, because 0 is what FromContext treats as no skin stored.
    r.Number("style/style", v.style, 1, 2);

    // The assignment below must stay behind this test, as it is what keeps a faulty file from
    // changing only some of the settings.
    if (!r.problems.isEmpty())
        return refuse(r.problems);
    *this = v;
    // Clears what an earlier attempt may have left, so a caller can reuse the list.
    if (problems)
        problems->clear();
    if (missing)
        *missing = r.missing;
    return true;
}

// Compares the raw fields: replay times of 10 and 12 differ although both are stored as 10. A
// field left out of the chain would let a change to it pass as no change.
bool CSettingsValues::operator==(const CSettingsValues& o) const
{
    // The sounds are an array, so they are compared slot by slot, including slot 9, which has no
    // key.
    for (int i = 0; i < kSoundCount; ++i)
        if (sounds[i] != o.sounds[i])
            return false;
    return init == o.init && autoPower == o.autoPower && autoLogin == o.autoLogin
        && startRecordPlan == o.startRecordPlan && recoverPreview == o.recoverPreview && replayTime == o.replayTime
        && popDialog == o.popDialog && popEmap == o.popEmap && acceptAll == o.acceptAll && eventDialog == o.eventDialog
        && autoFill == o.autoFill && port == o.port && userName == o.userName && password == o.password
        && isCheck == o.isCheck && checkDate == o.checkDate && checkTime == o.checkTime && language == o.language
        && maxtype == o.maxtype && picturePath == o.picturePath && handleRecordPath == o.handleRecordPath
        && remoteRecordPath == o.remoteRecordPath && backupRecordPath == o.backupRecordPath && picture == o.picture
        && record == o.record && miniLimitSpace == o.miniLimitSpace && handlePackInterval == o.handlePackInterval
        && timePackInterval == o.timePackInterval && isCover == o.isCover && alarmLogSaveTime == o.alarmLogSaveTime
        && systemLogSaveTime == o.systemLogSaveTime && style == o.style;
}
