// Threads that come and go, as the decoder threads of live windows do at every device drop and
// return: each fills buffers, hands one picture on that outlives it, frees the rest and ends.
// Without a limit every new thread could take an arena of its own and the memory freed there
// stayed resident; with it they share the process's arena, and a release gives the free
// pages back.
#include "core/heaptrim.h"

#include <QFile>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Arenas the allocator holds now, main arena included.
int Arenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const int n = int(QByteArray(text, int(size)).count("<heap nr="));
    std::free(text);
    return n;
}

qint64 ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace

class TestHeapTrim : public QObject
{
    Q_OBJECT

private slots:
    void threadsComeAndGo()
    {
        CHeapTrim::LimitArenas();
        constexpr int kRounds = 30, kThreads = 16, kBuffers = 64;
        std::mutex lock;
        std::vector<void*> handedOn; // the newest round's pictures and a few buffers
        qint64 firstRoundKb = 0;
        int most = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&] {
                    std::vector<void*> buffers;
                    for (int i = 0; i < kBuffers; ++i) {
                        buffers.push_back(std::malloc(16384 + size_t(i) * 64));
                        std::memset(buffers.back(), 1, 16384);
                    }
                    void* picture = std::malloc(100000);
                    std::memset(picture, 2, 100000);
                    std::lock_guard<std::mutex> guard(lock);
                    handedOn.push_back(picture);
                    for (int i = 0; i < kBuffers; ++i) {
                        if (i % 8 == 0)
                            handedOn.push_back(buffers[size_t(i)]);
                        else
                            std::free(buffers[size_t(i)]);
                    }
                });
            }
            for (std::thread& t : threads)
                t.join();
            most = qMax(most, Arenas());
            // The round before goes as the new one arrives.
            const size_t keep = size_t(kThreads) * (1 + kBuffers / 8);
            for (size_t i = 0; i + keep < handedOn.size(); ++i)
                std::free(handedOn[i]);
            if (handedOn.size() > keep)
                handedOn.erase(handedOn.begin(), handedOn.end() - qint64(keep));
            CHeapTrim::Release();
            if (round == 0)
                firstRoundKb = ResidentKb();
        }
        for (void* p : handedOn)
            std::free(p);
        // The main arena and the limit's: never one per thread.
        QVERIFY2(most <= CHeapTrim::kArenas + 1, qPrintable(QStringLiteral("%1 arenas").arg(most)));
        const qint64 grownKb = ResidentKb() - firstRoundKb;
        QVERIFY2(grownKb < 4096, qPrintable(QStringLiteral("%1 kB kept after %2 rounds").arg(grownKb).arg(kRounds)));
    }
};

QTEST_GUILESS_MAIN(TestHeapTrim)
#include "test_heaptrim.moc"
