// Device logins under a long run of drops: the simulator drops random devices or takes them offline
// for a while, the login module brings them back. Prints how long the devices took to be online
// again and the process's threads, descriptors and memory at the end against the figures after the
// first login (the reference of the same run). Arguments: seconds (default 120), devices (default 50).
#include "loginharness.h"
#include "soakprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {

int LoggedIn(CLoginHarness& h, const QList<int>& ids)
{
    int n = 0;
    for (int id : ids)
        n += h.Store()->GetDeviceState(id) == DEVICE_STATE_LOGGED_IN;
    return n;
}

// Waits up to ms for all devices to be logged in, letting Qt deliver nothing (none is needed).
bool WaitAll(CLoginHarness& h, const QList<int>& ids, int ms)
{
    QElapsedTimer t;
    t.start();
    while (LoggedIn(h, ids) < ids.size()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qBound(10, atoi(argv[1]), 3600) : 120;
    const int count = argc > 2 ? qBound(2, atoi(argv[2]), 400) : 50;
    if (qEnvironmentVariableIsEmpty("LUMORA_DIST"))
        qputenv("LUMORA_DIST", QFile::encodeName(QCoreApplication::applicationDirPath() + "/../dist"));

    QList<QPair<QString, int>> endpoints;
    CSimDevices sim;
    if (!sim.Start(SoakProbe::Roster(count, &endpoints), 1000)) {
        std::printf("cannot start the simulator: %s\n", qPrintable(sim.ErrorText()));
        return 1;
    }
    CLoginHarness::LoadSdks(sim.ServicePort());
    int status = 0;
    {
        CLoginDeviceMdl::Options o;
        o.retryIdleMs = 100;
        CLoginHarness h(o);
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            ids << h.AddDevice("R" + QByteArray::number(i + 1), endpoints[i].first.toLatin1(), endpoints[i].second,
                               "admin", "Adm1n-pass");
            h.PostNotify(InnerMsgCode::kAddRetryLogin, ids.last());
        }
        if (!WaitAll(h, ids, 120000)) {
            std::printf("not every device logged in\n");
            return 1;
        }
        QThread::msleep(500);
        const int threads = SoakProbe::Threads();
        const int descriptors = SoakProbe::Descriptors();
        const qint64 resident = SoakProbe::ResidentKb();

        QRandomGenerator random(7);
        QElapsedTimer run;
        run.start();
        int rounds = 0;
        qint64 worstMs = 0, totalMs = 0;
        while (run.elapsed() < seconds * 1000LL) {
            QStringList back;
            for (int k = 0; k < qMax(1, count / 10); ++k) {
                const QString dev = QStringLiteral("R%1").arg(random.bounded(count) + 1);
                if (random.bounded(2) == 0)
                    sim.Control(QStringLiteral("drop ") + dev);
                else if (!back.contains(dev) && sim.Control(QStringLiteral("offline ") + dev).startsWith("OK"))
                    back << dev;
            }
            QThread::msleep(1500);
            for (const QString& dev : back)
                sim.Control(QStringLiteral("online ") + dev);
            QElapsedTimer t;
            t.start();
            if (!WaitAll(h, ids, 120000)) {
                std::printf("round %d: devices still offline after 120 s\n", rounds + 1);
                status = 2;
                break;
            }
            worstMs = qMax(worstMs, t.elapsed());
            totalMs += t.elapsed();
            ++rounds;
        }
        QThread::msleep(500);
        std::printf("%d devices, %d rounds in %lld s; back online after a round: mean %.0f ms, worst %lld ms\n", count,
                    rounds, run.elapsed() / 1000, rounds ? double(totalMs) / rounds : 0.0, worstMs);
        std::printf("%-12s start %8lld  end %8lld  ratio %.2f\n", "threads", qint64(threads),
                    qint64(SoakProbe::Threads()), double(SoakProbe::Threads()) / threads);
        std::printf("%-12s start %8lld  end %8lld  ratio %.2f\n", "descriptors", qint64(descriptors),
                    qint64(SoakProbe::Descriptors()), double(SoakProbe::Descriptors()) / descriptors);
        std::printf("%-12s start %8lld  end %8lld  ratio %.2f\n", "memory kB", resident, SoakProbe::ResidentKb(),
                    double(SoakProbe::ResidentKb()) / double(qMax<qint64>(1, resident)));
    }
    sim.Stop();
    return status;
}
