#include "logic/livefilenames.h"

#include "core/initlanguage.h"
#include "core/toolfunction.h"

namespace {
constexpr int kMaxComponent = 64;
constexpr int kManualCapture = 14;

QString TimeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyyMMdd_hhmmss"));
}
} // namespace

QString SanitizeFileNameComponent(const QString& text)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append((c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c)) ? QChar('_') : c);
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    while (out.startsWith(QChar('.')))
        out.remove(0, 1);
    if (out.size() > kMaxComponent)
        out.truncate(kMaxComponent);
    while (!out.isEmpty() && (out.endsWith(QChar(' ')) || out.endsWith(QChar('.'))))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString SnapshotFileName(int reason, const QString& deviceText, int channel, const QDateTime& when, bool bmp)
{
    const QString ext = bmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    const QString device = SanitizeFileNameComponent(deviceText);
    QString prefix;
    if (reason == kManualCapture) {
        prefix = QStringLiteral("[RealCapture]");
    } else {
        int kind = 0;
        MapDeviceCodeToKind(reason, kind);
        static const char* const keys[] = {LANG_KEY("Alarm.AlarmSensor"), LANG_KEY("Alarm.Motion"),
                                           LANG_KEY("Alarm.Shelter"), LANG_KEY("Alarm.Lost")};
        const char* key = (kind >= 0 && kind < 4) ? keys[kind] : keys[0];
        prefix = QStringLiteral("[%1]").arg(
            SanitizeFileNameComponent(CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key))));
    }
    return QStringLiteral("%1[%2_%3]%4%5").arg(prefix, device).arg(channel + 1).arg(TimeText(when), ext);
}

QString RecordFileName(int sdkNumber, const QString& deviceName, int channel, const QDateTime& when, bool h265,
                       int& format)
{
    const bool ownContainer = sdkNumber != 4 && sdkNumber != 9;
    QString ext = QStringLiteral(".h264");
    if (format == 1 && ownContainer)
        ext = QStringLiteral(".avi");
    else if (format == 2 && ownContainer)
        ext = QStringLiteral(".mp4");
    if (ext == QLatin1String(".h264") && h265) {
        ext = QStringLiteral(".h265");
        format = 0;
    }
    return QStringLiteral("%1_%2_%3_%4%5")
        .arg(sdkNumber, 2, 10, QChar('0'))
        .arg(SanitizeFileNameComponent(deviceName))
        .arg(channel + 1)
        .arg(when.toString(QStringLiteral("yyyyMMdd_hhmmss")), ext);
}
