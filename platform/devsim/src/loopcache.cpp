/*
 * Hands out encoded loops by cache file name and makes sure that requests for the same loop share
 * one encoding. Get runs on the owner's thread and queues the caller; a pool thread encodes and
 * posts the result back, and Finished stores it and answers the queue. The maps are touched only
 * on the owner's thread and therefore need no lock.
 */
#include "loopcache.h"

#include <QDebug>
#include <QDir>
#include <QThreadPool>

CLoopCache::CLoopCache(const QString& cacheDir, QObject* parent) : QObject(parent), m_dir(cacheDir)
{
    if (!m_dir.isEmpty() && !QDir().mkpath(m_dir)) {
        qWarning().noquote() << "devsim: cannot create the stream cache" << m_dir
                             << "- loops are encoded at every start";
        m_dir.clear();
    }
}

CLoopCache::~CLoopCache()
{
    // Workers test and use the pointer to this object from their own threads, so they must be done
    // before it goes away.
    QThreadPool::globalInstance()->waitForDone();
}

void CLoopCache::Get(const STestStreamSpec& spec, QObject* context, std::function<void(LoopPtr)> done)
{
    const QString key = QString::fromStdString(CTestPictureEncoder::CacheFileName(spec));
    auto it = m_loops.constFind(key);
    if (it != m_loops.constEnd()) {
        done(it.value());
        return;
    }
    const bool running = m_waiting.contains(key);
    m_waiting[key].append(Waiter{context, std::move(done)});
    // An encoding for this key is under way and will answer the new waiter too.
    if (running)
        return;
    const std::string dir = m_dir.toStdString();
    QPointer<CLoopCache> self(this);
    QThreadPool::globalInstance()->start([self, spec, dir, key] {
        auto frames = std::make_shared<std::vector<SMediaFrame>>();
        std::string error;
        LoopPtr loop;
        if (CTestPictureEncoder::EncodeLoop(spec, dir, *frames, &error) && !frames->empty())
            loop = frames;
        else
            qWarning().noquote() << "devsim: cannot encode the stream of" << QString::fromStdString(spec.deviceName)
                                 << "channel" << spec.channel << ":" << QString::fromStdString(error);
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self, key, loop] {
                    if (self)
                        self->Finished(key, loop);
                },
                Qt::QueuedConnection);
    });
}

void CLoopCache::Finished(const QString& key, LoopPtr loop)
{
    // A failure is not stored, so a later Get tries again.
    if (loop)
        m_loops.insert(key, loop);
    // Taken out before the calls, since a callback may call Get and change the map.
    const QList<Waiter> waiters = m_waiting.take(key);
    for (const Waiter& w : waiters)
        if (w.context)
            w.done(loop);
}
