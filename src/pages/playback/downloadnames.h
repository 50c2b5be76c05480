#pragma once

#include "core/playbackrecords.h"

#include <QString>
#include <QTimeZone>

// File names of downloads. Device names and addresses come from outside (imports, cloud
// sharing), so they are reduced to a plain name before they become part of a path.
class CDownloadNames
{
public:
    static constexpr int kMaxNamePart = 64;
    // The path goes to the request handle in a 255-byte text field.
    static constexpr int kMaxPathBytes = 255;

    // Characters outside [A-Za-z0-9 _.-] become "_", ".." goes, the length is capped; never empty.
    static QString SafeName(const QString& text);
    // ".jpg" for pictures; else ".h264", or by the record format setting (1 ".avi", 2 ".mp4")
    // unless the device's SDK number is 4.
    static QString Extension(bool picture, int sdkNumber, int recordSetting);
    // "00_<sdk %02d>_<device>_<channel+1>_<yyyyMMdd_hhmmss><ext>" of a record file download.
    static QString FileName(int sdkNumber, const QString& deviceText, int channel, qint64 start, const QString& ext,
                            const QTimeZone& zone);
    // "00_<address>_<channel+1 %02d>_<yyyyMMdd_hhmmss-hhmmss><ext>" of a time range download.
    static QString TimeRangeName(const QString& address, int channel, qint64 start, qint64 end, const QString& ext,
                                 const QTimeZone& zone);
    // The folder and the name joined with the platform's separator.
    static QString JoinPath(const QString& folder, const QString& name);
    static bool FitsHandle(const QString& path) { return path.toUtf8().size() <= kMaxPathBytes; }
    // Where a download is written until it is whole: "<folder>/<name>.part.<ext>"; a cut one keeps
    // that name. The extension stays last: the device SDK picks a file download's container by it.
    static QString PartPath(const QString& path);
    // Where a try that goes on from a cut part file writes the rest: "<name>.rest.part.<ext>".
    static QString RestPath(const QString& path);
    // The n-th name of the same file (n > 1): "<folder>/<name> (n).<ext>".
    static QString Numbered(const QString& path, int n);
    // A size in bytes as the list shows it: "980 B", "512 KB", "1.5 MB", "2.25 GB".
    static QString SizeText(qint64 bytes);
    // The size of a record in bytes: a device states bytes, the local index keeps KB.
    static qint64 RecordBytes(const VG_Record_File_Info& record);
};
