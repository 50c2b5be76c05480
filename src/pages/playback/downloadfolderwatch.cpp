/*
 * Keeps a recent reading of a folder and its files, taken on one worker thread, so that a caller
 * gets an answer without touching the disk itself. Watch stores the request and starts the thread
 * on first use. The thread copies the request under the mutex, looks with the mutex released,
 * stores the reading beside the request it belongs to, and sleeps until the interval ends or the
 * request changes.
 */
#include "pages/playback/downloadfolderwatch.h"

#include "core/lineescape.h"

#include <QFile>

#include <chrono>
#include <sys/stat.h>

CDownloadFolderWatch::CDownloadFolderWatch(std::function<void()> onReading)
{
    m_shared->onReading = std::move(onReading);
}

CDownloadFolderWatch::~CDownloadFolderWatch()
{
    if (!m_thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->wake.notify_all();
    // Also true at once when the thread sleeps or has not begun its first look; a running
    // onReading call still counts as looking.
    if (m_shared->wake.wait_for(lock, std::chrono::milliseconds(m_closeWaitMs),
                                [this] { return !m_shared->looking; })) {
        // Run needs the mutex to wake and see stop, so a join with it held would never end.
        lock.unlock();
        m_thread.join();
        return;
    }
    lock.unlock();
    qWarning("download list: a look at the download folder %s did not answer within %d ms; left to end by itself",
             qPrintable(CLineEscape::Escape(m_shared->folder)), m_closeWaitMs);
    // Destroying a std::thread that is still joinable ends the program.
    m_thread.detach();
}

void CDownloadFolderWatch::Watch(const QString& folder, const QStringList& files)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (folder == m_shared->folder && files == m_shared->files && m_thread.joinable())
            return;
        m_shared->folder = folder;
        m_shared->files = files;
        m_shared->changed = true;
        if (!m_thread.joinable())
            m_thread = std::thread(&CDownloadFolderWatch::Run, m_shared);
    }
    m_shared->wake.notify_all();
}

std::optional<CDownloadFolderWatch::Reading> CDownloadFolderWatch::Latest(const QString& folder,
                                                                          const QStringList& files) const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (!m_shared->reading || m_shared->readFolder != folder)
        return std::nullopt;
    // A reading taken of a and b answers for a alone, but not for a and c.
    for (const QString& file : files)
        if (!m_shared->readFiles.contains(file))
            return std::nullopt;
    return m_shared->reading;
}

CDownloadFolderWatch::Reading CDownloadFolderWatch::Look(const QString& folder, const QStringList& files)
{
    Reading r;
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        r.exists = true;
        r.device = quint64(st.st_dev);
    }
    // lstat does not follow links, so a link at a file's name counts as absent, while the folder
    // itself may be one.
    for (const QString& file : files)
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
            r.files.insert(file, quint64(st.st_dev));
    return r;
}

void CDownloadFolderWatch::Run(std::shared_ptr<Shared> shared)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->stop) {
        const QString folder = shared->folder;
        const QStringList files = shared->files;
        // Cleared together with the copy: a Watch call during the look sets it again, and the wait
        // below then returns at once.
        shared->changed = false;
        shared->looking = true;
        lock.unlock();
        // A disk that hangs holds this thread only.
        const Reading reading = Look(folder, files);
        lock.lock();
        // The watch may be gone once this says it is done: nobody to tell after a stop.
        if (!shared->stop) {
            shared->reading = reading;
            shared->readFolder = folder;
            shared->readFiles = files;
            if (shared->onReading) {
                // onReading may call Latest or Watch, which lock this same mutex.
                lock.unlock();
                shared->onReading();
                lock.lock();
            }
        }
        shared->looking = false;
        shared->wake.notify_all();
        shared->wake.wait_for(lock, std::chrono::milliseconds(kIntervalMs),
                              [&shared] { return shared->stop || shared->changed; });
    }
}
