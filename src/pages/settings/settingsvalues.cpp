#include "pages/settings/settingsvalues.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/devicepassword.h"
#include "core/initlanguage.h"
#include "core/privatefile.h"
#include "core/toolfunction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTime>

#include <iterator>

namespace {
const int kReplaySteps[] = {1, 5, 10, 15, 30, 60};

const char* const kSoundKeys[CSettingsValues::kSoundCount] = {
    "Alarm_Alarm",     "Alarm_Motion",      "Alarm_Shelter",    "Alarm_Lost",    "Alarm_DiskFul",
    "Alarm_DiskError", "Alarm_SoundDetect", "Alarm_Disconnect", "Alarm_Analyze", nullptr,
    "Alarm_Sys",       "Alarm_VideoFace",   "Alarm_VideoHuman",
};
// The order in which the dialog writes its sound keys: slot 10 last.
const int kSoundOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 10};

const char* const kMarkerKey = "Orlix/ConfigType";
const char* const kMarker = "SystemConfig";

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

QString TrueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The value as stored; a value with commas, which the INI reader splits, is joined back.
QString Text(const QSettings& ini, const char* key)
{
    const QVariant v = ini.value(Key(key), QString());
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// An existing file marked read-only stays as it is, also for a user the system lets write anyway.
bool ReadOnlyFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !QFileInfo(path).isWritable() || !(QFile::permissions(path) & writeBits);
}

bool Commit(QSettings& ini, QString* error)
{
    if (CPrivateFile::CommitSettings(ini))
        return true;
    if (error)
        *error = ini.status() == QSettings::AccessError
            ? Tr(LANG_KEY("Main.The file cannot be written:")) + QLatin1Char(' ') + ini.fileName()
            : Tr(LANG_KEY("Main.The file is not a settings file:")) + QLatin1Char(' ') + ini.fileName();
    return false;
}
} // namespace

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
    const int stored = ctx.strDataFolder.isEmpty()
        ? 0
        : CAppContext::StyleFromConfig(ctx.strDataFolder + QStringLiteral("/Config.ini"), folderName);
    v.style = stored ? stored : ctx.nStyle;
    return v;
}

int CSettingsValues::ReplayIndex(int minutes)
{
    int index = 0;
    for (int i = 1; i < int(std::size(kReplaySteps)); ++i)
        if (minutes >= kReplaySteps[i])
            index = i;
    return index;
}

int CSettingsValues::ReplayMinutes(int index)
{
    return index >= 0 && index < int(std::size(kReplaySteps)) ? kReplaySteps[index] : kReplaySteps[0];
}

const char* CSettingsValues::SoundKey(int slot)
{
    return slot >= 0 && slot < kSoundCount ? kSoundKeys[slot] : nullptr;
}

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

QStringList CSettingsValues::Problems() const
{
    QStringList lines;
    if (init < 0 || init > 2)
        lines << Tr(LANG_KEY("Main.Choose the page shown at start."));
    if (checkDate < 0 || checkDate > 7)
        lines << Tr(LANG_KEY("Main.Choose the day of the time check."));
    if (picture != 0 && picture != 1)
        lines << Tr(LANG_KEY("Main.Choose the snapshot picture type."));
    if (record < 0 || record > 2)
        lines << Tr(LANG_KEY("Main.Choose the record file type."));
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
        const QString why = FolderProblem(f.path);
        if (!why.isEmpty())
            lines << Tr(f.label) + QLatin1Char(' ') + f.path + QStringLiteral(": ") + why;
    }
    return lines;
}

void CSettingsValues::Write(QSettings& ini, bool withPassword) const
{
    ini.setValue(Key("Basic/Init"), QString::number(init));
    ini.setValue(Key("Basic/AutoPower"), TrueFalse(autoPower));
    ini.setValue(Key("Login/AutoLogin"), TrueFalse(autoLogin));
    ini.setValue(Key("Basic/StartRecordPlan"), TrueFalse(startRecordPlan));
    ini.setValue(Key("Basic/RecoverPreview"), TrueFalse(recoverPreview));
    ini.setValue(Key("Basic/ReplayTime"), QString::number(ReplayMinutes(ReplayIndex(replayTime))));
    ini.setValue(Key("Alarm/PopDialog"), TrueFalse(popDialog));
    ini.setValue(Key("Alarm/PopEmap"), TrueFalse(popEmap));
    ini.setValue(Key("Alarm/AcceptAll"), TrueFalse(acceptAll));
    ini.setValue(Key("Alarm/EventDialog"), TrueFalse(eventDialog));
    for (const int slot : kSoundOrder)
        ini.setValue(QStringLiteral("Alarm/") + Key(kSoundKeys[slot]), sounds[slot]);
    ini.setValue(Key("Device/AutoFill"), TrueFalse(autoFill));
    ini.setValue(Key("Device/Port"), port);
    ini.setValue(Key("Device/UserName"), userName);
    if (withPassword) {
        QString hex;
        if (password.isEmpty() || !EncryptPasswordToHex(password, hex, QLatin1String(kDevicePasswordSuffix)))
            hex.clear();
        ini.setValue(Key("Device/PassWord"), hex);
    }
    ini.setValue(Key("System/isCheck"), TrueFalse(isCheck));
    ini.setValue(Key("System/CheckDate"), QString::number(checkDate));
    ini.setValue(Key("System/CheckTime"), checkTime);
    ini.setValue(Key("System/Language"), language);
    ini.setValue(Key("System/Maxtype"), TrueFalse(maxtype));
    ini.setValue(Key("Storage/PicturePath"), picturePath);
    ini.setValue(Key("Storage/HandleRecordPath"), handleRecordPath);
    ini.setValue(Key("Storage/RemoteRecordPath"), remoteRecordPath);
    ini.setValue(Key("Storage/BackupRecordPath"), backupRecordPath);
    ini.setValue(Key("Storage/Picture"), QString::number(picture));
    ini.setValue(Key("Storage/Record"), QString::number(record));
    ini.setValue(Key("Storage/MiniLimitSpace"), QString::number(miniLimitSpace));
    ini.setValue(Key("Storage/HandlePackInterval"), QString::number(handlePackInterval));
    ini.setValue(Key("Storage/TimePackInterval"), QString::number(timePackInterval));
    ini.setValue(Key("Storage/isCover"), TrueFalse(isCover));
    ini.setValue(Key("Logs/AlarmLogSaveTime"), QString::number(alarmLogSaveTime));
    ini.setValue(Key("Logs/SystemLogSaveTime"), QString::number(systemLogSaveTime));
    ini.setValue(Key("style/style"), QString::number(style));
}

