#include "core/configentries.h"

#include <QFileInfo>

namespace {
struct Folder
{
    const char* key;
    const char* name;
};
// Where the first run puts the folders; a folder entry is never written empty.
const Folder kFolders[] = {
    {"Storage/PicturePath", "/Picture"},
    {"Storage/HandleRecordPath", "/HandleRecord"},
    {"Storage/RemoteRecordPath", "/RemoteRecord"},
    {"Storage/BackupRecordPath", "/BackupRecordPath"},
};

struct Setting
{
    const char* key;
    const char* value; // nullptr: a folder (kFolders)
};
// The settings the program reads, with what it uses without them: an empty text reads as not set,
// false or 0, as the settings object takes a missing key.
const Setting kSettings[] = {
    {"style/style", "1"},
    {"System/Language", "English"},
    {"Basic/Init", ""},
    {"Basic/Scale", ""},
    {"Basic/AutoPower", "false"},
    {"Basic/StartRecordPlan", "false"},
    {"Basic/RecoverPreview", "false"},
    {"Basic/ReplayTime", ""},
    {"Basic/Disablezucloud", "false"},
    {"Basic/Disablekocloud", "false"},
    {"Alarm/PopDialog", "false"},
    {"Alarm/PopEmap", "false"},
    {"Alarm/AcceptAll", "false"},
    {"Alarm/EventDialog", "false"},
    {"Alarm/Alarm_Alarm", ""},
    {"Alarm/Alarm_Motion", ""},
    {"Alarm/Alarm_Shelter", ""},
    {"Alarm/Alarm_Lost", ""},
    {"Alarm/Alarm_DiskFul", ""},
    {"Alarm/Alarm_DiskError", ""},
    {"Alarm/Alarm_SoundDetect", ""},
    {"Alarm/Alarm_Disconnect", ""},
    {"Alarm/Alarm_Analyze", ""},
    {"Alarm/Alarm_Sys", ""},
    {"Alarm/Alarm_VideoFace", ""},
    {"Alarm/Alarm_VideoHuman", ""},
    {"Device/AutoFill", "false"},
    {"Device/Port", ""},
    {"Device/UserName", ""},
    {"Device/PassWord", ""},
    {"System/Maxtype", "false"},
    {"System/isCheck", "false"},
    {"System/CheckDate", ""},
    {"System/CheckTime", ""},
    {"Storage/PicturePath", nullptr},
    {"Storage/HandleRecordPath", nullptr},
    {"Storage/RemoteRecordPath", nullptr},
    {"Storage/BackupRecordPath", nullptr},
    {"Storage/Picture", ""},
    {"Storage/Record", ""},
    {"Storage/MiniLimitSpace", ""},
    {"Storage/HandlePackInterval", ""},
    {"Storage/TimePackInterval", ""},
    {"Storage/isCover", "false"},
    {"Logs/AlarmLogSaveTime", ""},
    {"Logs/SystemLogSaveTime", ""},
    {"tervel/ServerIP", ""},
    {"tervel/ServerPort", ""},
    {"tervel/LoginName", ""},
    {"tervel/LoginPwd", ""},
    {"tervel/type", ""},
    {"P2P/p2p", ""},
};
} // namespace

QString CConfigEntries::DefaultFolder(const QString& dataFolder, const QString& key)
{
    for (const Folder& f : kFolders)
        if (key == QLatin1String(f.key))
            return dataFolder + QLatin1String(f.name);
    return QString();
}

QVector<CConfigEntries::Entry> CConfigEntries::All(const QString& dataFolder)
{
    QVector<Entry> entries;
    for (const Setting& s : kSettings) {
        const QString key = QString::fromLatin1(s.key);
        entries.append({key, s.value ? QString::fromLatin1(s.value) : DefaultFolder(dataFolder, key), true});
    }
    for (int i = 1; i <= 3; ++i) {
        entries.append({QStringLiteral("Login/Question%1").arg(i), QString(), false});
        entries.append({QStringLiteral("Login/Answer%1").arg(i), QString(), false});
    }
    return entries;
}

bool CConfigEntries::IsConfig(const QString& path)
{
    return QFileInfo(path).fileName() == QLatin1String("Config.ini");
}
