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
