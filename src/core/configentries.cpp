/*
 * Holds the fixed table of Config.ini entries with their fallback values and turns it into a list
 * for a given data folder. All walks the table in order; a row without a text is a folder, whose
 * value DefaultFolder builds from a second, smaller table. The two tables are tied by their key
 * strings alone, so a key changed in one must change in the other. Nothing here reads or writes a
 * file.
 */
#include "core/configentries.h"

#include <QFileInfo>

namespace {
struct Folder
{
    const char* key;
    // Joined straight onto the data folder, so the leading slash is the separator.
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
// The settings the program reads, with the value it uses without them, which is what a save writes
// in their place: an empty value is an empty text (no sound, no default port).
const Setting kSettings[] = {
    {"style/style", "1"},
    {"System/Language", "English"},
    {"Basic/Init", "0"},
    {"Basic/Scale", "0"},
    {"Basic/AutoPower", "false"},
    {"Basic/StartRecordPlan", "false"},
    {"Basic/RecoverPreview", "false"},
    {"Basic/ReplayTime", "1"},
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
    {"System/CheckDate", "0"},
    {"System/CheckTime", ""},
    {"Storage/PicturePath", nullptr},
    {"Storage/HandleRecordPath", nullptr},
    {"Storage/RemoteRecordPath", nullptr},
    {"Storage/BackupRecordPath", nullptr},
    {"Storage/Picture", "0"},
    {"Storage/Record", "0"},
    {"Storage/MiniLimitSpace", "0"},
    {"Storage/HandlePackInterval", "0"},
    {"Storage/TimePackInterval", "0"},
    {"Storage/isCover", "false"},
    {"Logs/AlarmLogSaveTime", "0"},
    {"Logs/SystemLogSaveTime", "0"},
    {"tervel/ServerIP", ""},
    {"tervel/ServerPort", "0"},
    {"tervel/LoginName", ""},
    {"tervel/LoginPwd", ""},
    {"tervel/type", "0"},
    {"P2P/p2p", "0"},
};
} // namespace

// With dataFolder "/data" and key "Storage/PicturePath" the first row matches and the result is
// "/data/Picture".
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
        // The test is on the pointer: "" counts as a value and stays an empty text, only nullptr
        // goes to DefaultFolder. A nullptr row without a partner in kFolders would come out empty.
        entries.append({key, s.value ? QString::fromLatin1(s.value) : DefaultFolder(dataFolder, key)});
    }
    return entries;
}

bool CConfigEntries::IsConfig(const QString& path)
{
    // Compares the last part of the path alone, case included: "/a/Config.ini" matches,
    // "/a/config.ini" does not.
    return QFileInfo(path).fileName() == QLatin1String("Config.ini");
}
