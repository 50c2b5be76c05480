// The checked settings save and the replacing writers: what a refused save leaves (the file as it
// was, nothing queued for later writes), a settings file that is a symbolic link, the folder's
// entries put on the disk after a replacement, and readers that see every save.
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "filesizelimit.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kOld = "[Basic]\nInit=0\n[Storage]\nPicture=0\n";

QString Value(const QString& path, const char* key)
{
    return QSettings(path, QSettings::IniFormat).value(QString::fromLatin1(key)).toString();
}

bool Rename(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

class TestPrivateFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_case = 0;

    QString NewFolder()
    {
        const QString folder = m_dir.filePath(QString::number(++m_case));
        return QDir().mkpath(folder) ? folder : QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void cleanup()
    {
        CPrivateFile::SetRenameStep(nullptr);
        CPrivateFile::SetFolderSynced(nullptr);
    }

    // A save refused at any step: the file keeps every byte, nothing is left beside it, the refused
    // values are gone from memory too (a reader, the edit itself), and the next save of another key
    // writes that key only.
    void refusedChangesNeverReachTheFile_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("no room at all") << "no room";
        QTest::newRow("room for a part") << "part";
        QTest::newRow("read back cut short") << "cut";
        QTest::newRow("putting in place refused") << "put";
    }
    void refusedChangesNeverReachTheFile()
    {
        QFETCH(QString, step);
        const QString folder = NewFolder();
        const QString path = folder + QStringLiteral("/Config.ini");
        QVERIFY(PutBytes(path, kOld));
        const QStringList listing = Listing(folder);
        CPrivateFile::SetRenameStep([&](const QString& from, const QString& to) {
            if (step == QLatin1String("put") && to == path)
                return false;
            if (!Rename(from, to))
                return false;
            if (step == QLatin1String("cut") && to != path)
                QFile(to).resize(QFileInfo(to).size() / 2); // the disk gave back less than was written
            return true;
        });

        CSettingsEdit edit(path);
        edit.SetValue(QStringLiteral("Basic/Init"), QStringLiteral("2"));
        edit.SetValue(QStringLiteral("Basic/Big"), QString(4000, QLatin1Char('x')));
        QCOMPARE(edit.Value(QStringLiteral("Basic/Init")).toString(), QStringLiteral("2"));
        bool saved = true;
        {
            std::unique_ptr<CFileSizeLimit> disk;
            if (step == QLatin1String("no room") || step == QLatin1String("part"))
                disk = std::make_unique<CFileSizeLimit>(step == QLatin1String("no room") ? 0 : 512);
            QVERIFY(!disk || disk->IsSet());
            saved = CPrivateFile::CommitSettings(edit);
        }
        CPrivateFile::SetRenameStep(nullptr);
        QVERIFY(!saved);
        QCOMPARE(edit.Status(), QSettings::AccessError);
        QCOMPARE(ReadBytes(path), kOld);
        QCOMPARE(Listing(folder), listing);
        QCOMPARE(edit.Value(QStringLiteral("Basic/Init")).toString(), QStringLiteral("0"));
        QVERIFY(!edit.Contains(QStringLiteral("Basic/Big")));
        QCOMPARE(Value(path, "Basic/Init"), QStringLiteral("0"));

        CSettingsEdit next(path);
        next.SetValue(QStringLiteral("Split/Width"), 250);
        QVERIFY(CPrivateFile::CommitSettings(next));
        const QByteArray bytes = ReadBytes(path);
        QVERIFY2(bytes.contains("Width=250") && bytes.contains("Init=0") && bytes.contains("Picture=0"),
                 bytes.constData());
        QVERIFY2(!bytes.contains("Big") && !bytes.contains("Init=2"), bytes.constData());
        QCOMPARE(Listing(folder), listing);
    }

    // A save held by its folder (a backup on a share that stops answering) holds only the saves of
    // its own file: another file is saved at once meanwhile (the window's thread saves its own),
    // and a second save of the held file goes after the first, so the file holds both changes.
    void heldSaveHoldsOnlyItsFile()
    {
        const QString held = NewFolder() + QStringLiteral("/backup.ini");
        const QString other = NewFolder() + QStringLiteral("/Config.ini");
        QVERIFY(PutBytes(other, kOld));
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool released = false;
        CPrivateFile::SetRenameStep([&](const QString& from, const QString& to) {
            if (to == held) {
                std::unique_lock<std::mutex> lock(mutex);
                if (!holding) {
                    holding = true;
                    changed.notify_all();
                    changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
                }
            }
            return Rename(from, to);
        });
        const auto release = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        };
        std::atomic<int> savedHeld{0};
        const auto saveHeld = [&](const char* key) {
            return QThread::create([&savedHeld, &held, key] {
                CSettingsEdit edit(held);
                edit.SetValue(QString::fromLatin1(key), QStringLiteral("1"));
                if (CPrivateFile::CommitSettings(edit))
                    ++savedHeld;
            });
        };
        std::unique_ptr<QThread> first(saveHeld("Basic/Init"));
        std::unique_ptr<QThread> second(saveHeld("Basic/Picture"));
        auto join = qScopeGuard([&] {
            release();
            first->wait();
            second->wait();
        });
        first->start();
        {
            std::unique_lock<std::mutex> lock(mutex);
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
        }
        second->start();

        QElapsedTimer clock;
        clock.start();
        CSettingsEdit edit(other);
        edit.SetValue(QStringLiteral("Split/Width"), 250);
        QVERIFY(CPrivateFile::CommitSettings(edit));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()))); // the hold lasts 10 s
        QCOMPARE(Value(other, "Split/Width"), QStringLiteral("250"));
        QVERIFY(!QFileInfo::exists(held));

        release();
        QVERIFY(first->wait(20000) && second->wait(20000));
        QCOMPARE(savedHeld.load(), 2);
        QCOMPARE(Value(held, "Basic/Init"), QStringLiteral("1"));
        QCOMPARE(Value(held, "Basic/Picture"), QStringLiteral("1"));
    }

    // A settings file that is a symbolic link stays one; its target holds the old content whole
    // after a refused save and the new one after a save.
    void symbolicLinkStaysALink_data()
    {
        QTest::addColumn<bool>("room");
        QTest::newRow("disk full") << false;
        QTest::newRow("room enough") << true;
    }
    void symbolicLinkStaysALink()
    {
        QFETCH(bool, room);
        const QString folder = NewFolder();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/real")));
        const QString target = folder + QStringLiteral("/real/settings.ini");
        const QString link = folder + QStringLiteral("/Config.ini");
        QVERIFY(PutBytes(target, kOld));
        QVERIFY(QFile::link(target, link));
        const QStringList listing = Listing(folder);
        const QStringList targetListing = Listing(folder + QStringLiteral("/real"));

        CSettingsEdit edit(link);
        edit.SetValue(QStringLiteral("Basic/Init"), QStringLiteral("2"));
        edit.SetValue(QStringLiteral("Basic/Big"), QString(4000, QLatin1Char('x')));
        bool saved = false;
        {
            CFileSizeLimit disk(room ? 1 << 20 : 512);
            QVERIFY(disk.IsSet());
            saved = CPrivateFile::CommitSettings(edit);
        }
        QCOMPARE(saved, room);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        if (room) {
            QCOMPARE(Value(target, "Basic/Init"), QStringLiteral("2"));
            QCOMPARE(Value(target, "Storage/Picture"), QStringLiteral("0"));
            QVERIFY(ReadBytes(target).endsWith('\n'));
        } else {
            QCOMPARE(ReadBytes(target), kOld);
        }
        QCOMPARE(Listing(folder), listing);
        QCOMPARE(Listing(folder + QStringLiteral("/real")), targetListing);
    }

    // Every writer that replaces or makes a file puts its folder's entries on the disk once the
    // new file is in place: when the folder is told synced, the name already gives the new content.
    void folderSyncedAfterTheNewFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("write") << "write" << false;
        QTest::newRow("write through a link") << "write" << true;
        QTest::newRow("copy") << "copy" << false;
        QTest::newRow("settings") << "settings" << false;
        QTest::newRow("settings through a link") << "settings" << true;
    }
    void folderSyncedAfterTheNewFile()
    {
        QFETCH(QString, writer);
        QFETCH(bool, throughLink);
        const QString folder = NewFolder();
        const QString real = folder + QStringLiteral("/real");
        QVERIFY(QDir().mkpath(real));
        const QString file = real + QStringLiteral("/file.ini");
        QString path = file;
        if (throughLink) {
            path = folder + QStringLiteral("/link.ini");
            QVERIFY(QFile::link(file, path));
        }
        if (writer != QLatin1String("copy"))
            QVERIFY(PutBytes(file, kOld));
        const QString source = folder + QStringLiteral("/source.ini");
        QVERIFY(PutBytes(source, "[Basic]\nInit=5\n"));

        QStringList told;
        CPrivateFile::SetFolderSynced(
            [&](const QString& synced) { told << synced + QLatin1Char('|') + QString::fromUtf8(ReadBytes(file)); });
        if (writer == QLatin1String("write")) {
            QVERIFY(CPrivateFile::Write(path, "[Basic]\nInit=5\n", 15));
        } else if (writer == QLatin1String("copy")) {
            QVERIFY(CPrivateFile::Copy(source, path));
        } else {
            CSettingsEdit edit(path);
            edit.SetValue(QStringLiteral("Basic/Init"), 5);
            QVERIFY(CPrivateFile::CommitSettings(edit));
        }
        CPrivateFile::SetFolderSynced(nullptr);
        QVERIFY2(!told.isEmpty(), "the folder was not synced");
        QVERIFY2(told.last().startsWith(QDir(real).absolutePath() + QLatin1Char('|')), qPrintable(told.join('\n')));
        QVERIFY2(told.last().contains(QStringLiteral("Init=5")), qPrintable(told.join('\n')));
    }

    // A save that leaves no key makes no file where there was none (an empty Config.ini is damage
    // at the next start), and a save without changes writes nothing.
    void nothingToWriteMakesNoFile()
    {
        const QString folder = NewFolder();
        const QString path = folder + QStringLiteral("/Config.ini");
        CSettingsEdit removal(path);
        removal.Remove(QStringLiteral("Login/PW"));
        QVERIFY(CPrivateFile::CommitSettings(removal));
        CSettingsEdit unchanged(path);
        QVERIFY(CPrivateFile::CommitSettings(unchanged));
        QCOMPARE(Listing(folder), QStringList());
    }

    // Readers keep a settings file's values for as long as its size and time look the same. A save
    // of a value of the same length within one tick of the file system's clock (made here by giving
    // the new file the old one's time) is seen at once all the same.
    void readersSeeEverySave()
    {
        const QString path = NewFolder() + QStringLiteral("/Config.ini");
        QVERIFY(PutBytes(path, kOld));
        CSettingsEdit first(path);
        first.SetValue(QStringLiteral("Split/Width"), 100);
        QVERIFY(CPrivateFile::CommitSettings(first));
        QCOMPARE(Value(path, "Split/Width"), QStringLiteral("100"));
        const QByteArray before = ReadBytes(path);
        CPrivateFile::SetRenameStep([&](const QString& from, const QString& to) {
            if (!Rename(from, to))
                return false;
            QFile written(to);
            if (to != path && written.open(QIODevice::ReadWrite))
                written.setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime);
            return true;
        });
        CSettingsEdit second(path);
        second.SetValue(QStringLiteral("Split/Width"), 101);
        QVERIFY(CPrivateFile::CommitSettings(second));
        QCOMPARE(ReadBytes(path).size(), before.size());
        QCOMPARE(Value(path, "Split/Width"), QStringLiteral("101"));
    }

    // The edit reads as the file with its changes over it, in the order made; removing a group
    // removes every key below it.
    void editReadsItsChangesOverTheFile_data()
    {
        QTest::addColumn<QStringList>("changes"); // "key=value" sets, "-key" removes
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: absent
        const QStringList none;
        QTest::newRow("from the file") << none << "Basic/Init" << QVariant(QStringLiteral("0"));
        QTest::newRow("absent") << none << "Basic/Gone" << QVariant();
        QTest::newRow("set") << QStringList{"Basic/Init=3"} << "Basic/Init" << QVariant(QStringLiteral("3"));
        QTest::newRow("set twice, last wins")
            << QStringList{"Basic/Init=3", "Basic/Init=4"} << "Basic/Init" << QVariant(QStringLiteral("4"));
        QTest::newRow("removed") << QStringList{"-Basic/Init"} << "Basic/Init" << QVariant();
        QTest::newRow("group removed") << QStringList{"-Basic"} << "Basic/Init" << QVariant();
        QTest::newRow("other group kept")
            << QStringList{"-Basic"} << "Storage/Picture" << QVariant(QStringLiteral("0"));
        QTest::newRow("set after the group's removal")
            << QStringList{"-Basic", "Basic/Init=7"} << "Basic/Init" << QVariant(QStringLiteral("7"));
        QTest::newRow("removed after being set")
            << QStringList{"Basic/Init=7", "-Basic/Init"} << "Basic/Init" << QVariant();
        QTest::newRow("a name that only starts alike")
            << QStringList{"-Basic/Init"} << "Basic/Initial" << QVariant(QStringLiteral("1"));
    }
    void editReadsItsChangesOverTheFile()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Not Config.ini, whose saves write every setting the program reads.
        const QString path = NewFolder() + QStringLiteral("/Settings.ini");
        QVERIFY(PutBytes(path, "[Basic]\nInit=0\nInitial=1\n[Storage]\nPicture=0\n"));
        CSettingsEdit edit(path);
        for (const QString& c : changes) {
            if (c.startsWith(QLatin1Char('-')))
                edit.Remove(c.mid(1));
            else
                edit.SetValue(c.section(QLatin1Char('='), 0, 0), c.section(QLatin1Char('='), 1));
        }
        QCOMPARE(edit.Contains(key), value.isValid());
        QCOMPARE(edit.Value(key, QStringLiteral("none")).toString(),
                 value.isValid() ? value.toString() : QStringLiteral("none"));
        // Saved, the file reads the same.
        QVERIFY(CPrivateFile::CommitSettings(edit));
        QVERIFY(!edit.HasChanges());
        const QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.contains(key), value.isValid());
        if (value.isValid())
            QCOMPARE(back.value(key).toString(), value.toString());
    }
    // Whose write bit counts: the owner's for the owner and for root (who may write anything, but
    // not over the operator's mark); a file with the owner's write bit is saved, a missing one made.
    void readOnlyByTheOwnersMark_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("0400") << 0400 << true;
        QTest::newRow("0444") << 0444 << true;
        QTest::newRow("0000") << 0000 << true;
        QTest::newRow("0066: others may, the owner not") << 0066 << true;
        QTest::newRow("0600") << 0600 << false;
        QTest::newRow("0644") << 0644 << false;
    }
    void readOnlyByTheOwnersMark()
    {
        QFETCH(int, mode);
        QFETCH(bool, readOnly);
        const QString folder = NewFolder();
        const QString path = folder + QStringLiteral("/Config.ini");
        QVERIFY(PutBytes(path, kOld));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(path).constData(), 0600); });
        const QStringList listing = Listing(folder);
        QCOMPARE(CPrivateFile::IsReadOnly(path), readOnly);
        CSettingsEdit edit(path);
        edit.SetValue(QStringLiteral("Basic/Init"), 2);
        QCOMPARE(CPrivateFile::CommitSettings(edit), !readOnly);
        QCOMPARE(edit.ReadOnly(), readOnly);
        QCOMPARE(edit.Status(), readOnly ? QSettings::AccessError : QSettings::NoError);
        QCOMPARE(Value(path, "Basic/Init"), QString::fromLatin1(readOnly ? "0" : "2"));
        QCOMPARE(Listing(folder), listing);
        if (readOnly) {
            QCOMPARE(ReadBytes(path), kOld);
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
            QCOMPARE(int(st.st_mode & 07777), mode);
        }
        // A file that is not there is not read-only: the first save makes it.
        writable.dismiss();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QVERIFY(QFile::remove(path));
        QVERIFY(!CPrivateFile::IsReadOnly(path));
        CSettingsEdit first(path);
        first.SetValue(QStringLiteral("Basic/Init"), 3);
        QVERIFY(CPrivateFile::CommitSettings(first));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "test_privatefile.moc"
