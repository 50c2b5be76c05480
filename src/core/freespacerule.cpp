#include "core/freespacerule.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/recordingwrites.h"

#include <QFile>
#include <QLocale>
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
    return qBound<qint64>(0, bytesPerSecond, kWriteBytesPerSecond) * qMax(0, checkMs) / 1000;
}

qint64 CFreeSpaceRule::SettingsMinimumBytes()
{
    return MinimumBytes(CAppContext::GetInstance()->nMiniLimitSpace);
}

QString CFreeSpaceRule::SizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(qMax<qint64>(0, bytes), 1, QLocale::DataSizeTraditionalFormat);
}

QString CFreeSpaceRule::KeptText(qint64 minimum, qint64 margin)
{
    if (margin <= 0)
        return SizeText(minimum);
    return CInitLanguage::GetInstance()
        ->Translate(QStringLiteral(LANG_KEY("Tip.%1 (the minimum of %2 and %3 for what the recordings running now "
                                            "write until the next look)")))
        .arg(SizeText(minimum + margin), SizeText(minimum), SizeText(margin));
}

qint64 CFreeSpaceRule::FreeBytes(const QString& path)
{
    struct statvfs st;
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    const quint64 block = st.f_frsize ? st.f_frsize : st.f_bsize;
    return qint64(qMin<quint64>(quint64(st.f_bavail) * block, quint64(std::numeric_limits<qint64>::max())));
}
