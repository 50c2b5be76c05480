// Files the program writes outside its documents: the device-list export, the log export, the
// settings and the copies it makes (a map picture, a damaged document kept aside). Each one ends
// 0600 as the data folder's documents do, also over a file or from a file that was readable to
// others; a lock left behind by a killed settings save never holds up the next one.
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "data/datafile.h"
#include "pages/emap/mappicturecopy.h"
#include "pages/devices/devicelistcodec.h"
#include "pages/log/logexport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

namespace {

constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kShared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
    | QFileDevice::ReadOther;

bool WriteFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()
        && f.setPermissions(mode);
}

// Owner permissions only as QFile reports them (the user and owner bits are the same here).
QFileDevice::Permissions Mode(const QString& path)
{
    return QFile::permissions(path)
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
           | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
           | QFileDevice::ExeOther);
}

bool SetAge(const QString& path, int seconds)
{
    const qint64 t = QDateTime::currentSecsSinceEpoch() - seconds;
    utimbuf times{time_t(t), time_t(t)};
    return utime(QFile::encodeName(path).constData(), &times) == 0;
}

// The owner lines a lock of this process holds, with the process id replaced.
QByteArray LockOf(qint64 pid, const QString& scratch)
{
    QLockFile lock(scratch);
    if (!lock.tryLock(0))
        return QByteArray();
    QFile f(scratch);
    QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    lock.unlock();
    const int end = int(text.indexOf('\n'));
    return end < 0 ? QByteArray() : QByteArray::number(pid) + text.mid(end);
}

} // namespace

