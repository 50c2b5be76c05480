/*
 * Runs file system checks on a worker thread and hands each result back through the event loop of
 * the object that asked. Run counts the look as pending and posts a job; the job queues the answer
 * to the owner, where the count goes down again. What both threads use sits in a shared block that
 * can outlive the owner, and its mutex guards the owner pointer.
 */
#include "pages/playback/playbackfilelooks.h"

#include "core/jobthread.h"
#include "pages/playback/playbackrules.h"

#include <QFileInfo>
#include <QMetaObject>

#include <mutex>
#include <vector>

struct CPlaybackFileLooks::Shared
{
    CJobThread thread;
    std::mutex mutex;
    CPlaybackFileLooks* owner = nullptr; // null once it went
    std::function<void(const QString&)> hold;
};

CPlaybackFileLooks::CPlaybackFileLooks(std::function<void(const QString&)> hold, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_shared->hold = std::move(hold);
}

CPlaybackFileLooks::~CPlaybackFileLooks()
{
    {
        // Cleared under the mutex before the stop, so a job that finishes its look from now on
        // finds null and drops its result.
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    if (!m_shared->thread.StopWithin(1000)) {
        // Still used by its thread: kept until the process ends.
        static auto* const kept = new std::vector<std::shared_ptr<Shared>>;
        kept->push_back(m_shared);
        qWarning("playback: a look at a file the operator opened did not end (its folder does not answer) and was "
                 "left");
    }
}

QString CPlaybackFileLooks::PictureFile(const QString& path)
{
    static const QStringList kImages = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                        QStringLiteral("png")};
    if (path.isEmpty())
        return QString();
    const QFileInfo file(path);
    if (!file.exists())
        return QString();
    // The suffix is tested on the resolved target: a link named a.png that leads to run.sh gives
    // an empty string.
    const QFileInfo target(file.canonicalFilePath());
    if (!target.isFile() || !kImages.contains(target.suffix().toLower()))
        return QString();
    return target.absoluteFilePath();
}

void CPlaybackFileLooks::LookAtPicture(const QString& path, std::function<void(const QString&)> answer)
{
    Run(
        path, [path] { return PictureFile(path); }, std::move(answer));
}

void CPlaybackFileLooks::LookAtFolders(const QStringList& folders, std::function<void(const QString&)> answer)
{
    Run(
        folders.value(0), [folders] { return CPlaybackRules::StartFolder(folders); }, std::move(answer));
}

void CPlaybackFileLooks::Run(const QString& path, std::function<QString()> look,
                             std::function<void(const QString&)> answer)
{
    ++m_pending;
    // The job holds a weak reference, so a queued job does not keep the shared block alive.
    std::weak_ptr<Shared> weak = m_shared;
    m_shared->thread.Post([weak, path, look = std::move(look), answer = std::move(answer)] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        if (shared->hold)
            shared->hold(path);
        const QString result = look();
        // Held across the post, so the owner cannot be destroyed between the check and
        // invokeMethod.
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (CPlaybackFileLooks* owner = shared->owner)
            QMetaObject::invokeMethod(
                owner,
                [owner, answer, result] {
                    --owner->m_pending;
                    if (answer)
                        answer(result);
                },
                Qt::QueuedConnection);
    });
}
