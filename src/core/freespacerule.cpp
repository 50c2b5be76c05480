/*
 * Works out how much disk space must stay free and words it for the operator. Settings supply the
 * minimum and the record folder, the shared write rate supplies the margin, and the text functions
 * compare free space with the sum of both.
 */
#include "core/freespacerule.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/recordingwrites.h"
#include "sizewords.h"

#include <QString>

qint64 CFreeSpaceRule::MinimumBytes(int gigabytes)
{
    // 0 and negative settings count as 1; a setting of 5 gives 5368709120 bytes.
    return qMax(1, gigabytes) * kGigabyte;
}

qint64 CFreeSpaceRule::MarginBytes(int checkMs)
{
    return MarginBytes(CAppContext::GetInstance()->Text(&CAppContext::strHandleRecordPath), checkMs);
}

qint64 CFreeSpaceRule::MarginBytes(const QString& folder, int checkMs)
{
    return CRecordingWrites::Rate().MarginBytes(folder, checkMs);
}

qint64 CFreeSpaceRule::MarginFor(qint64 bytesPerSecond, int checkMs)
{
    return CWriteRate::MarginFor(bytesPerSecond, checkMs);
}

qint64 CFreeSpaceRule::SettingsMinimumBytes()
{
    return MinimumBytes(CAppContext::GetInstance()->nMiniLimitSpace);
}

QString CFreeSpaceRule::SizeText(qint64 bytes)
{
    return CSizeWords::Size(bytes);
}

QString CFreeSpaceRule::KeptText(qint64 minimum, qint64 margin, qint64 free)
{
    // A minimum of 5 GB and a margin of 512 MB keep 5.5 GB; a negative margin adds nothing.
    const qint64 kept = minimum + qMax<qint64>(0, margin);
    const QString keptText = free < 0 ? SizeText(kept) : CSizeWords::Apart(free, kept).second;
    if (margin <= 0)
        return keptText;
    return CInitLanguage::GetInstance()
        ->Translate(
            QStringLiteral(LANG_KEY("Tip.%1 (the minimum of %2 and %3 for what the disk loses until the next look)")))
        .arg(keptText, SizeText(minimum), SizeText(margin));
}

QString CFreeSpaceRule::FreeText(qint64 free, qint64 minimum, qint64 margin)
{
    // Uses the same sum as KeptText, so pass both the same figures or the two texts may not match.
    return CSizeWords::Apart(free, minimum + qMax<qint64>(0, margin)).first;
}

qint64 CFreeSpaceRule::FreeBytes(const QString& path)
{
    return CWriteRate::FreeBytes(path);
}
