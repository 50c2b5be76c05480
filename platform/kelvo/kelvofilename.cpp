#include "kelvofilename.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kTimeFormat[] = "yyyyMMdd_hhmmss";
}

QString CKelvoFileName::KindText(int recordType)
{
    switch (recordType) {
    case 2: return QStringLiteral("motion");
    case 1: return QStringLiteral("alarm");
    default: return QStringLiteral("regular");
    }
}

QString CKelvoFileName::Make(const QString& folder, int deviceId, const QString& deviceName, int channel,
                             const QDateTime& start, int recordType)
{
    QString name = deviceName;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    name = name.left(32);
    const QString stem = QStringLiteral("%1/%2_%3_%4_%5_%6")
                             .arg(QDir::cleanPath(folder))
                             .arg(deviceId)
                             .arg(name.isEmpty() ? QStringLiteral("_") : name)
                             .arg(channel + 1)
                             .arg(start.toString(QLatin1String(kTimeFormat)), KindText(recordType));
    QString path = stem + QStringLiteral(".avi");
    for (int n = 2; QFile::exists(path) && n < 1000; ++n)
        path = stem + QStringLiteral("_%1.avi").arg(n);
    return path;
}

bool CKelvoFileName::Parse(const QString& fileName, Parts* parts)
{
    // Files of earlier versions have no kind: they were regular recordings.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,9})_.*_(\\d{1,5})_(\\d{8}_\\d{6})(?:_(regular|motion|alarm))?(?:_\\d{1,3})?\\.avi$"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return false;
    const QDateTime start = QDateTime::fromString(m.captured(3), QLatin1String(kTimeFormat));
    const int channel = m.captured(2).toInt();
    if (!start.isValid() || channel < 1)
        return false;
    const QString kind = m.captured(4);
    parts->deviceId = m.captured(1).toInt();
    parts->channel = channel - 1;
    parts->start = start;
    parts->recordType = kind == QLatin1String("motion") ? 2 : kind == QLatin1String("alarm") ? 1 : 3;
    return true;
}

QString CKelvoFileName::RecordFolder(const QString& dataFolder, const QString& setting)
{
    // One form, so the paths built on it match the index's rows and the client's look.
    const QString folder = setting.trimmed();
    if (!folder.isEmpty())
        return QDir::cleanPath(folder);
    return dataFolder.isEmpty() ? QString() : dataFolder + QStringLiteral("/BackupRecordPath");
}

bool CKelvoFileName::IsUnfinished(const QString& path)
{
    // "RIFF" size "AVI " "LIST" size "hdrl" "avih" size, then the main header, whose fifth field
    // is the number of pictures, written when the file is closed.
    // Opened without waiting and only when a regular file: a pipe in its place never blocks.
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    QFile file;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const QByteArray head = file.read(52);
    if (head.size() < 52 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI " || head.mid(12, 4) != "LIST"
        || head.mid(20, 4) != "hdrl" || head.mid(24, 4) != "avih")
        return false;
    return qFromLittleEndian<quint32>(head.constData() + 48) == 0;
}
