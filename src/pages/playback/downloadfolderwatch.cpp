#include "pages/playback/downloadfolderwatch.h"

#include <QFile>

#include <sys/stat.h>

CDownloadFolderWatch::~CDownloadFolderWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CDownloadFolderWatch::Watch(const QString& folder, const QStringList& files)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (folder == m_folder && files == m_files && m_thread.joinable())
            return;
        m_folder = folder;
        m_files = files;
        m_changed = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
}

std::optional<CDownloadFolderWatch::Reading> CDownloadFolderWatch::Latest(const QString& folder,
                                                                          const QStringList& files) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_reading || m_readFolder != folder)
        return std::nullopt;
    for (const QString& file : files)
        if (!m_readFiles.contains(file))
            return std::nullopt;
    return m_reading;
}

CDownloadFolderWatch::Reading CDownloadFolderWatch::Look(const QString& folder, const QStringList& files)
{
    Reading r;
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        r.exists = true;
        r.device = quint64(st.st_dev);
    }
    for (const QString& file : files)
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
            r.files.insert(file, quint64(st.st_dev));
    return r;
}

void CDownloadFolderWatch::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const QString folder = m_folder;
        const QStringList files = m_files;
        m_changed = false;
        lock.unlock();
        // A disk that hangs holds this thread only.
        const Reading reading = Look(folder, files);
        lock.lock();
        m_reading = reading;
        m_readFolder = folder;
        m_readFiles = files;
        if (m_onReading) {
            lock.unlock();
            m_onReading();
            lock.lock();
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return m_stop || m_changed; });
    }
}
