#include "data/datafile.h"

#include "core/privatefile.h"
#include "core/toolfunction.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <tinyxml2.h>

namespace {

QMutex g_keptMutex;
QVector<CDataFile::KeptAside> g_kept;

QString Remember(const QString& path, const QString& copy)
{
    QMutexLocker lock(&g_keptMutex);
    for (const CDataFile::KeptAside& k : g_kept)
        if (k.path == path)
            return copy;
    g_kept.append({path, copy});
    return copy;
}
} // namespace

QVector<CDataFile::KeptAside> CDataFile::TakeKeptAside()
{
    QMutexLocker lock(&g_keptMutex);
    QVector<KeptAside> kept;
    kept.swap(g_kept);
    return kept;
}

bool CDataFile::WritePrivate(const QString& path, const char* data, qint64 size, QString* error)
{
    if (!CPrivateFile::Write(path, data, size, error))
        return false;
    MakeOwnerOnly(path);
    return true;
}

QString CDataFile::CopyAside(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray content = file.readAll();
    file.close();
    QString copy = path + QStringLiteral(".bad");
    for (int n = 1; QFile::exists(copy) && n < 1000; ++n) {
        QFile old(copy);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
            return Remember(path, copy);
        copy = path + QStringLiteral(".bad.%1").arg(n);
    }
    if (QFile::exists(copy) || !CPrivateFile::Copy(path, copy))
        return QString();
    return Remember(path, copy);
}

QString CDataFile::MoveAside(const QString& path)
{
    if (!QFile::exists(path))
        return QString();
    QString aside = path + QStringLiteral(".bad");
    for (int n = 1; QFile::exists(aside) && n < 1000; ++n)
        aside = path + QStringLiteral(".bad.%1").arg(n);
    if (QFile::exists(aside) || !QFile::rename(path, aside))
        return QString();
    MakeOwnerOnly(aside);
    // A journal left beside the moved file belongs to it, not to the file made anew.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFile::exists(companion) && !QFile::rename(companion, aside + QLatin1String(suffix)))
            QFile::remove(companion);
    }
    CPrivateFile::SyncFolderOf(aside);
    return Remember(path, aside);
}

bool CDataFile::IsReadableXml(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(data.constData(), size_t(data.size())) != tinyxml2::XML_SUCCESS) {
        if (why)
            *why = QString::fromUtf8(doc.ErrorStr());
        return false;
    }
    return true;
}
