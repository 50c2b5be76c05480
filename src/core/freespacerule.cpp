#include "core/freespacerule.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/recordingwrites.h"
#include "sizewords.h"

#include <QFile>
#include <QString>

#include <sys/statvfs.h>

#include <limits>

qint64 CFreeSpaceRule::MinimumBytes(int gigabytes)
{
    return qMax(1, gigabytes) * kGigabyte;
}

qint64 CFreeSpaceRule::MarginBytes(int checkMs)
{
    return MarginFor(CRecordingWrites::BytesPerSecond(), checkMs);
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
    const qint64 kept = minimum + qMax<qint64>(0, margin);
    const QString keptText = free < 0 ? SizeText(kept) : CSizeWords::Apart(free, kept).second;
    if (margin <= 0)
        return keptText;
    return CInitLanguage::GetInstance()
        ->Translate(QStringLiteral(LANG_KEY("Tip.%1 (the minimum of %2 and %3 for what the recordings running now "
                                            "write until the next look)")))
        .arg(keptText, SizeText(minimum), SizeText(margin));
}

QString CFreeSpaceRule::FreeText(qint64 free, qint64 minimum, qint64 margin)
{
    return CSizeWords::Apart(free, minimum + qMax<qint64>(0, margin)).first;
}

qint64 CFreeSpaceRule::FreeBytes(const QString& path)
{
    struct statvfs st;
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    const quint64 block = st.f_frsize ? st.f_frsize : st.f_bsize;
    return qint64(qMin<quint64>(quint64(st.f_bavail) * block, quint64(std::numeric_limits<qint64>::max())));
}
