// The close while the log database still refuses operation records: the operator is told how many
// of which kind wait and where they are kept; what the message names is in that file, and the
// next start writes each record once. A log that takes them says nothing. When the journal cannot
// be written either, the operator is told once, after the change, that the records are in memory
// only, and the close names them as kept nowhere until the log's last try. Records of operations
// the log refuses are told as it happens too (kept nowhere, or dropped past the limit), once.
#include "changelogfixture.h"
#include "mainwindowfixture.h"

#include "core/initlanguage.h"
#include "data/operationjournal.h"
#include "data/pendingoperations.h"
#include "mainwindow/organizationservice.h"

#include <QtTest>

using namespace mwfixture;

namespace clf = changelogfixture;

class TestWaitingRecords : public QObject
{
    Q_OBJECT
    static constexpr int kMost = 256;

private slots:
    void initTestCase() { Setup(); }
    void init() { FreshStart(); }
    void cleanup()
    {
        const QString journal = DataFolder() + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName);
        if (QFileInfo(journal).isDir())
            QDir(journal).removeRecursively();
    }

    void toldAtClose_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("journalBlocked");
        QTest::newRow("log held until the close") << true << false;
        QTest::newRow("log held, a folder at the journal's name") << true << true;
        QTest::newRow("log free") << false << false;
        QTest::newRow("log free, a folder at the journal's name") << false << true;
    }
    void toldAtClose()
    {
        QFETCH(bool, held);
        QFETCH(bool, journalBlocked);
        const QString journal = DataFolder() + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName);
        if (journalBlocked)
            QVERIFY(QDir().mkpath(journal));
        QStringList informed;
        FatherTabWidget::Services services;
        services.loadSdks = [] {};
        services.backup = std::make_shared<FakeBackup>();
        services.ask = [](const QString&) { return 1; };
        services.inform = [&informed](const QString& text) { informed << text; };
        services.exitLoop = [](int) {};
        services.lockScreen = [] {};
        services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
        auto w = std::make_unique<FatherTabWidget>(nullptr, services);
        COrganizationData* store = COrganizationData::GetInstance();
        QVector<DEVICE_INFO> devices;
        {
            COrganizationData::DeviceWalk walk(store);
            for (const DEVICE_INFO* d = walk.First(); d && devices.size() < 3; d = walk.Next())
                if (d->bIp == ADD_METHOD_IP) // named by address
                    devices.append(*d);
        }
        QCOMPARE(devices.size(), 3);
        const QString deleted = CInitLanguage::GetInstance()->Translate(QStringLiteral("Device.Del device,Ip:"));
        const int before = clf::Records(store, kMost).filter(deleted).size(); // of the rows before
        {
            std::unique_ptr<clf::HeldDatabase> log;
            if (held) {
                log = std::make_unique<clf::HeldDatabase>(DataFolder());
                QVERIFY(log->held());
            }
            QCOMPARE(w->Organization()->DeleteDevice(devices[0]), 0);
            const bool unkept = held && journalBlocked;
            if (unkept) {
                // Told once the change returned, through the window's message seam.
                QVERIFY(informed.isEmpty());
                QTRY_COMPARE_WITH_TIMEOUT(informed.size(), 1, 30000);
                const QString& text = informed.first();
                QVERIFY2(text.contains(QDir::toNativeSeparators(journal)), qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("only in memory")), qPrintable(text));
            }
            QCOMPARE(w->Organization()->DeleteDevices({devices[1], devices[2]}, true), 0);
            QCoreApplication::processEvents(); // a second warning would be delivered by now
            QCOMPARE(informed.size(), unkept ? 1 : 0);
            w->SavePreview(); // the close
            if (unkept) {
                QCOMPARE(informed.size(), 2);
                const QString& text = informed.last();
                QVERIFY2(text.contains(QStringLiteral("3 operation records")), qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("3 device deletions")), qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("3 of them could be kept neither")), qPrintable(text));
                // The store's close tries the log once more (and takes them below): not said lost.
                QVERIFY2(text.contains(QStringLiteral("tried once more as the program ends")), qPrintable(text));
                QVERIFY2(!text.contains(QStringLiteral("They are kept in")), qPrintable(text));
            } else if (held) {
                QCOMPARE(informed.size(), 1);
                const QString& text = informed.first();
                QVERIFY2(text.contains(QStringLiteral("3 operation records")), qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("3 device deletions")), qPrintable(text));
                QVERIFY2(text.contains(QDir::toNativeSeparators(journal)), qPrintable(text));
                QVERIFY2(!text.contains(QStringLiteral("lost")), qPrintable(text));
                // What the message names is in that file.
                QFile file(journal);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray kept = file.readAll();
                for (const DEVICE_INFO& d : std::as_const(devices))
                    QVERIFY(kept.contains((deleted + QString::fromLatin1(d.Adress)).toUtf8()));
            } else {
                QVERIFY2(informed.isEmpty(), qPrintable(informed.join('\n')));
            }
        }
        w.reset();
        // The next start: each record once, after the start's own.
        COrganizationData::DestroyInstance();
        store = COrganizationData::GetInstance();
        store->SetCurrentUserName(QStringLiteral("admin"));
        store->LoadAll();
        QStringList expected;
        for (const DEVICE_INFO& d : std::as_const(devices))
            expected << deleted + QString::fromLatin1(d.Adress);
        const QStringList records = clf::Records(store, kMost);
        // Kept in memory only, they still reach the log once it takes them before the program ends
        // (here: the store's last try as it goes; a kill loses them, test_changecrash).
        QVERIFY2(records.size() >= 3, qPrintable(records.join('\n')));
        QCOMPARE(records.mid(records.size() - 3), expected);
        QCOMPARE(records.filter(deleted).size(), before + 3);
        // A folder at the journal's name is no journal: left as it is, nothing copied aside.
        QCOMPARE(QFileInfo(journal).isDir(), journalBlocked);
        QVERIFY(journalBlocked || !QFile::exists(journal));
        QVERIFY(!QFile::exists(journal + QStringLiteral(".bad")));
    }

    std::unique_ptr<FatherTabWidget> Window(QStringList* informed)
    {
        FatherTabWidget::Services services = QuietServices();
        services.inform = [informed](const QString& text) { *informed << text; };
        return std::make_unique<FatherTabWidget>(nullptr, services);
    }

    // An operation record the log refuses while the journal cannot be written either: told once,
    // with no device change after it.
    void recordKeptNowhereToldAsItHappens()
    {
        const QString journal = DataFolder() + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName);
        QVERIFY(QDir().mkpath(journal));
        QStringList informed;
        auto w = Window(&informed);
        CProcessInfoDb& db = COrganizationData::GetInstance()->ProcessInfoDb();
        {
            clf::HeldDatabase log(DataFolder());
            QVERIFY(log.held());
            LOG_SLOT slot;
            slot.time = QDateTime::currentSecsSinceEpoch();
            QVERIFY(!db.RecordOperation(slot, QStringLiteral("first")));
            QVERIFY(!db.RecordOperation(slot, QStringLiteral("second")));
            QTRY_COMPARE_WITH_TIMEOUT(informed.size(), 1, 30000);
            QVERIFY2(informed.first().contains(QStringLiteral("only in memory")), qPrintable(informed.first()));
            QVERIFY2(informed.first().contains(QDir::toNativeSeparators(journal)), qPrintable(informed.first()));
            QVERIFY(!db.RecordOperation(slot, QStringLiteral("third")));
            QCoreApplication::processEvents(); // a second notice would be delivered by now
            QCOMPARE(informed.size(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(db.UnwrittenOperations(), 0, 30000);
        w.reset();
    }

    // With as many records waiting as the log keeps, the next one is dropped: the operator is told
    // once, with no device change after it.
    void dropToldAsItHappens()
    {
        constexpr int kWaiting = CProcessInfoDb::kMaxUnwrittenOperations;
        const QString journal = DataFolder() + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName);
        QStringList informed;
        auto w = Window(&informed);
        CProcessInfoDb& db = COrganizationData::GetInstance()->ProcessInfoDb();
        {
            clf::HeldDatabase log(DataFolder());
            QVERIFY(log.held());
            // A run left as many records as wait at most.
            COperationJournal::Content left;
            left.token = QStringLiteral("left");
            for (int i = 0; i < kWaiting; ++i) {
                COperationJournal::Row row;
                row.row.user = QStringLiteral("admin");
                row.row.time = QDateTime::currentSecsSinceEpoch();
                row.row.description = QStringLiteral("left %1").arg(i);
                row.saved = true;
                left.rows << row;
            }
            QVERIFY(COperationJournal::Write(journal, left));
            db.Pending().Open(DataFolder());
            QCOMPARE(db.UnwrittenOperations(), kWaiting);
            LOG_SLOT slot;
            slot.time = QDateTime::currentSecsSinceEpoch();
            QVERIFY(!db.RecordOperation(slot, QStringLiteral("one too many")));
            QTRY_COMPARE_WITH_TIMEOUT(informed.size(), 1, 30000);
            QVERIFY2(informed.first().contains(QStringLiteral("further operation records are dropped")),
                     qPrintable(informed.first()));
            QVERIFY2(informed.first().contains(QString::number(kWaiting)), qPrintable(informed.first()));
            QVERIFY(!db.RecordOperation(slot, QStringLiteral("two too many")));
            QCoreApplication::processEvents();
            QCOMPARE(informed.size(), 1);
            QCOMPARE(db.UnwrittenOperations(), kWaiting);
            db.Pending().SetRetryMs(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(db.UnwrittenOperations(), 0, 60000);
        const QStringList records = clf::Records(COrganizationData::GetInstance(), kWaiting + 10);
        QVERIFY(records.contains(QStringLiteral("left %1").arg(kWaiting - 1)));
        QVERIFY(!records.contains(QStringLiteral("one too many")));
        w.reset();
    }
};

QTEST_MAIN(TestWaitingRecords)
#include "test_waitingrecords.moc"
