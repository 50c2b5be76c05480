#pragma once

#include <QDateTime>
#include <QString>

// Names of the files the live view writes: snapshots and local recordings. Device names come
// from users, cloud lists and LAN search answers, so they are cleaned before they become part
// of a file name.

// A name component safe inside one folder: separators, "..", control and reserved characters
// become "_", leading dots and trailing blanks or dots go, at most 64 characters; "_" when
// nothing is left.
QString SanitizeFileNameComponent(const QString& text);

// "[RealCapture][Gate_3]20240305_140709.jpg" for reason 14, else the alarm prefix
// ("[Alarm sensor][Gate_3]...") by the reason's alarm kind. channel is zero-based.
QString SnapshotFileName(int reason, const QString& deviceText, int channel, const QDateTime& when, bool bmp);

// "00_Gate_3_20240305_140709" plus the extension for the format and SDK number; format is
// changed to 0 when an H.265 stream is written raw (".h265").
QString RecordFileName(int sdkNumber, const QString& deviceName, int channel, const QDateTime& when, bool h265,
                       int& format);

// What a file name written above says; the device is its cleaned text, so it names a device only
// as far as cleaned names tell devices apart.
struct LiveFileNameParts
{
    QString prefix;     // snapshots: the text of the first brackets
    QString device;     // the cleaned device text
    int channel = 0;    // zero-based
    int sdkNumber = -1; // recordings: the SDK number
    QDateTime when;     // local time, to the second
};

// False for a name RecordFileName (with the number a second file of the same second gets)
// does not write.
bool ParseRecordFileName(const QString& name, LiveFileNameParts* parts);
// False for a name SnapshotFileName does not write.
bool ParseSnapshotFileName(const QString& name, LiveFileNameParts* parts);
// The snapshot reason a prefix of SnapshotFileName stands for in the current language: 14 for a
// manual capture, else the alarm code of the kind (11 for a prefix of no known kind).
int SnapshotReasonOfPrefix(const QString& prefix);
