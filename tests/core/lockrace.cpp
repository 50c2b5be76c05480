// Starts again and again on one data folder, as several clients started at once do, and checks
// while it holds the lock that no other holds it: a marker only a holder makes (made anew, so a
// second holder finds it) and the lock file naming this process. Runs on the one processor named
// and gives it away at steps of an attempt (by chance, and always once it made a new lock file),
// so that the starts interleave between any two steps. Begins once a line comes on its input;
// ends after the tries or the time given and prints
// "tries <n> held <n> overlaps <n> misnamed <n> refusals <kind>:<n>...".
#include "core/datafolderlock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>

#include <cerrno>
#include <random>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {
// The process id the lock file names in its first line; 0 when it names none.
qint64 NamedPid(const QString& lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int tries = std::atoi(argv[2]);
    const int millis = std::atoi(argv[3]);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::atoi(argv[4]), &one);
    ::sched_setaffinity(0, sizeof one, &one);
    const QByteArray marker = QFile::encodeName(folder + QStringLiteral("/holder.marker"));
    const QString lockFile = CDataFolderLock::LockFilePath(folder);
    const qint64 self = QCoreApplication::applicationPid();
    int done = 0, held = 0, overlaps = 0, misnamed = 0;
    QMap<int, int> refusals;
    // All starts begin together, on a line on their input.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {}
    std::minstd_rand chance{quint32(self)};
    QElapsedTimer clock;
    clock.start();
    for (; done < tries && clock.elapsed() < millis; ++done) {
        CDataFolderLock lock;
        // A step gives the processor away by chance, so that other starts act between any two;
        // always once a new lock file is made, the moment another start meets it unlocked.
        lock.SetStepHook([&chance](CDataFolderLock::Step step) {
            for (int turn = step == CDataFolderLock::Step::Created ? 4 : int(chance() % 2); turn > 0; --turn)
                ::sched_yield();
        });
        if (!lock.TryLock(folder)) {
            ++refusals[int(lock.LastRefusal())];
            continue;
        }
        ++held;
        const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            ++overlaps;
        if (NamedPid(lockFile) != self)
            ++misnamed;
        ::sched_yield(); // another start runs while this one holds
        if (NamedPid(lockFile) != self)
            ++misnamed;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(marker.constData());
        }
        lock.Unlock();
        ::sched_yield();
    }
    std::printf("tries %d held %d overlaps %d misnamed %d refusals", done, held, overlaps, misnamed);
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
        std::printf(" %d:%d", it.key(), it.value());
    std::printf("\n");
    return 0;
}
