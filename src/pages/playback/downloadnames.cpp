/*
 * Builds the names, paths and size texts of downloads without looking at the disk: QFileInfo only
 * splits path strings here. FileName and TimeRangeName clean outside text with SafeName and end in
 * an extension that brings its own dot. JoinPath sets such a name in a folder, and PartPath,
 * RestPath and Numbered derive sibling names from the joined path.
 */
#include "pages/playback/downloadnames.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QString CDownloadNames::SafeName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' '
            || u == '_' || u == '.' || u == '-';
        out.append(plain ? c : QLatin1Char('_'));
    }
    // Each pass shortens the text, so the loop ends; "a...b" becomes "a_.b". The cut to length
    // comes after it and cannot bring a ".." back.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    out = out.left(kMaxNamePart);
    // A name that is only dots or blanks would still be a special name.
    if (out.trimmed().isEmpty() || out == QLatin1String("."))
        out = QStringLiteral("_");
    return out;
}

QString CDownloadNames::Extension(bool picture, int sdkNumber, int recordSetting)
{
    if (picture)
        return QStringLiteral(".jpg");
    if (sdkNumber != 4) {
        if (recordSetting == 1)
            return QStringLiteral(".avi");
        if (recordSetting == 2)
            return QStringLiteral(".mp4");
    }
    return QStringLiteral(".h264");
}

QString CDownloadNames::FileName(int sdkNumber, const QString& deviceText, int channel, qint64 start,
                                 const QString& ext, const QTimeZone& zone)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(start, zone);
    // SafeName turns "%" into "_", so a device name cannot bring in a place marker that a later
    // arg() would fill.
    return QStringLiteral("00_%1_%2_%3_%4%5")
        .arg(sdkNumber, 2, 10, QLatin1Char('0'))
        .arg(SafeName(deviceText))
        .arg(channel + 1)
        .arg(t.toString(QStringLiteral("yyyyMMdd_hhmmss")), ext);
}

QString CDownloadNames::TimeRangeName(const QString& address, int channel, qint64 start, qint64 end, const QString& ext,
                                      const QTimeZone& zone)
{
    const QDateTime s = QDateTime::fromSecsSinceEpoch(start, zone);
    const QDateTime e = QDateTime::fromSecsSinceEpoch(end, zone);
    // Only the start carries its date: 23:50 to 00:10 the next day ends in "235000-001000".
    return QStringLiteral("00_%1_%2_%3-%4%5")
        .arg(SafeName(address))
        .arg(channel + 1, 2, 10, QLatin1Char('0'))
        .arg(s.toString(QStringLiteral("yyyyMMdd_hhmmss")), e.toString(QStringLiteral("hhmmss")), ext);
}

QString CDownloadNames::JoinPath(const QString& folder, const QString& name)
{
    return QDir::cleanPath(QDir(folder).filePath(name));
}

QString CDownloadNames::PartPath(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return path + QStringLiteral(".part");
    // completeBaseName reaches to the last dot, so "a.b.mp4" becomes "a.b.part.mp4".
    return JoinPath(info.path(), info.completeBaseName() + QStringLiteral(".part.") + suffix);
}

QString CDownloadNames::RestPath(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = JoinPath(info.path(), info.completeBaseName() + QStringLiteral(".rest"));
    // "a.mp4" first becomes "a.rest.mp4", then PartPath makes it "a.rest.part.mp4".
    return PartPath(suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix);
}

QString CDownloadNames::Numbered(const QString& path, int n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString name = QStringLiteral("%1 (%2)").arg(info.completeBaseName()).arg(n)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return JoinPath(info.path(), name);
}

QString CDownloadNames::SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qMax<qint64>(0, bytes));
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Stops at TB, the last unit, however large the value still is.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // Three significant digits at most; whole numbers without decimals.
    const int decimals = value >= 100.0 ? 0 : value >= 10.0 ? 1 : 2;
    QString number = QString::number(value, 'f', decimals);
    // Zeros are cut only after a decimal point: 1536 bytes give "1.50", shown as "1.5 KB", while
    // 512000 bytes stay "500 KB".
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

qint64 CDownloadNames::RecordBytes(const VG_Record_File_Info& record)
{
    // Read as unsigned 32 bits and widened before the multiplication, so 3000000 KB gives
    // 3072000000 bytes without overflow.
    const qint64 size = qint64(quint32(record.fileSize));
    return record.sourceKind == 1 ? size * 1024 : size;
}
