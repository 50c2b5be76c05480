// The data folder and what the program creates in it are the user's alone.
#include <QtTest>

#include "core/datafolderlock.h"
#include "core/initlanguage.h"
#include "filesizelimit.h"
#include "unwritablefolder.h"

#include <QLockFile>
#include <memory>

namespace {
QFileDevice::Permissions ModeOf(const QString& path)
{
    return QFile(path).permissions() & QFileDevice::Permissions::fromInt(0x7077); // owner, group, other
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
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        CDataFolderLock lock;
        bool locked = true;
        if (blocker == "full") {
            full = std::make_unique<CFileSizeLimit>(0);
            QVERIFY(full->IsSet());
            locked = lock.TryLock(dir.path());
            full.reset();
        } else if (blocker == "read-only" || blocker == "stale") {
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
