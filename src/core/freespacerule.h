#pragma once

#include "writerate.h"

#include <QString>
#include <QtGlobal>

// How much of the record folder's disk stays free. The operator sets the minimum in whole GB
// ([Storage] MiniLimitSpace, as the settings show it). Recordings go on writing between two looks
// at the disk, so the cleanup starts a margin above the minimum: what the disk loses until the
// next look, the larger of what the recordings running now write (CRecordingWrites) and how fast
// its free space fell over the last looks (the backup program's writes on a shared disk too);
// nothing while none runs.
class CFreeSpaceRule
{
public:
    static constexpr qint64 kGigabyte = qint64(1024) * 1024 * 1024;
    // How often the free space is looked at while recordings run.
    static constexpr int kCheckMs = 5000;
    // The most all recordings together are counted at in a second.
    static constexpr qint64 kWriteBytesPerSecond = CWriteRate::kMostBytesPerSecond;

    // 0 GB keeps one, as the backup program does.
    static qint64 MinimumBytes(int gigabytes);
    // What the record folder's disk loses in checkMs while recordings run (CWriteRate::MarginBytes).
    static qint64 MarginBytes(int checkMs = kCheckMs);
    static qint64 MarginBytes(const QString& folder, int checkMs = kCheckMs);
    // What bytesPerSecond brings in checkMs, bounded.
    static qint64 MarginFor(qint64 bytesPerSecond, int checkMs);
    // The settings' minimum of this installation.
    static qint64 SettingsMinimumBytes();
    // Bytes free to this user on the disk of path; -1 when it cannot be read.
    static qint64 FreeBytes(const QString& path);
    // Bytes as the operator reads them ("512 MB", "1.5 GB").
    static QString SizeText(qint64 bytes);
    // What is kept free, for the operator: the minimum, and with a margin both and their sum. free,
    // when given, is what it is compared with: the kept figure reads apart from it where they
    // differ (CSizeWords::Apart).
    static QString KeptText(qint64 minimum, qint64 margin, qint64 free = -1);
    // The free space said beside KeptText, apart from what is kept.
    static QString FreeText(qint64 free, qint64 minimum, qint64 margin);
};
