#pragma once
// Encoded test-picture loops shared by all simulated devices. A loop is encoded once, on a worker
// thread (the event loop keeps serving meanwhile), and kept on disk by CTestPictureEncoder so
// later starts only read it.
#include "testpictureencoder.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

using LoopPtr = std::shared_ptr<const std::vector<SMediaFrame>>;

class CLoopCache : public QObject
{
    Q_OBJECT
public:
    explicit CLoopCache(const QString& cacheDir, QObject* parent = nullptr);
    ~CLoopCache() override;
    // Calls done (on this thread, while context lives) with the loop, or null when it cannot be
    // encoded. Answers at once when the loop is ready.
    void Get(const STestStreamSpec& spec, QObject* context, std::function<void(LoopPtr)> done);
    const QString& CacheDir() const { return m_dir; }

private:
    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void(LoopPtr)> done;
    };
    void Finished(const QString& key, LoopPtr loop);

    QString m_dir;
    QMap<QString, LoopPtr> m_loops;
    QMap<QString, QList<Waiter>> m_waiting;
};
