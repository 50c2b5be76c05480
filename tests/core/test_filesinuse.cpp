// A hold of CFilesInUse says so to other processes too: a shared lock on the file while it lives,
// which another program's cleanup tries to take over exclusively before it removes the file.
#include "core/filesinuse.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What another program's cleanup meets: true when the exclusive lock is refused because the file
// is held, false when it is granted (and given back at once).
bool ExclusiveRefused(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
}

// Another player may open the same file meanwhile.
bool SharedGranted(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool granted = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return granted;
}

bool Write(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("recording") == 9;
}
} // namespace

class TestFilesInUse : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The lock lives exactly as long as the hold, however the hold ends; the in-process table says
    // the same meanwhile.
    void holdLocksTheFile_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("destroyed") << 0;
        QTest::newRow("moved, then the new one destroyed") << 1;
        QTest::newRow("an empty hold assigned over it") << 2;
        QTest::newRow("one of two holds of the file ends first") << 3;
    }
    void holdLocksTheFile()
    {
        QFETCH(int, ending);
        const QString path = m_dir.filePath(QStringLiteral("played-%1.avi").arg(ending));
        QVERIFY(Write(path));
        QVERIFY(!ExclusiveRefused(path));
        {
            auto hold = std::make_unique<CFilesInUse::Hold>(path);
            QVERIFY(hold->Locked());
            QVERIFY(CFilesInUse::IsInUse(path));
            QVERIFY(ExclusiveRefused(path));
            QVERIFY(SharedGranted(path));
            if (ending == 1) {
                CFilesInUse::Hold moved(std::move(*hold));
                hold.reset();
                QVERIFY(moved.Locked());
                QVERIFY(ExclusiveRefused(path)); // the moved-from one gave nothing back
                QVERIFY(CFilesInUse::IsInUse(path));
            } else if (ending == 2) {
                *hold = CFilesInUse::Hold();
                QVERIFY(!hold->Locked());
            } else if (ending == 3) {
                CFilesInUse::Hold second(path);
                hold.reset();
                QVERIFY(ExclusiveRefused(path));
                QVERIFY(CFilesInUse::IsInUse(path));
            }
        }
        QVERIFY(!ExclusiveRefused(path));
        QVERIFY(!CFilesInUse::IsInUse(path));
    }

    // Files no player can hold a lock of: held in the table all the same, and never waited on.
    void holdWithoutLock_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not there yet") << QStringLiteral("missing");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a pipe without a writer") << QStringLiteral("pipe");
    }
    void holdWithoutLock()
    {
        QFETCH(QString, kind);
        const QString path = m_dir.filePath(kind + QStringLiteral(".avi"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("pipe"))
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        CFilesInUse::Hold hold(path);
        QVERIFY(!hold.Locked());
        QVERIFY(CFilesInUse::IsInUse(path));
        if (kind == QLatin1String("missing")) {
            // The recording's first bytes come after its hold: nothing locked them until its
            // recorder takes the lock once the file is there.
            QVERIFY(Write(path));
            QVERIFY(!ExclusiveRefused(path));
            QVERIFY(hold.LockNow());
            QVERIFY(hold.Locked());
            QVERIFY(ExclusiveRefused(path));
        } else {
            QVERIFY(!hold.LockNow());
        }
    }

    // The client's hold in another process (or the backup program recording the file): its lock
    // refuses this one's exclusive lock until that process lets the file go, and this process's
    // space cleanup passes the file meanwhile.
    void holdSeenFromAnotherProcess()
    {
        const QString path = m_dir.filePath(QStringLiteral("shown.avi"));
        QVERIFY(Write(path));
        QProcess player;
        player.start(QStringLiteral(FILE_HOLDER), {path});
        QVERIFY(player.waitForStarted(30000));
        const auto end = qScopeGuard([&player] {
            player.kill();
            player.waitForFinished(30000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(player.canReadLine() || player.state() != QProcess::Running, 30000);
        QCOMPARE(player.readLine().trimmed(), QByteArray("held"));
        QVERIFY(!CFilesInUse::IsInUse(path)); // not this process's
        QVERIFY(ExclusiveRefused(path));
        bool inUse = false;
        QVERIFY(!CFilesInUse::RemoveUnlessInUse(path, &inUse));
        QVERIFY(inUse);
        QVERIFY(QFile::exists(path));
        player.closeWriteChannel();
        QVERIFY(player.waitForFinished(30000));
        QCOMPARE(player.exitCode(), 0);
        QVERIFY(!ExclusiveRefused(path));
        QVERIFY(CFilesInUse::RemoveUnlessInUse(path, &inUse));
        QVERIFY(!inUse);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestFilesInUse)
#include "test_filesinuse.moc"
