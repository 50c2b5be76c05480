#pragma once

#include <QDateTime>
#include <QString>

// Names of the backup program's recordings: device id, device name, channel (from 1), local start
// time and record kind, "7_Gate_1_1_20261214_053000_regular.avi" (a "_2" before the extension
// when two start within one second). The name alone says what a file holds, so a file a crash
// left unindexed can be indexed from it.
class CKelvoFileName
{
public:
    struct Parts
    {
        int deviceId = 0;
        int channel = 0; // 0-based
        QDateTime start;
        int recordType = 0; // the index's record types: 3 regular, 2 motion, 1 alarm
    };

    // A path in folder that no file has yet. Device names are outside text: only plain
    // characters reach the name.
    static QString Make(const QString& folder, int deviceId, const QString& deviceName, int channel,
                        const QDateTime& start, int recordType);
    // False for names of other programs' files.
    static bool Parse(const QString& fileName, Parts* parts);
    static QString KindText(int recordType);

    // The folder the program records into: [Storage] BackupRecordPath of Config.ini, or
    // "BackupRecordPath" in the data folder when the setting is empty (empty without either).
    static QString RecordFolder(const QString& dataFolder, const QString& setting);
    // True for an AVI whose writer never finished it (a crash): its main header still says it
    // holds no pictures. The program's start rewrites such a file before it indexes it.
    static bool IsUnfinished(const QString& path);
};
