/*
 * Counts the holds on each path in a table shared by the process, and pairs each hold with a lock
 * on the file that other programs can see. Hold adds and releases the counts; removal checks the
 * table first, then the file lock.
 */
#include "core/filesinuse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "recordremoval.h"

QMutex CFilesInUse::s_mutex;
QHash<QString, int> CFilesInUse::s_held;

QString CFilesInUse::Key(const QString& path)
{
    // Relative paths and ".." are resolved as text, but symbolic links are not, so two links to
    // one file have different keys.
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
    // Two holds on a file count 2; the entry goes only when the second one ends.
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
    // Kept until the removal is done, so no new hold can be counted between the check and the
    // removal.
    QMutexLocker lock(&s_mutex);
    const bool held = s_held.contains(key);
    if (inUse)
        *inUse = held;
    if (held)
        return false;
    const CRecordRemoval::Result result = CRecordRemoval::RemoveUnlessUsed(path);
    if (inUse)
        *inUse = result == CRecordRemoval::Result::InUse;
    return result == CRecordRemoval::Result::Removed;
}

CFilesInUse::Hold::Hold(const QString& path) : m_key(Key(path))
{
    if (m_key.isEmpty())
        return;
    Add(m_key);
    m_lock.Take(m_key);
}

bool CFilesInUse::Hold::LockNow()
{
    return !m_key.isEmpty() && (m_lock.Held() || m_lock.Take(m_key));
}

CFilesInUse::Hold::~Hold()
{
    End();
}

void CFilesInUse::Hold::End()
{
    // The count goes last, so the table still protects the file while its lock is released.
    m_lock.Release();
    if (!m_key.isEmpty())
        Release(m_key);
    m_key.clear();
}

CFilesInUse::Hold::Hold(Hold&& other) noexcept : m_key(std::move(other.m_key)), m_lock(std::move(other.m_lock))
{
    // An empty key keeps the moved-from hold's destructor from releasing the count a second time.
    other.m_key.clear();
}

CFilesInUse::Hold& CFilesInUse::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        End();
        m_key = std::move(other.m_key);
        m_lock = std::move(other.m_lock);
        other.m_key.clear();
    }
    return *this;
}
