// A client killed right after a device change, or in the middle of it (right after data.xml was
// replaced, or just before): data.xml and the operation log agree after the next start. Every
// device data.xml gained has its "added" record, every device it lost its "deleted" record, a
// changed device its "modified" record, and a change that never reached data.xml has none.
#include "changelogfixture.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace clf = changelogfixture;

class TestChangeCrash : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
        CAppContext::SetProgramFolder(m_dir.path() + QStringLiteral("/bin"));
    }
    void cleanupTestCase() { COrganizationData::DestroyInstance(); }

    void killedAfterTheChange_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("modified");
        QTest::newRow("device added") << "add"
                                      << "" << 1 << 0 << false;
        QTest::newRow("thousands deleted") << "delete"
                                           << "" << 0 << 3000 << false;
        QTest::newRow("delete not written") << "delete-unsaved"
                                            << "" << 0 << 0 << false;
        QTest::newRow("first slice of a delete, not written yet") << "first-slice"
                                                                  << "" << 0 << 0 << false;
        QTest::newRow("device modified") << "modify"
                                         << "" << 0 << 0 << true;
        // Killed the moment data.xml was replaced, before the records were moved into the log.
        QTest::newRow("added, data.xml just written") << "add"
                                                      << "written" << 1 << 0 << false;
        QTest::newRow("thousands deleted, data.xml just written") << "delete"
                                                                  << "written" << 0 << 3000 << false;
        QTest::newRow("modified, data.xml just written") << "modify"
                                                         << "written" << 0 << 0 << true;
        QTest::newRow("group deleted, data.xml just written") << "group"
                                                              << "written" << 0 << 1500 << false;
        // Killed with the records written ahead but data.xml not yet replaced.
        QTest::newRow("added, before the write") << "add"
                                                 << "before" << 0 << 0 << false;
        QTest::newRow("thousands deleted, before the write") << "delete"
                                                             << "before" << 0 << 0 << false;
        QTest::newRow("modified, before the write") << "modify"
                                                    << "before" << 0 << 0 << false;
    }
    void killedAfterTheChange()
    {
        QFETCH(QString, action);
        QFETCH(QString, when);
        QFETCH(int, added);
        QFETCH(int, deleted);
        QFETCH(bool, modified);
        constexpr int kDevices = 3000;
        const QString folder = m_dir.path() + QStringLiteral("/") + action + when;
        COrganizationData::DestroyInstance();
        QVERIFY(clf::Prepare(folder, kDevices));
        const QList<QByteArray> before = clf::FileAddresses(folder);
        QCOMPARE(before.size(), kDevices);

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(QStringLiteral(CHANGE_CRASH_HELPER), {folder, action, when});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QList<QByteArray> after = clf::FileAddresses(folder);
        const QSet<QByteArray> was(before.begin(), before.end());
        const QSet<QByteArray> is(after.begin(), after.end());
        COrganizationData* store = clf::Load(folder);
        QVERIFY(store);
        QStringList records = clf::Records(store, kDevices + 10);
        QCOMPARE(store->ProcessInfoDb().PendingCount(), 0);
        QStringList expected;
        QCOMPARE(clf::FileHas(folder, "DevName=\"Renamed\""), modified);
        if (modified)
            expected << QStringLiteral("Device.Modify device:") + QString::fromLatin1(clf::Address(5));
        for (const QByteArray& a : before)
            if (!is.contains(a))
                expected << QStringLiteral("Device.Del device,Ip:") + QString::fromLatin1(a);
        for (const QByteArray& a : after)
            if (!was.contains(a))
                expected << QStringLiteral("Device.Add device,Ip:") + QString::fromLatin1(a);
        QCOMPARE(int((is - was).size()), added);
        QCOMPARE(int((was - is).size()), deleted);
        if (action == "group") { // in the group's order
            records.sort();
            expected.sort();
        }
        QCOMPARE(records.size(), expected.size());
        QCOMPARE(records, expected);
        COrganizationData::DestroyInstance();
    }

    // Changes whose records the log database could not take when they were made: killed while it
    // is still held, killed right after the retry wrote them once it was free, or (full disk) a
    // delete and an add the autosave wrote to data.xml once the disk had room, killed at once.
    // After the next start every record is there, once, in order. With a folder at the journal's
    // name the records are in memory only: the operator is told so once, and a kill loses them
    // while data.xml keeps the changes.
    void killedWhileRecordsWait_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");
        const QStringList changes{QStringLiteral("Device.Del device,Ip:") + QString::fromLatin1(clf::Address(0)),
                                  QStringLiteral("Device.Modify device:") + QString::fromLatin1(clf::Address(1)),
                                  QStringLiteral("Device.Del device,Ip:") + QString::fromLatin1(clf::Address(2)),
                                  QStringLiteral("Device.Del device,Ip:") + QString::fromLatin1(clf::Address(3))};
        QTest::newRow("log held, killed while held") << "held-killed" << changes;
        QTest::newRow("log held, freed, retried, killed") << "held-retried" << changes;
        QTest::newRow("log held, journal not writable, killed") << "held-unjournalled" << QStringList();
        QTest::newRow("full disk, freed, autosaved, killed")
            << "full-disk"
            << QStringList{QStringLiteral("Device.Del device,Ip:") + QString::fromLatin1(clf::Address(0)),
                           QStringLiteral("Device.Add device,Ip:10.9.9.9")};
    }
    void killedWhileRecordsWait()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        constexpr int kDevices = 20;
        const QString folder = m_dir.path() + QStringLiteral("/") + action;
        COrganizationData::DestroyInstance();
        QVERIFY(clf::Prepare(folder, kDevices));

        QProcess helper;
        // Its lines on stdout; what it logs goes on to the test's own.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(CHANGE_CRASH_HELPER), {folder, action});
        // Finished already counts (waitForFinished says false for a process that ended before).
        auto ended = [&helper] { return helper.state() == QProcess::NotRunning || helper.waitForFinished(60000); };
        auto line = [&helper] {
            while (!helper.canReadLine())
                if (!helper.waitForReadyRead(60000))
                    return QByteArray();
            return helper.readLine().trimmed();
        };
        if (action.startsWith(QLatin1String("held"))) {
            QCOMPARE(line(), QByteArray("ready"));
            {
                const clf::HeldDatabase held(folder);
                QVERIFY(held.held());
                helper.write("go\n");
                if (action == QLatin1String("held-unjournalled"))
                    QCOMPARE(line(), QByteArray("told 1")); // once, for four records of three changes
                QCOMPARE(line(), QByteArray("made"));
                if (action != QLatin1String("held-retried"))
                    QVERIFY(ended()); // killed while the database is held
            }
            if (action == QLatin1String("held-retried"))
                helper.write("go\n");
        }
        QVERIFY(ended());
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QString journal = folder + QStringLiteral("/") + CPendingOperations::kJournalName;
        if (action == QLatin1String("held-unjournalled")) {
            // data.xml holds the changes, the log none of their records; the folder stays as it was.
            QVERIFY(!clf::FileAddresses(folder).contains(clf::Address(0)));
            QVERIFY(clf::FileHas(folder, "DevName=\"Renamed\""));
            QVERIFY(QFileInfo(journal).isDir());
            QVERIFY(QDir().rmdir(journal));
        }
        COrganizationData* store = clf::Load(folder);
        QVERIFY(store);
        QCOMPARE(clf::Records(store, kDevices + 10), expected);
        QCOMPARE(store->ProcessInfoDb().PendingCount(), 0);
        QCOMPARE(store->ProcessInfoDb().UnwrittenOperations(), 0);
        QVERIFY(!QFile::exists(journal));
        // A start after it adds nothing.
        store = clf::Load(folder);
        QVERIFY(store);
        QCOMPARE(clf::Records(store, kDevices + 10), expected);
        COrganizationData::DestroyInstance();
    }
};

QTEST_MAIN(TestChangeCrash)
#include "test_changecrash.moc"
