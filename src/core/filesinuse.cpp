#include "core/filesinuse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QMutex CFilesInUse::s_mutex;
QHash<QString, int> CFilesInUse::s_held;

QString CFilesInUse::Key(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void CFilesInUse::Add(const QString& key)
{
    QMutexLocker lock(&s_mutex);
    ++s_held[key];
}

void CFilesInUse::Release(const QString& key)
{
    QMutexLocker lock(&s_mutex);
    const auto it = s_held.find(key);
    if (it != s_held.end() && --it.value() <= 0)
        s_held.erase(it);
}

bool CFilesInUse::IsInUse(const QString& path)
{
    const QString key = Key(path);
    QMutexLocker lock(&s_mutex);
    return s_held.contains(key);
}

bool CFilesInUse::RemoveUnlessInUse(const QString& path, bool* inUse)
{
    const QString key = Key(path);
    QMutexLocker lock(&s_mutex);
    const bool held = s_held.contains(key);
    if (inUse)
        *inUse = held;
    return !held && QFile::remove(path);
}

CFilesInUse::Hold::Hold(const QString& path) : m_key(Key(path))
{
    if (!m_key.isEmpty())
        Add(m_key);
}

CFilesInUse::Hold::~Hold()
{
    if (!m_key.isEmpty())
        Release(m_key);
}

CFilesInUse::Hold::Hold(Hold&& other) noexcept : m_key(std::move(other.m_key))
{
    other.m_key.clear();
}

CFilesInUse::Hold& CFilesInUse::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        if (!m_key.isEmpty())
            Release(m_key);
        m_key = std::move(other.m_key);
        other.m_key.clear();
    }
    return *this;
}