bool CSettingsValues::WriteConfig(const QString& path, QString* error) const
{
    if (path.isEmpty()) {
        if (error)
            *error = Tr(LANG_KEY("Main.There is no data folder."));
        return false;
    }
    // A read-only file is reported, not replaced behind the operator's back.
    if (ReadOnlyFile(path)) {
        if (error)
            *error = Tr(LANG_KEY("Main.The file cannot be written:")) + QLatin1Char(' ') + path;
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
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
    c.nReplayTime = ReplayMinutes(ReplayIndex(replayTime));
    c.bPopDialog = popDialog;
    c.bPopEmap = popEmap;
    c.bAcceptAll = acceptAll;
    c.bEventDialog = eventDialog;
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

bool CSettingsValues::WriteBackup(const QString& path, bool withPassword, QString* error) const
{
    if (ReadOnlyFile(path)) {
        if (error)
            *error = Tr(LANG_KEY("Main.The file cannot be written:")) + QLatin1Char(' ') + path;
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(Key(kMarkerKey), Key(kMarker));
    if (!withPassword)
        ini.remove(Key("Device/PassWord"));
    Write(ini, withPassword);
    return Commit(ini, error);
}

bool CSettingsValues::ReadBackup(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError || Text(ini, kMarkerKey) != QLatin1String(kMarker))
        return false;
    auto flag = [&ini](const char* key) { return Text(ini, key) == QLatin1String("true"); };
    auto number = [&ini](const char* key) { return LeadingInt(Text(ini, key)); };

    init = Text(ini, "Basic/Init").toInt();
    autoLogin = flag("Login/AutoLogin");
    autoPower = flag("Basic/AutoPower");
    startRecordPlan = flag("Basic/StartRecordPlan");
    recoverPreview = flag("Basic/RecoverPreview");
    replayTime = ReplayMinutes(ReplayIndex(number("Basic/ReplayTime")));
    popDialog = flag("Alarm/PopDialog");
    popEmap = flag("Alarm/PopEmap");
    acceptAll = flag("Alarm/AcceptAll");
    eventDialog = flag("Alarm/EventDialog");
    for (int i = 0; i < kSoundCount; ++i)
        if (kSoundKeys[i])
            sounds[i] = Text(ini, (QStringLiteral("Alarm/") + Key(kSoundKeys[i])).toLatin1().constData());
    autoFill = flag("Device/AutoFill");
    port = Text(ini, "Device/Port");
    userName = Text(ini, "Device/UserName");
    // Left out of most backups; a text that does not decipher keeps the current password.
    QString typed;
    const QString stored = Text(ini, "Device/PassWord");
    if (ini.contains(Key("Device/PassWord"))
        && (stored.isEmpty() || DecryptPasswordFromHex(stored, typed, QLatin1String(kDevicePasswordSuffix))))
        password = typed;
    isCheck = flag("System/isCheck");
    checkDate = Text(ini, "System/CheckDate").toInt(); // a day outside 0-7 leaves none chosen
    const QTime time = QTime::fromString(Text(ini, "System/CheckTime"), QStringLiteral("hh:mm"));
    if (time.isValid())
        checkTime = time.toString(QStringLiteral("hh:mm"));
    if (!Text(ini, "System/Language").isEmpty())
        language = Text(ini, "System/Language");
    maxtype = flag("System/Maxtype");
    picturePath = Text(ini, "Storage/PicturePath");
    handleRecordPath = Text(ini, "Storage/HandleRecordPath");
    remoteRecordPath = Text(ini, "Storage/RemoteRecordPath");
    backupRecordPath = Text(ini, "Storage/BackupRecordPath");
    const int pictureValue = Text(ini, "Storage/Picture").toInt();
    if (pictureValue == 0 || pictureValue == 1)
        picture = pictureValue;
    const int recordValue = Text(ini, "Storage/Record").toInt();
    if (recordValue >= 0 && recordValue <= 2)
        record = recordValue;
    miniLimitSpace = number("Storage/MiniLimitSpace");
    handlePackInterval = number("Storage/HandlePackInterval");
    timePackInterval = number("Storage/TimePackInterval");
    isCover = flag("Storage/isCover");
    alarmLogSaveTime = number("Logs/AlarmLogSaveTime");
    systemLogSaveTime = number("Logs/SystemLogSaveTime");
    const int styleValue = Text(ini, "style/style").toInt();
    if (styleValue == 1 || styleValue == 2)
        style = styleValue;
    return true;
}

bool CSettingsValues::operator==(const CSettingsValues& o) const
{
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