class TestFileModes : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        umask(022); // as a desktop session leaves it
    }

    // Each writer, to a new file and over one that others could read.
    void writtenPrivate_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("existing");
        for (const char* writer : {"device list", "log export", "settings"}) {
            QTest::addRow("%s, new file", writer) << QString::fromLatin1(writer) << false;
            QTest::addRow("%s, over a file readable to others", writer) << QString::fromLatin1(writer) << true;
        }
    }
    void writtenPrivate()
    {
        QFETCH(QString, writer);
        QFETCH(bool, existing);
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(writer).arg(existing));
        QFile::remove(path);
        if (existing)
            QVERIFY(WriteFile(path, "[Old]\nkey=1\n", kShared));
        bool written = false;
        if (writer == QLatin1String("device list")) {
            QString error;
            written = CDeviceListCodec::Write(path, "<DeviceList />\n", &error);
        } else if (writer == QLatin1String("log export")) {
            written = CLogExport::Write(path, CLogExport::Snapshot()) == CLogExport::kWritten;
        } else {
            CSettingsEdit ini(path);
            ini.SetValue(QStringLiteral("Basic/Init"), 1);
            written = CPrivateFile::CommitSettings(ini);
        }
        QVERIFY(written);
        QCOMPARE(Mode(path), kPrivate);
    }

    // The program's own files (every document of the data folder goes through the same writer) are
    // replaced, never written through a link: a link at the name is set aside, the file it points
    // to stays as it was, and the start's notice names it. A file the operator chose to export to
    // is written through its link, as any program writes it.
    void linksAtWrittenNames_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("through");
        QTest::newRow("data document") << "data document" << false;
        QTest::newRow("log export") << "log export" << true;
        QTest::newRow("device list") << "device list" << true;
    }
    void linksAtWrittenNames()
    {
        QFETCH(QString, writer);
        QFETCH(bool, through);
        const QString path = m_dir.filePath(QStringLiteral("linked-") + writer);
        const QString target = m_dir.filePath(QStringLiteral("target-") + writer);
        const QByteArray before("someone else's file\n");
        QVERIFY(WriteFile(target, before, kShared));
        QVERIFY(QFile::link(target, path));
        CDataFile::TakeKeptAside();
        const QByteArray document("<Document />\n");
        bool written = false;
        if (writer == QLatin1String("device list")) {
            QString error;
            written = CDeviceListCodec::Write(path, "<DeviceList />\n", &error);
        } else if (writer == QLatin1String("log export")) {
            written = CLogExport::Write(path, CLogExport::Snapshot()) == CLogExport::kWritten;
        } else {
            written = CDataFile::WritePrivate(path, document.constData(), document.size());
        }
        QVERIFY(written);
        const auto contents = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        if (through) {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(contents(target) != before);
            return;
        }
        QCOMPARE(contents(target), before);
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contents(path), document);
        QCOMPARE(Mode(path), kPrivate);
        const QString aside = path + QStringLiteral(".bad");
        QVERIFY(QFileInfo(aside).isSymLink());
        QCOMPARE(QFileInfo(aside).symLinkTarget(), target);
        bool told = false;
        for (const CDataFile::KeptAside& kept : CDataFile::TakeKeptAside())
            told = told || (kept.path == path && kept.copy == aside);
        QVERIFY(told);
    }

    // A copy of a file readable to all (as a picked picture usually is) is the user's alone, as
    // is every file the program writes; the copy holds the whole source.
    void copiesPrivate_data()
    {
        QTest::addColumn<QString>("copier");
        QTest::newRow("map picture") << "map picture";
        QTest::newRow("damaged document kept aside") << "kept aside";
    }
    void copiesPrivate()
    {
        QFETCH(QString, copier);
        const QString folder = m_dir.filePath(copier);
        QVERIFY(QDir().mkpath(folder));
        QString source = folder + QStringLiteral("/floor.png");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(source));
        QVERIFY(QFile::setPermissions(source, kShared));
        QString copy;
        if (copier == QLatin1String("map picture")) {
            QString name;
            QCOMPARE(CMapPictureCopy::Copy(source, folder + QStringLiteral("/maps"), &name), CMapPictureCopy::Copied);
            copy = folder + QStringLiteral("/maps/") + name;
        } else {
            copy = CDataFile::CopyAside(source);
        }
        QVERIFY(!copy.isEmpty());
        QCOMPARE(Mode(copy), kPrivate);
        QCOMPARE(Mode(source), kShared);
        QFile a(source), b(copy);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }

    // A copy never overwrites: an existing target stays as it was.
    void copyKeepsExistingTarget()
    {
        const QString source = m_dir.filePath(QStringLiteral("copy-source"));
        const QString target = m_dir.filePath(QStringLiteral("copy-target"));
        QVERIFY(WriteFile(source, "new", kShared));
        QVERIFY(WriteFile(target, "old", kShared));
        QVERIFY(!CPrivateFile::Copy(source, target));
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("old"));
        QVERIFY(
            !CPrivateFile::Copy(m_dir.filePath(QStringLiteral("no such file")), m_dir.filePath(QStringLiteral("x"))));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x"))));
    }

    // A lock a killed save left behind (0644): its process gone, cut short before its owner was
    // written, or carrying this process's id from an earlier run. The next save takes it over
    // at once, writes the value and leaves no lock.
    void staleLockTakenOver_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("process gone") << "gone";
        QTest::newRow("empty") << "empty";
        QTest::newRow("this process id, earlier run") << "earlier";
    }
    void staleLockTakenOver()
    {
        QFETCH(QString, owner);
        const QString config = m_dir.filePath(QStringLiteral("Config-%1.ini").arg(owner));
        const QString lockPath = config + QStringLiteral(".lock");
        QVERIFY(WriteFile(config, "[Basic]\nInit=0\n", kPrivate));
        QByteArray lock;
        if (owner == QLatin1String("gone")) {
            QProcess child;
            child.start(QStringLiteral("/bin/true"));
            QVERIFY(child.waitForStarted(30000));
            const qint64 pid = child.processId();
            QVERIFY(child.waitForFinished(30000));
            lock = LockOf(pid, m_dir.filePath(QStringLiteral("scratch.lock")));
            QVERIFY(!lock.isEmpty());
        } else if (owner == QLatin1String("earlier")) {
            lock = LockOf(QCoreApplication::applicationPid(), m_dir.filePath(QStringLiteral("scratch.lock")));
            QVERIFY(!lock.isEmpty());
        }
        QVERIFY(WriteFile(lockPath, lock, kShared));
        if (owner == QLatin1String("earlier"))
            QVERIFY(SetAge(lockPath, 15)); // written before this run began
        // A save held up by the lock would wait until Qt calls it stale (30 s old); this one may
        // take a moment on a loaded machine, never that long.
        std::atomic<bool> done{false};
        bool saved = false;
        std::thread save([&] {
            CSettingsEdit ini(config);
            ini.SetValue(QStringLiteral("Basic/Init"), 7);
            saved = CPrivateFile::CommitSettings(ini);
            done = true;
        });
        struct Join
        {
            std::thread& thread;
            ~Join() { thread.join(); } // also when the wait below fails
        } join{save};
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 8000);
        QVERIFY(saved);
        QVERIFY(!QFile::exists(lockPath));
        QCOMPARE(QSettings(config, QSettings::IniFormat).value(QStringLiteral("Basic/Init")).toInt(), 7);
        QCOMPARE(Mode(config), kPrivate);
    }

    // The lock of a save running now (this run's own, on another thread) stays: it is never taken
    // away from a writer.
    void liveLockStays()
    {
        const QString lockPath = m_dir.filePath(QStringLiteral("live.lock"));
        QVERIFY(WriteFile(lockPath, LockOf(QCoreApplication::applicationPid(), m_dir.filePath(QStringLiteral("scratch.lock"))),
                          kShared));
        QVERIFY(!CPrivateFile::TakeOverStaleLock(lockPath));
        QVERIFY(QFile::exists(lockPath));
        QVERIFY(QFile::remove(lockPath));
    }

    // What libraries create by themselves (a lock file, as the settings' save makes) is 0600 once
    // the program restricted new files.
    void newFilesRestricted()
    {
        CPrivateFile::RestrictNewFiles();
        QLockFile lock(m_dir.filePath(QStringLiteral("made.lock")));
        QVERIFY(lock.tryLock(0));
        QCOMPARE(Mode(m_dir.filePath(QStringLiteral("made.lock"))), kPrivate);
        lock.unlock();
        umask(022);
    }
};

QTEST_GUILESS_MAIN(TestFileModes)
#include "test_filemodes.moc"
