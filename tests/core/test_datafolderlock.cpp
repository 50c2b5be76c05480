// The data folder and what the program creates in it are the user's alone.
#include <QtTest>

#include "core/datafolderlock.h"
#include "core/initlanguage.h"
#include "filesizelimit.h"
#include "lockrefusal.h"
#include "unwritablefolder.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QFileDevice::Permissions ModeOf(const QString& path)
{
    return QFile(path).permissions() & QFileDevice::Permissions::fromInt(0x7077); // owner, group, other
}

// The start's texts in English, as the program shows them; false when not run from the build.
bool EnglishTexts()
{
    const QString dist = qEnvironmentVariable("LUMORA_DIST");
    CInitLanguage* language = CInitLanguage::GetInstance();
    return !dist.isEmpty() && language->Init(dist + "/bin") && language->SelectLanguageOrEnglish(dist + "/none.ini");
}

// Makes what the row names at path; false when it cannot be made here.
bool MakeEntry(const QString& what, const QString& path, const QString& folder)
{
    const QByteArray name = QFile::encodeName(path);
    if (what == "folder")
        return QDir().mkdir(path);
    if (what == "named pipe")
        return ::mkfifo(name.constData(), 0600) == 0;
    if (what == "device")
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; // as /dev/null
    if (what == "socket") {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    if (what == "dangling link")
        return QFile::link(folder + "/gone", path);
    if (what == "link loop")
        return ::symlink(name.constData(), name.constData()) == 0;
    if (what == "link to a named pipe")
        return ::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600) == 0
            && QFile::link(folder + "/pipe", path);
    return false;
}
// After an attempt did not end: it is held on a pipe, whose other end, opened and closed until the
// attempt goes, lets the test end. False when it never went.
bool ReleaseHeld(const QStringList& pipes, const std::atomic<bool>& done)
{
    return QTest::qWaitFor(
        [&] {
            for (const QString& pipe : pipes)
                for (int mode : {O_RDONLY, O_WRONLY}) {
                    const int fd = ::open(QFile::encodeName(pipe).constData(), mode | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                }
            return done.load();
        },
        10000);
}

// A start of the lock holder whose attempt stops at the steps the script names, driven one line
// at a time. Ends with the test: its input closed (a holder lets go), then killed if still there.
class CStarter
{
public:
    CStarter(QString name, QString folder) : m_name(std::move(name)), m_folder(std::move(folder)) {}
    ~CStarter() { Quit(); }

    const QString& Name() const { return m_name; }
    qint64 Pid() const { return m_process.processId(); }
    bool Held() const { return m_held && m_process.state() == QProcess::Running; }

    // Lets the attempt go on (starting it with its stops the first time) until its next line.
    QString Run(const QStringList& stops)
    {
        if (m_process.state() == QProcess::NotRunning) {
            m_process.start(QStringLiteral(LOCK_HOLDER), QStringList{m_folder} + stops);
            if (!m_process.waitForStarted(30000))
                return QStringLiteral("not started");
        } else {
            m_process.write("\n");
        }
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < 20000)
            if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning)
                break;
        if (!m_process.canReadLine())
            return QStringLiteral("no answer");
        const QString line = QString::fromUtf8(m_process.readLine().trimmed());
        m_held = line == QLatin1String("held");
        return line;
    }
    void Quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(20000);
        }
    }

private:
    QString m_name;
    QString m_folder;
    QProcess m_process;
    bool m_held = false;
};

// The process id the lock file names; 0 when there is none.
qint64 NamedPid(const QString& folder)
{
    QFile file(CDataFolderLock::LockFilePath(folder));
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
}
} // namespace

