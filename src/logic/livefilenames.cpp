/*
 * Builds the names of snapshot and recording files and reads such names back. Both writers pass
 * the device text through SanitizeFileNameComponent and add a one-based channel and a time to the
 * second. Both parsers use patterns with the same four groups, so MatchName can check the numbers
 * for either and turn the channel back to zero-based. The alarm prefixes are translated texts, so
 * SnapshotReasonOfPrefix recognises them only while the language they were written in is current.
 */
#include "logic/livefilenames.h"

#include "core/initlanguage.h"
#include "core/toolfunction.h"

#include <QRegularExpression>

namespace {
constexpr int kMaxComponent = 64;
constexpr int kManualCapture = 14;
constexpr const char* kAlarmKeys[] = {LANG_KEY("Alarm.AlarmSensor"), LANG_KEY("Alarm.Motion"),
                                      LANG_KEY("Alarm.Shelter"), LANG_KEY("Alarm.Lost")};
const QString kTimeFormat = QStringLiteral("yyyyMMdd_hhmmss");

// kind indexes kAlarmKeys without a check, so callers must keep it within 0..3.
QString AlarmPrefix(int kind)
{
    return SanitizeFileNameComponent(CInitLanguage::GetInstance()->Translate(QString::fromLatin1(kAlarmKeys[kind])));
}

// Both kinds of name: group 1 the kind's own part, 2 the device, 3 the channel, 4 the time. The
// parts go to out only for a name that matches.
bool MatchName(const QRegularExpression& pattern, const QString& name, QString* first, LiveFileNameParts* out)
{
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    // The patterns check digits only: channel 999 or the date 20240231 gets this far and is
    // refused here.
    bool ok = false;
    const int channel = m.captured(3).toInt(&ok);
    const QDateTime when = QDateTime::fromString(m.captured(4), kTimeFormat);
    if (!ok || channel < 1 || channel > 256 || !when.isValid())
        return false;
    *first = m.captured(1);
    // The whole record is reset first, so the field of the other kind of name goes back to its
    // default; the caller then fills in its own.
    if (out) {
        *out = LiveFileNameParts();
        out->device = m.captured(2);
        out->channel = channel - 1;
        out->when = when;
    }
    return true;
}

QString TimeText(const QDateTime& when)
{
    return when.toString(kTimeFormat);
}
} // namespace

QString SanitizeFileNameComponent(const QString& text)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append((c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c)) ? QChar('_') : c);
    // "..." becomes "_." here, and the dot left at the end goes in the last loop.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    while (out.startsWith(QChar('.')))
        out.remove(0, 1);
    // The cut comes before the trailing trim, because it can leave a blank or a dot at the end.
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
        prefix = QStringLiteral("[%1]").arg(AlarmPrefix(kind >= 0 && kind < 4 ? kind : 0));
    }
    return QStringLiteral("%1[%2_%3]%4%5").arg(prefix, device).arg(channel + 1).arg(TimeText(when), ext);
}

bool ParseSnapshotFileName(const QString& name, LiveFileNameParts* parts)
{
    // The device group is greedy, so the last underscore before the bracket splits off the
    // channel: "[Gate_3_12]" gives device "Gate_3" and channel 12, stored as 11.
    static const QRegularExpression pattern(
        QStringLiteral("^\\[([^\\]]+)\\]\\[(.+)_(\\d{1,3})\\](\\d{8}_\\d{6})\\.(jpg|bmp)$"));
    QString prefix;
    if (!MatchName(pattern, name, &prefix, parts))
        return false;
    if (parts)
        parts->prefix = prefix;
    return true;
}

int SnapshotReasonOfPrefix(const QString& prefix)
{
    if (prefix == QLatin1String("RealCapture"))
        return kManualCapture;
    // The first equal text wins, so kinds that translate alike come back as the lowest of them.
    for (int kind = 0; kind < 4; ++kind) {
        if (prefix == AlarmPrefix(kind)) {
            int code = 0;
            MapKindToDeviceCode(kind, code, true);
            return code;
        }
    }
    return 11;
}

QString RecordFileName(int sdkNumber, const QString& deviceName, int channel, const QDateTime& when, bool h265,
                       int& format)
{
    // SDK numbers 4 and 9 get a raw extension whatever format asks for. An H.265 stream in .avi or
    // .mp4 keeps both its extension and its format.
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
    // The SDK number is padded to two digits, 4 becoming "04", because ParseRecordFileName expects
    // exactly two.
    return QStringLiteral("%1_%2_%3_%4%5")
        .arg(sdkNumber, 2, 10, QChar('0'))
        .arg(SanitizeFileNameComponent(deviceName))
        .arg(channel + 1)
        .arg(when.toString(kTimeFormat), ext);
}

bool ParseRecordFileName(const QString& name, LiveFileNameParts* parts)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{2})_(.+)_(\\d{1,3})_(\\d{8}_\\d{6})(?:_\\d{1,3})?\\.(h264|h265|avi|mp4)$"));
    QString sdkNumber;
    if (!MatchName(pattern, name, &sdkNumber, parts))
        return false;
    if (parts)
        parts->sdkNumber = sdkNumber.toInt();
    return true;
}
