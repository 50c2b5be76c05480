/*
 * Checks log records, the file handler that writes them and the manager that passes messages to
 * handlers. Each test works in its own temporary directory, gives records to a handler and reads
 * the files back from disk, except the formatting test, which needs no file. The manager is
 * reached through GetInstance and the current directory belongs to the whole process, so the test
 * using both ends with Release and puts the directory back.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "core/fileloghandler.h"
#include "core/logmanager.h"

namespace {
// Gives an empty array both for an empty file and for one that can't be opened, so an empty result
// alone doesn't prove that the file exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestFileLog : public QObject
{
    Q_OBJECT
private slots:
    void thresholdAndSequence()
    {
        QTemporaryDir dir;
        CFileLogHandler handler(5, dir.filePath("logs/sub/app"), 1 << 20, false, false);
        QVERIFY(handler.CurrentFile().startsWith(dir.filePath("logs/sub/app_")));
        CLogRecord config(4, "L", "dropped", "f.cpp", 1);
        QVERIFY(handler.Handle(config));
        CLogRecord info(5, "L", "kept", "f.cpp", 2);
        QVERIFY(handler.Handle(info));
        // The level 4 record was dropped below the threshold of 5 and used up no number, so the
        // first kept record gets 0.
        QCOMPARE(info.nSequence, 0u);
        CLogRecord warn(6, "L", "second", "f.cpp", 3);
        QVERIFY(handler.Handle(warn));
        QCOMPARE(warn.nSequence, 1u);
        QCOMPARE(ReadAll(handler.CurrentFile()), QByteArray("kept\nsecond\n"));
    }

    void offWritesNothing()
    {
        QTemporaryDir dir;
        {
            CFileLogHandler handler(8, dir.filePath("off/app"), 1 << 20, false, true);
            CLogRecord r(7, "L", "x", "f", 1);
            QVERIFY(handler.Handle(r));
        }
        // The inner scope has destroyed the handler by now, so this also covers anything its
        // destructor might write. Not even the parent folder may appear.
        QVERIFY(!QFileInfo::exists(dir.filePath("off")));
    }

    void verboseBlock()
    {
        CLogRecord r(6, "MulitCLog", "hello", "src.cpp", 42);
        r.nTime = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)).toSecsSinceEpoch();
        // Milliseconds are printed without padding: 5 comes out as ".5", not ".005".
        r.nMillisecond = 5;
        r.nSequence = 3;
        QCOMPARE(r.Format(true),
                 QByteArray("Logger name: MulitCLog\nLevel: WARNING\nTime: 05/03/2024 07:08:09.5\nSequence: 3\n"
                            "Source file: src.cpp\nSource line: 42\nMessage: hello\n\n"));
        QCOMPARE(r.Format(false), QByteArray("hello\n"));
    }

    void rotationStartsANewFileEachTime()
    {
        QTemporaryDir dir;
        // A file of the first name is left from an earlier run: it is not written to.
        QFile earlier(dir.filePath("app_2024_03_05_07_08_09.log"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\n");
        earlier.close();

        // The limit is 10 bytes and each record below takes 26 with its newline, so every single
        // Handle call fills a file and rotates.
        CFileLogHandler handler(0, dir.filePath("app"), 10, false, false);
        // This name comes from the time before SetClock, so it can't be predicted and the name
        // comparison starts at index 1.
        const QString first = handler.CurrentFile();
        // Every rotation below falls within one second.
        handler.SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500)); });
        QStringList files{first};
        for (int i = 0; i < 4; ++i) {
            CLogRecord r(5, "L", QStringLiteral("record %1 reaches the size").arg(i), "f", i);
            QVERIFY(handler.Handle(r));
            files << handler.CurrentFile();
        }
        // The plain name for that second is taken by the earlier file, so the first rotation gets
        // _1 and the fourth _4.
        QCOMPARE(files.mid(1),
                 QStringList(
                     {dir.filePath("app_2024_03_05_07_08_09_1.log"), dir.filePath("app_2024_03_05_07_08_09_2.log"),
                      dir.filePath("app_2024_03_05_07_08_09_3.log"), dir.filePath("app_2024_03_05_07_08_09_4.log")}));
        // Each full file holds exactly the record that filled it; the earlier run's file is untouched.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ReadAll(files[i]), QStringLiteral("record %1 reaches the size\n").arg(i).toUtf8());
        QCOMPARE(ReadAll(earlier.fileName()), QByteArray("earlier run\n"));
        QCOMPARE(ReadAll(files[4]), QByteArray());
        // Also proves that the last file exists, which the empty read above can't.
        QVERIFY(QFile(files[4]).permissions() & QFileDevice::ReadOwner);
        QCOMPARE(QFile(files[4]).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void tooLongPathIsRefused()
    {
        QTemporaryDir dir;
        // 300 characters exceed the 255 that common file systems allow for one name.
        const QString base = dir.filePath(QString(300, 'x'));
        CFileLogHandler handler(0, base, 1 << 20, false, false);
        QVERIFY(handler.CurrentFile().isEmpty());
        CLogRecord r(5, "L", "x", "f", 1);
        QVERIFY(handler.Handle(r)); // dropped, not an overflow
    }

    void managerSlots()
    {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        // The manager's own log is expected under "log" in the current directory, so this must
        // come before GetInstance.
        QDir::setCurrent(dir.path());
        CLogManager* log = CLogManager::GetInstance();
        CFileLogHandler mine(0, dir.filePath("mine"), 1 << 20, false, false);
        QCOMPARE(log->AddHandler(&mine), 1);
        // Adding the same handler again returns its existing slot; the loop below confirms it is
        // held once.
        QCOMPARE(log->AddHandler(&mine), 1);
        int found = 0;
        for (int i = 0; i < CLogManager::kSlotCount; ++i)
            found += log->GetHandler(i) == &mine ? 1 : 0;
        QCOMPARE(found, 1);
        QVERIFY(log->LogFormat(5, "f.cpp", 7, "value %d", 42));
        QVERIFY(ReadAll(mine.CurrentFile()).endsWith("value 42\n"));
        QVERIFY(!QDir(dir.filePath("log")).entryList({"ClienetLog_*.log"}).isEmpty());
        QCOMPARE(log->GetHandler(200), nullptr);
        QCOMPARE(log->RemoveHandler(200), nullptr);
        for (int i = 0; i < CLogManager::kSlotCount; ++i) {
            // The handler is a local object, so its pointer is taken out before Release.
            if (log->GetHandler(i) == &mine)
                QCOMPARE(log->RemoveHandler(i), &mine);
        }
        CLogManager::Release();
        QDir::setCurrent(old);
    }
};

QTEST_GUILESS_MAIN(TestFileLog)
#include "test_filelog.moc"