class TestDataFolderLock : public QObject
{
    Q_OBJECT
private slots:
    void lockFileIsPrivateAndExclusive()
    {
        QTemporaryDir dir;
        CDataFolderLock first;
        QVERIFY(first.TryLock(dir.path()));
        const QString path = CDataFolderLock::LockFilePath(dir.path());
        QCOMPARE(ModeOf(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        CDataFolderLock second;
        QVERIFY(!second.TryLock(dir.path()));
    }

    // A folder the lock cannot be taken in is named with what stands in the way; "another client"
    // only when one holds the lock. Nothing is left behind in the folder.
    void refusalNamesItsCause_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("words"); // what the message says
        QTest::newRow("another client") << "client" << int(CDataFolderLock::Refusal::OtherClient)
                                        << "Another Lumora client is already using this data folder";
        QTest::newRow("a folder at the lock's name")
            << "folder" << int(CDataFolderLock::Refusal::LockUnusable) << "lumora.lock) cannot be used";
        QTest::newRow("full") << "full" << int(CDataFolderLock::Refusal::Full) << "is full";
        QTest::newRow("read-only") << "read-only" << int(CDataFolderLock::Refusal::ReadOnly) << "is read-only";
        // The lock a crashed client left names a process that is gone: no client, and it cannot go.
        QTest::newRow("read-only, a crashed client's lock")
            << "stale" << int(CDataFolderLock::Refusal::ReadOnly) << "is read-only";
        // A start killed between making its lock file and writing it: the file is taken as it is,
        // but only in a folder that takes files.
        QTest::newRow("read-only, an empty lock a killed start left")
            << "empty" << int(CDataFolderLock::Refusal::ReadOnly) << "is read-only";
    }
    void refusalNamesItsCause()
    {
        QFETCH(QString, blocker);
        QFETCH(int, refusal);
        QFETCH(QString, words);
        const QString dist = qEnvironmentVariable("LUMORA_DIST");
        if (dist.isEmpty())
            QSKIP("not run from the build's test list");
        CInitLanguage* language = CInitLanguage::GetInstance();
        QVERIFY(language->Init(dist + "/bin") && language->SelectLanguageOrEnglish(dist + "/none.ini"));
        QTemporaryDir dir;
        const QString lockPath = CDataFolderLock::LockFilePath(dir.path());
        CDataFolderLock holder;
        std::unique_ptr<CFileSizeLimit> full;
        std::unique_ptr<CUnwritableFolder> closed;
        if (blocker == "client")
            QVERIFY(holder.TryLock(dir.path()));
        else if (blocker == "folder")
            QVERIFY(QDir(dir.path()).mkdir("lumora.lock"));
        if (blocker == "stale") {
            QFile left(lockPath);
            const QByteArray owner = "4194303\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                + QSysInfo::machineHostName().toUtf8() + "\n";
            QVERIFY(left.open(QIODevice::WriteOnly) && left.write(owner) == owner.size());
        }
        if (blocker == "empty")
            QVERIFY(QFile(lockPath).open(QIODevice::WriteOnly));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        CDataFolderLock lock;
        bool locked = true;
        if (blocker == "full") {
            full = std::make_unique<CFileSizeLimit>(0);
            QVERIFY(full->IsSet());
            locked = lock.TryLock(dir.path());
            full.reset();
        } else if (blocker == "read-only" || blocker == "stale" || blocker == "empty") {
            closed = std::make_unique<CUnwritableFolder>(dir.path());
            if (!closed->IsSet())
                QSKIP("the folder could not be made unwritable here");
            locked = lock.TryLock(dir.path());
            closed.reset();
        } else {
            locked = lock.TryLock(dir.path());
        }
        QVERIFY(!locked);
        QCOMPARE(int(lock.LastRefusal()), refusal);
        const QString text = CDataFolderLock::Message(dir.path(), lock.LastRefusal(), lock.Reason());
        QVERIFY2(text.contains(words) && text.contains(dir.path()), qPrintable(text));
        QCOMPARE(text.contains("Another"), blocker == "client");
        QVERIFY2(!text.contains("Main."), qPrintable(text)); // translated, no bare key
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // Once the cause is gone the folder is taken.
        holder.Unlock();
        if (blocker == "folder")
            QVERIFY(QDir(dir.path()).rmdir("lumora.lock"));
        // A crashed client's lock is taken over once the folder can be written.
        QVERIFY(lock.TryLock(dir.path()));
        QCOMPARE(int(lock.LastRefusal()), int(CDataFolderLock::Refusal::None));
        QVERIFY(QFileInfo(lockPath).isFile());
    }

    // Whatever stands at the lock's name that is not a lock file ends the attempt at once, named,
    // and stays as it was: a named pipe there must not hold the start until someone writes to it.
    void oddEntryAtTheLockNamed_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("named");
        QTest::newRow("folder") << "folder"
                                << "a folder stands at";
        QTest::newRow("named pipe") << "named pipe"
                                    << "a named pipe (FIFO) stands at";
        QTest::newRow("socket") << "socket"
                                << "a socket stands at";
        QTest::newRow("device") << "device"
                                << "a device stands at";
        QTest::newRow("dangling link") << "dangling link"
                                       << "/gone (missing) stands at";
        QTest::newRow("link loop") << "link loop"
                                   << "(a loop) stands at";
        QTest::newRow("link to a named pipe") << "link to a named pipe"
                                              << "a symbolic link to";
    }
    void oddEntryAtTheLockNamed()
    {
        QFETCH(QString, what);
        QFETCH(QString, named);
        if (!EnglishTexts())
            QSKIP("not run from the build's test list");
        QTemporaryDir dir;
        const QString lockPath = CDataFolderLock::LockFilePath(dir.path());
        if (!MakeEntry(what, lockPath, dir.path()))
            QSKIP("it cannot be made here");
        struct stat before;
        QCOMPARE(::lstat(QFile::encodeName(lockPath).constData(), &before), 0);

        CDataFolderLock lock;
        std::atomic<bool> done{false};
        bool locked = true;
        std::thread attempt([&] {
            locked = lock.TryLock(dir.path());
            done = true;
        });
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 20000);
        if (!ended) {
            if (ReleaseHeld({lockPath, dir.path() + "/pipe"}, done))
                attempt.join();
            else
                attempt.detach();
            QFAIL("the attempt to lock did not end");
        }
        attempt.join();
        QVERIFY(!locked);
        QCOMPARE(int(lock.LastRefusal()), int(CDataFolderLock::Refusal::LockUnusable));
        QVERIFY2(lock.Reason().contains(named) && lock.Reason().contains(lockPath), qPrintable(lock.Reason()));
        const QString text = CDataFolderLock::Message(dir.path(), lock.LastRefusal(), lock.Reason());
        QVERIFY2(text.contains("lumora.lock) cannot be used") && !text.contains("Another"), qPrintable(text));
        struct stat after;
        QCOMPARE(::lstat(QFile::encodeName(lockPath).constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
    }

    // A lock file that names nobody: while its maker holds its own lock it is that start's, in the
    // moment between making it and writing into it; with nobody holding it, a start was killed
    // there and the lock is taken over.
    void emptyLockFileJudgedByItsOwnLock_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("its maker holds it") << true;
        QTest::newRow("left by a killed start") << false;
    }
    void emptyLockFileJudgedByItsOwnLock()
    {
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString lockPath = CDataFolderLock::LockFilePath(dir.path());
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const auto closeIt = qScopeGuard([fd] { ::close(fd); });
        if (held)
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        CDataFolderLock lock;
        QCOMPARE(lock.TryLock(dir.path()), !held);
        QCOMPARE(int(lock.LastRefusal()),
                 int(held ? CDataFolderLock::Refusal::OtherClient : CDataFolderLock::Refusal::None));
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray owner = file.readAll();
        QCOMPARE(owner.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'), !held);
    }

    // What stands at the lock's name may change between a look at it and its opening: a pipe put
    // there in that moment ends the attempt like one that was there all along, never holds it. A
    // helper keeps putting a pipe and a crashed client's lock file at the name by turns.
    void pipeSwappedInAtTheLockNeverHolds()
    {
        QTemporaryDir dir;
        const QByteArray lock = QFile::encodeName(CDataFolderLock::LockFilePath(dir.path()));
        const QByteArray pipe = QFile::encodeName(dir.filePath("pipe"));
        const QByteArray left = QFile::encodeName(dir.filePath("left"));
        const QByteArray next = QFile::encodeName(dir.filePath("next"));
        QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
        QFile stale(dir.filePath("left"));
        const QByteArray owner = "4194303\nlumora\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write(owner) == owner.size());
        stale.close();

        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            // Each goes in by a rename, so the name is never missing; "pipe" and "left" stay.
            for (int i = 0; !stop; ++i) {
                ::unlink(next.constData());
                if (::link((i % 2 ? pipe : left).constData(), next.constData()) == 0)
                    ::rename(next.constData(), lock.constData());
            }
        });
        std::atomic<bool> done{false};
        std::atomic<int> tries{0};
        QList<int> refusals;
        QStringList reasons;
        std::thread attempts([&] {
            QElapsedTimer clock;
            clock.start();
            while (!stop && tries < 20000 && clock.elapsed() < 10000) {
                CDataFolderLock attempt;
                if (!attempt.TryLock(dir.path())) {
                    refusals << int(attempt.LastRefusal());
                    reasons << attempt.Reason();
                }
                ++tries;
            }
            done = true;
        });
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 25000);
        stop = true;
        swapper.join();
        if (!ended) {
            if (ReleaseHeld({dir.filePath("pipe")}, done))
                attempts.join();
            else
                attempts.detach();
            QFAIL(qPrintable(QStringLiteral("an attempt to lock was held on the pipe after %1 tries").arg(tries)));
        }
        attempts.join();
        QVERIFY(tries > 0);
        // A refusal names the pipe as what stands in the way, nothing else.
        for (int i = 0; i < refusals.size(); ++i) {
            QCOMPARE(refusals.at(i), int(CDataFolderLock::Refusal::LockUnusable));
            QVERIFY2(reasons.at(i).contains("named pipe") || reasons.at(i).contains("kept changing"),
                     qPrintable(reasons.at(i)));
        }
    }

    // A client keeps its lock while its program file is deleted or replaced by an update (its
    // running file then reads "lumora (deleted)"): a second attempt finds another client, never a
    // lock left behind. Once the client is killed its lock is left behind and taken over.
    void runningClientWithReplacedProgramKeepsTheLock_data()
    {
        QTest::addColumn<bool>("replaced"); // false: deleted
        QTest::newRow("program file deleted") << false;
        QTest::newRow("program file replaced") << true;
    }
    void runningClientWithReplacedProgramKeepsTheLock()
    {
        QFETCH(bool, replaced);
        if (!EnglishTexts())
            QSKIP("not run from the build's test list");
        QTemporaryDir bin;
        QTemporaryDir data;
        const QString program = bin.filePath("lumora");
        QVERIFY(QFile::copy(QStringLiteral(LOCK_HOLDER), program));
        QProcess client;
        client.start(program, {data.path()});
        QVERIFY(client.waitForStarted(30000));
        const auto end = qScopeGuard([&client] {
            client.kill();
            client.waitForFinished(30000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine() || client.state() != QProcess::Running, 30000);
        QCOMPARE(client.readLine().trimmed(), QByteArray("held"));
        if (replaced) {
            QVERIFY(QFile::copy(QStringLiteral(LOCK_HOLDER), program + ".new"));
            QVERIFY(::rename(QFile::encodeName(program + ".new").constData(), QFile::encodeName(program).constData())
                    == 0);
        } else {
            QVERIFY(QFile::remove(program));
        }
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(client.processId())).symLinkTarget();
        QVERIFY2(exe.endsWith(" (deleted)"), qPrintable(exe));

        CDataFolderLock second;
        QVERIFY(!second.TryLock(data.path()));
        QCOMPARE(int(second.LastRefusal()), int(CDataFolderLock::Refusal::OtherClient));
        const QString text = CDataFolderLock::Message(data.path(), second.LastRefusal(), second.Reason());
        QVERIFY2(text.contains("Another Lumora client") && !text.contains("Remove"), qPrintable(text));
        QVERIFY(QFileInfo::exists(CDataFolderLock::LockFilePath(data.path())));

        client.kill();
        QVERIFY(client.waitForFinished(30000));
        QVERIFY(second.TryLock(data.path()));
    }

    // On a file system that refuses locks the lock is still one client's (the file is made only
    // when missing), a running client is still named, and a crashed client's lock, which cannot be
    // taken over safely there, is named as the file system's refusal, not as something to remove.
    void fileSystemRefusingLocksNamed_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("words");
        QTest::newRow("nothing") << "none" << true << int(CDataFolderLock::Refusal::None) << QString();
        QTest::newRow("a running client")
            << "client" << false << int(CDataFolderLock::Refusal::OtherClient) << "Another Lumora client";
        QTest::newRow("a crashed client's lock")
            << "stale" << false << int(CDataFolderLock::Refusal::LocksRefused) << "refuses file locks";
    }
    void fileSystemRefusingLocksNamed()
    {
        QFETCH(QString, blocker);
        QFETCH(bool, locked);
        QFETCH(int, refusal);
        QFETCH(QString, words);
        if (!CLockRefusal::Available())
            QSKIP("the lock-refusing file system is not preloaded");
        if (!EnglishTexts())
            QSKIP("not run from the build's test list");
        QTemporaryDir dir;
        const QString lockPath = CDataFolderLock::LockFilePath(dir.path());
        CLockRefusal refusing(dir.path());
        CDataFolderLock holder;
        if (blocker == "client")
            QVERIFY(holder.TryLock(dir.path()));
        if (blocker == "stale") {
            QFile left(lockPath);
            const QByteArray owner = "4194303\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                + QSysInfo::machineHostName().toUtf8() + "\n";
            QVERIFY(left.open(QIODevice::WriteOnly) && left.write(owner) == owner.size());
        }
        CDataFolderLock lock;
        QCOMPARE(lock.TryLock(dir.path()), locked);
        QCOMPARE(int(lock.LastRefusal()), refusal);
        if (locked)
            return;
        const QString text = CDataFolderLock::Message(dir.path(), lock.LastRefusal(), lock.Reason());
        QVERIFY2(text.contains(words) && !text.contains("Remove what stands"), qPrintable(text));
        QVERIFY(QFileInfo(lockPath).isFile());
    }

    // Two starts at once, each order of their steps met by holding one start at a step while the
    // other goes on ("A>Created": A goes on until it has made a new lock file; "A>end": until it
    // holds or is refused; "B>quit": B ends, letting go of what it holds). Whatever the order, one
    // start holds the folder at a time, and the lock file names the one that holds it.
    void twoStartsAtOnceNeverBothHold_data()
    {
        QTest::addColumn<bool>("left");          // a crashed client's lock is in the folder
        QTest::addColumn<QStringList>("script"); // the order of the steps
        QTest::addColumn<QString>("holder");     // who holds the folder at the end
        QTest::newRow("the second locks the new file before its maker and goes on")
            << false << QStringList{"A>Created", "B>end", "A>end"} << "B";
        QTest::newRow("the second locks the new file, its maker goes on, then the second")
            << false << QStringList{"A>Created", "B>Locked", "A>end", "B>end"} << "B";
        QTest::newRow("the maker locks its file while the second is about to")
            << false << QStringList{"A>Created", "B>Opened", "A>end", "B>end"} << "A";
        QTest::newRow("the maker locks its file only after the second held it and ended")
            << false << QStringList{"A>Created", "B>end", "B>quit", "A>end"} << "A";
        QTest::newRow("the maker locks its file after the second ended and a third holds")
            << false << QStringList{"A>Created", "B>end", "B>quit", "C>end", "A>end"} << "C";
        QTest::newRow("one holds the left lock's own lock while the other looks")
            << true << QStringList{"A>Locked", "B>end", "A>end"} << "A";
        QTest::newRow("one removes the left lock while the other is about to lock it")
            << true << QStringList{"A>Removing", "B>Opened", "A>end", "B>end"} << "A";
        QTest::newRow("the other locks the new file before the one that removed the left lock")
            << true << QStringList{"A>Removing", "B>Opened", "A>Created", "B>end", "A>end"} << "B";
        QTest::newRow("both take the left lock over, one after the other")
            << true << QStringList{"A>Opened", "B>Opened", "A>Locked", "B>end", "A>end"} << "A";
    }
    void twoStartsAtOnceNeverBothHold()
    {
        QFETCH(bool, left);
        QFETCH(QStringList, script);
        QFETCH(QString, holder);
        QTemporaryDir dir;
        if (left) {
            QFile file(CDataFolderLock::LockFilePath(dir.path()));
            const QByteArray owner = "4194303\nlumora\n" + QSysInfo::machineHostName().toUtf8() + "\n\n\n";
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(owner) == owner.size());
        }
        std::vector<std::unique_ptr<CStarter>> starters;
        QMap<QString, QStringList> stops; // each start's steps, in the script's order
        for (const QString& move : script) {
            const QString who = move.section('>', 0, 0);
            const QString what = move.section('>', 1);
            if (what != QLatin1String("end") && what != QLatin1String("quit"))
                stops[who] << what;
            if (std::none_of(starters.begin(), starters.end(), [&](const auto& s) { return s->Name() == who; }))
                starters.push_back(std::make_unique<CStarter>(who, dir.path()));
        }
        auto starter = [&](const QString& who) {
            return std::find_if(starters.begin(), starters.end(), [&](const auto& s) { return s->Name() == who; })
                ->get();
        };
        for (const QString& move : script) {
            CStarter* s = starter(move.section('>', 0, 0));
            const QString what = move.section('>', 1);
            if (what == QLatin1String("quit")) {
                s->Quit();
                continue;
            }
            const QString others = std::accumulate(
                starters.begin(), starters.end(), QString(),
                [s](QString held, const auto& o) { return o.get() != s && o->Held() ? held + o->Name() : held; });
            const QString said = s->Run(stops.value(s->Name()));
            const QString where = move + QStringLiteral(": ") + said;
            if (what == QLatin1String("end")) {
                QVERIFY2(said == QLatin1String("held")
                             || said == QStringLiteral("refused %1").arg(int(CDataFolderLock::Refusal::OtherClient)),
                         qPrintable(where));
            } else {
                QCOMPARE(said, QStringLiteral("at ") + what);
            }
            if (said == QLatin1String("held")) {
                QVERIFY2(others.isEmpty(), qPrintable(where + QStringLiteral(" while held by ") + others));
                QCOMPARE(NamedPid(dir.path()), s->Pid());
            }
        }
        CStarter* last = starter(holder);
        QVERIFY2(last->Held(), qPrintable(holder + QStringLiteral(" does not hold the folder")));
        for (const auto& s : starters)
            QVERIFY2(s.get() == last || !s->Held(), qPrintable(s->Name() + QStringLiteral(" holds it too")));
        QCOMPARE(NamedPid(dir.path()), last->Pid());
        // Once the holder ends, the next start takes the folder.
        last->Quit();
        CDataFolderLock next;
        QVERIFY(next.TryLock(dir.path()));
        QCOMPARE(NamedPid(dir.path()), QCoreApplication::applicationPid());
    }

    // Four clients started again and again at once on one processor, giving it away between the
    // steps of an attempt, so that their steps interleave anywhere: no start ever holds the folder
    // while another does, and while one holds it the lock file names it.
    void startsInALoopNeverHoldTogether()
    {
        QTemporaryDir dir;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        std::vector<std::unique_ptr<QProcess>> racers;
        for (int i = 0; i < 4; ++i) {
            racers.push_back(std::make_unique<QProcess>());
            racers.back()->start(QStringLiteral(LOCK_RACE),
                                 {dir.path(), QStringLiteral("1000"), QStringLiteral("10000"), QString::number(cpu)});
        }
        const auto end = qScopeGuard([&racers] {
            for (auto& racer : racers)
                if (racer->state() != QProcess::NotRunning) {
                    racer->kill();
                    racer->waitForFinished(10000);
                }
        });
        for (auto& racer : racers)
            QVERIFY(racer->waitForStarted(30000));
        for (auto& racer : racers)
            racer->write("\n");
        for (auto& racer : racers)
            QVERIFY(racer->waitForBytesWritten(30000));
        int held = 0;
        for (auto& racer : racers) {
            QVERIFY2(racer->waitForFinished(40000), "a start did not end");
            const QString said = QString::fromUtf8(racer->readAllStandardOutput()).trimmed();
            const QStringList words = said.split(' ');
            QVERIFY2(words.size() >= 9 && words.at(0) == QLatin1String("tries"), qPrintable(said));
            QVERIFY2(words.at(5) == QLatin1String("0") && words.at(7) == QLatin1String("0"), qPrintable(said));
            held += words.at(3).toInt();
            // Every refusal names another client.
            for (const QString& refusals : words.mid(9))
                QVERIFY2(refusals.startsWith(QString::number(int(CDataFolderLock::Refusal::OtherClient)) + ':'),
                         qPrintable(said));
        }
        QVERIFY(held > 0);
    }

    // The run-time tree the build lays out has its data folder closed to others.
    void builtDataFolderIsPrivate()
    {
        const QString dist = qEnvironmentVariable("LUMORA_DIST");
        if (dist.isEmpty())
            QSKIP("not run from the build's test list");
        QCOMPARE(ModeOf(dist + "/Organization"),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestDataFolderLock)
#include "test_datafolderlock.moc"
