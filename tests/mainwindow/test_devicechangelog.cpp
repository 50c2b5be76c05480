// Operation-log records of device changes are written with the change: in one transaction as
// soon as data.xml holds it (no turn of the event loop, no message thread), only for what the
// store changed, and not while the write of data.xml fails.
#include "changelogfixture.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "logic/deviceref.h"
#include "mainwindow/logservice.h"
#include "mainwindow/organizationservice.h"
#include "widgets/organizationsignals.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace clf = changelogfixture;

Q_DECLARE_METATYPE(CPendingOperations::Summary)

class TestDeviceChangeLog : public QObject
{
    Q_OBJECT
    static constexpr qint64 kNow = 1700000000;
    static constexpr int kDevices = 40;
    QTemporaryDir m_dir;
    COrganizationData* m_store = nullptr;
    COrganizationSignals m_signals;
    std::unique_ptr<COrganizationService> m_service;

    QString Folder() const { return m_dir.path() + QStringLiteral("/Organization"); }
    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)); }
    static QString Deleted(int i) { return Tr("Device.Del device,Ip:") + QString::fromLatin1(clf::Address(i)); }
    QStringList Records(int most = kDevices) const { return clf::Records(m_store, most); }

    void Fresh(int count)
    {
        QVERIFY(clf::Prepare(Folder(), count));
        m_service.reset();
        m_store = clf::Load(Folder());
        QVERIFY(m_store);
        COrganizationService::Host host;
        host.post = [](Inner_Msg_t*) { return 0; };
        host.onGuiThread = [](std::function<void()> call) { call(); };
        host.clock = [] { return kNow; };
        m_service = std::make_unique<COrganizationService>(host, &m_signals);
    }
    DEVICE_INFO Stored(int id) const
    {
        CDeviceRef d(m_store->GetDevice(id));
        return d ? *d.get() : DEVICE_INFO();
    }
    QVector<DEVICE_INFO> StoredList(int first, int count) const
    {
        QVector<DEVICE_INFO> out;
        for (int i = first; i < first + count; ++i)
            out.append(Stored(clf::kFirstId + i));
        return out;
    }
    void FailWrites(bool fail)
    {
        if (fail)
            m_store->DeviceDocument().SetWriter([](const QString&, const QByteArray&) { return false; });
        else
            m_store->DeviceDocument().SetWriter({});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
        CAppContext::SetProgramFolder(m_dir.path() + QStringLiteral("/bin"));
    }
    void cleanupTestCase()
    {
        m_service.reset();
        COrganizationData::DestroyInstance();
    }

    // A mass delete: every device's record is in the log database when the call returns, in the
    // order given, stamped with the time of the change; one list in slices is recorded with the
    // slice that writes data.xml.
    void massDeleteRecordedWithItsWrite_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<int>>("slices");
        QTest::newRow("one") << 1 << QVector<int>{1};
        QTest::newRow("thousands at once") << 2345 << QVector<int>{2345};
        QTest::newRow("thousands in slices") << 2345 << QVector<int>{500, 500, 1000, 345};
    }
    void massDeleteRecordedWithItsWrite()
    {
        QFETCH(int, count);
        QFETCH(QVector<int>, slices);
        Fresh(count);
        int first = 0;
        for (int i = 0; i < slices.size(); ++i) {
            const bool last = i + 1 == slices.size();
            QCOMPARE(m_service->DeleteDevices(StoredList(first, slices[i]), last), 0);
            first += slices[i];
            // Nothing is recorded before data.xml holds the change.
            QCOMPARE(Records(count).size(), last ? count : 0);
        }
        const QStringList records = Records(count);
        for (int i = 0; i < count; i += 97)
            QCOMPARE(records[i], Deleted(i));
        QCOMPARE(records.last(), Deleted(count - 1));
        QCOMPARE(m_service->WaitingRecords(), 0);
        QVERIFY(clf::FileAddresses(Folder()).isEmpty());
        OPERATION_ENTRY at;
        LOG_SLOT slot;
        at.slot = &slot;
        QCOMPARE(m_store->ProcessInfoDb().QueryOperations(QString(), kNow, kNow + 1, &at, 1), 1);
        QCOMPARE(slot.time, kNow);
    }

    // Only what the store deleted is recorded: a device gone meanwhile is not named again.
    void onlyDevicesTheStoreHeldAreRecorded()
    {
        Fresh(kDevices);
        const QVector<DEVICE_INFO> list = StoredList(0, 10);
        QCOMPARE(m_store->DeleteDevice(list[3].ID), 0);
        QCOMPARE(m_service->DeleteDevices(list, true), 0);
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            if (i != 3)
                expected << Deleted(i);
        QCOMPARE(Records(), expected);
        // A single delete of a device no longer there records nothing either.
        QCOMPARE(m_service->DeleteDevice(list[0]), 0);
        QCOMPARE(Records(), expected);
    }

    // Every delete road tells the windows of its devices once, with all of them, after the store
    // let them go: a window that looks a device up then finds it gone.
    void deletesTellTheWindows_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("count");
        QTest::newRow("single") << "single" << 1;
        QTest::newRow("list") << "list" << 10;
        QTest::newRow("group") << "group" << kDevices;
    }
    void deletesTellTheWindows()
    {
        QFETCH(QString, road);
        QFETCH(int, count);
        Fresh(kDevices);
        QList<QVector<int>> told;
        QStringList heldWhenTold;
        auto heard = connect(&m_signals, &COrganizationSignals::sig_DeviceWindowsNote, this,
                             [&](const QVector<int>& ids, int kind) {
                                 QCOMPARE(kind, int(CDeviceWindowNote::kDeleted));
                                 told.append(ids);
                                 for (int id : ids)
                                     if (CDeviceRef(m_store->GetDevice(id)))
                                         heldWhenTold << QString::number(id);
                             });
        if (road == "single") {
            QCOMPARE(m_service->DeleteDevice(Stored(clf::kFirstId + 5)), 0);
        } else if (road == "list") {
            QCOMPARE(m_service->DeleteDevices(StoredList(0, count), true), 0);
        } else {
            ORG_INFO org;
            QCOMPARE(m_store->GetOrganization(1, &org), 0);
            QCOMPARE(m_service->DeleteGroupOrg(org), 0);
        }
        disconnect(heard);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().size(), count);
        if (road == "single")
            QCOMPARE(told.first().first(), clf::kFirstId + 5);
        QCOMPARE(heldWhenTold, QStringList());
    }

    // The login module's notice that a device's online state changed: a refusal of a device
    // without a session (a drop, then a login with a password the camera no longer takes, or one
    // remembered from an earlier run) is told to every window of the device by its kind, so the
    // time playback, the e-map's video and the rest stop waiting for a try that never comes. Any
    // other state tells the windows nothing.
    void refusalTellsTheWindows_data()
    {
        QTest::addColumn<int>("online");
        QTest::addColumn<int>("login"); // the device's login handle
        QTest::addColumn<int>("told");  // the kind told; kNone: nothing
        QTest::newRow("wrong password") << int(ONLINE_STATE_WRONG_PASSWORD) << 0 << int(CDeviceWindowNote::kRefused);
        QTest::newRow("no such user") << int(ONLINE_STATE_NO_USER) << 0 << int(CDeviceWindowNote::kRefused);
        QTest::newRow("locked") << int(ONLINE_STATE_LOCKED) << 0 << int(CDeviceWindowNote::kRefusedLocked);
        QTest::newRow("blacklisted") << int(ONLINE_STATE_BLACKLIST) << 0 << int(CDeviceWindowNote::kRefusedBlacklisted);
        QTest::newRow("unreachable") << int(ONLINE_STATE_NETWORK_ERROR) << 0 << int(CDeviceWindowNote::kNone);
        QTest::newRow("online") << int(ONLINE_STATE_ONLINE) << 77 << int(CDeviceWindowNote::kNone);
    }
    void refusalTellsTheWindows()
    {
        QFETCH(int, online);
        QFETCH(int, login);
        QFETCH(int, told);
        Fresh(kDevices);
        const int id = clf::kFirstId + 3;
        QCOMPARE(m_store->UpdateDevice(
                     id,
                     [online, login](DEVICE_INFO& d) {
                         d.OnlineState = online;
                         d.LoginHandle = login;
                     },
                     false),
                 0);
        QList<QPair<QVector<int>, int>> heard;
        auto listen = connect(&m_signals, &COrganizationSignals::sig_DeviceWindowsNote, this,
                              [&](const QVector<int>& ids, int kind) {
                                  heard.append({ids, kind});
                              });
        QSignalSpy updated(&m_signals, &COrganizationSignals::sig_UpdateDevice);
        m_service->DeviceUpdated(id);
        disconnect(listen);
        QCOMPARE(updated.size(), 1);
        if (told == CDeviceWindowNote::kNone) {
            QVERIFY(heard.isEmpty());
        } else {
            QCOMPARE(heard.size(), 1);
            QCOMPARE(heard.first().first, QVector<int>{id});
            QCOMPARE(heard.first().second, told);
        }
    }

    // Each kind of change and the records it leaves once saved.
    void changesAndTheirRecords_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("add") << "add" << QStringList{"added 10.9.9.9"};
        QTest::newRow("add refused") << "add again" << QStringList{};
        QTest::newRow("import") << "import" << QStringList{"imported 10.9.9.1", "imported 10.9.9.3"};
        QTest::newRow("modify") << "modify" << QStringList{"changed 10.8.0.2"};
        QTest::newRow("modify not by the operator") << "refresh" << QStringList{};
        QTest::newRow("single delete") << "delete" << QStringList{Deleted(5)};
        // The group's own devices and its sub-group's, each as a single delete names it.
        QStringList group;
        for (int i = 0; i < kDevices; ++i)
            group << Deleted(i);
        QTest::newRow("group delete") << "group" << group;
    }
    void changesAndTheirRecords()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, records);
        Fresh(kDevices);
        DEVICE_INFO d;
        std::snprintf(d.Adress, sizeof d.Adress, "10.9.9.9");
        d.Port = 80;
        d.OrgID = 1;
        if (change == "add") {
            QCOMPARE(m_service->AddDevice(d, QStringLiteral("added 10.9.9.9")), 0);
        } else if (change == "add again") {
            DEVICE_INFO taken = Stored(clf::kFirstId);
            taken.ID = 0;
            QCOMPARE(m_service->AddDevice(taken, QStringLiteral("added again")), -1);
        } else if (change == "import") {
            QVector<DEVICE_INFO> list;
            for (int i = 1; i <= 3; ++i) {
                std::snprintf(d.Adress, sizeof d.Adress, "10.9.9.%d", i);
                list.append(d);
            }
            list[1] = Stored(clf::kFirstId); // already stored: refused, not recorded
            list[1].ID = 0;
            QVector<int> results;
            QCOMPARE(
                m_service->AddDevices(list, &results, {}, {"imported 10.9.9.1", "imported twice", "imported 10.9.9.3"}),
                0);
            QCOMPARE(results[1], 0);
        } else if (change == "modify" || change == "refresh") {
            DEVICE_INFO m = Stored(clf::kFirstId + 2);
            std::snprintf(m.DevName, sizeof m.DevName, "Renamed");
            const QString text = QStringLiteral("changed 10.8.0.2");
            QCOMPARE(m_service->UpdateDevice(m, change == "modify" ? &text : nullptr), 0);
        } else if (change == "delete") {
            QCOMPARE(m_service->DeleteDevice(Stored(clf::kFirstId + 5)), 0);
        } else {
            ORG_INFO org;
            QCOMPARE(m_store->GetOrganization(1, &org), 0);
            QCOMPARE(m_service->DeleteGroupOrg(org), 0);
        }
        QStringList got = Records();
        if (change == "group") {
            got.sort();
            records.sort();
        }
        QCOMPARE(got, records);
    }

    // While data.xml cannot be written nothing is recorded; the records wait for the write that
    // puts the change on the disk, and go with it.
    void failedWriteRecordsNothing()
    {
        Fresh(kDevices);
        FailWrites(true);
        QVERIFY(m_service->DeleteDevices(StoredList(0, 10), true) != 0);
        QVERIFY(m_service->DeleteDevice(Stored(clf::kFirstId + 20)) != 0);
        DEVICE_INFO d;
        std::snprintf(d.Adress, sizeof d.Adress, "10.9.9.9");
        d.Port = 80;
        d.OrgID = 1;
        // Added for the session, and said to be unwritten.
        QCOMPARE(m_service->AddDevice(d, QStringLiteral("added 10.9.9.9")), int(XMLDeviceInfo::FILE_ERROR));
        QVERIFY(Records().isEmpty());
        QCOMPARE(m_service->WaitingRecords(), 12);
        QCOMPARE(clf::FileAddresses(Folder()).size(), kDevices);
        QVERIFY(m_service->SaveDevices() != 0);
        QVERIFY(Records().isEmpty());

        FailWrites(false);
        QCOMPARE(m_service->SaveDevices(), 0);
        QCOMPARE(clf::FileAddresses(Folder()).size(), kDevices - 11 + 1);
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            expected << Deleted(i);
        expected << Deleted(20) << QStringLiteral("added 10.9.9.9");
        QCOMPARE(Records(), expected);
        QCOMPARE(m_service->WaitingRecords(), 0);
    }

    // A log database that refuses the records (held by another connection) neither loses them nor
    // holds up the caller for its busy wait: they wait, and go once and in order with the next
    // write of records, or with the close.
    void refusedLogWriteWaitsAndGoesOnce_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("with the next change") << false;
        QTest::newRow("at the close") << true;
    }
    void refusedLogWriteWaitsAndGoesOnce()
    {
        QFETCH(bool, byClose);
        Fresh(kDevices);
        QStringList expected;
        {
            const clf::HeldDatabase held(Folder());
            QVERIFY(held.held());
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(m_service->DeleteDevices(StoredList(0, 20), true), 0);
            QCOMPARE(m_service->DeleteDevice(Stored(clf::kFirstId + 20)), 0);
            // Far below the database's own busy wait of ten seconds.
            QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(m_service->WaitingRecords(), 21);
            QCOMPARE(clf::FileAddresses(Folder()).size(), kDevices - 21);
        }
        for (int i = 0; i <= 20; ++i)
            expected << Deleted(i);
        if (byClose) {
            QCOMPARE(m_service->SaveDevices(), 0);
        } else {
            QCOMPARE(m_service->DeleteDevice(Stored(clf::kFirstId + 30)), 0);
            expected << Deleted(30);
        }
        QCOMPARE(Records(), expected);
        QCOMPARE(m_service->WaitingRecords(), 0);
        QCOMPARE(m_store->ProcessInfoDb().PendingCount(), 0);
        // Nothing more goes with a later write.
        QCOMPARE(m_service->SaveDevices(), 0);
        QCOMPARE(Records(), expected);
    }

    // An edit whose write of data.xml fails is undone and keeps the dialog open; each OK tries it
    // again: no record waits meanwhile, one is written with the save that holds the edit, and an
    // edit left unsaved (the dialog cancelled) reaches neither the file nor the log at the close.
    void editConfirmedAfterFailedSaves_data()
    {
        QTest::addColumn<int>("failedOks");
        QTest::addColumn<bool>("sameEdit");
        QTest::addColumn<bool>("savedByOk");
        QTest::newRow("three failed OKs, then one that saves") << 3 << true << true;
        QTest::newRow("three failed OKs, cancelled, then the close") << 3 << true << false;
        QTest::newRow("edited between the OKs") << 3 << false << true;
        QTest::newRow("one failed OK") << 1 << true << true;
    }
    void editConfirmedAfterFailedSaves()
    {
        QFETCH(int, failedOks);
        QFETCH(bool, sameEdit);
        QFETCH(bool, savedByOk);
        Fresh(kDevices);
        DEVICE_INFO m = Stored(clf::kFirstId + 2);
        const QByteArray former(m.DevName);
        const QString text = QStringLiteral("changed 10.8.0.2");
        FailWrites(true);
        for (int i = 0; i < failedOks; ++i) {
            std::snprintf(m.DevName, sizeof m.DevName, "Renamed %d", sameEdit ? 0 : i);
            QCOMPARE(m_service->UpdateDevice(m, &text), int(XMLDeviceInfo::FILE_ERROR));
            QCOMPARE(m_service->WaitingRecords(), 0);
            QCOMPARE(QByteArray(Stored(clf::kFirstId + 2).DevName), former);
        }
        QVERIFY(Records().isEmpty());
        FailWrites(false);
        if (savedByOk)
            QCOMPARE(m_service->UpdateDevice(m, &text), 0);
        else
            QCOMPARE(m_service->SaveDevices(), 0);
        QCOMPARE(Records(), savedByOk ? QStringList{text} : QStringList());
        QCOMPARE(m_service->WaitingRecords(), 0);
        QCOMPARE(m_store->ProcessInfoDb().PendingCount(), 0);
        QCOMPARE(QByteArray(Stored(clf::kFirstId + 2).DevName), savedByOk ? QByteArray(m.DevName) : former);
        QCOMPARE(clf::FileHas(Folder(), QByteArray(m.DevName)), savedByOk);
    }

    // Changes while another process holds the log database: a row delete, a rename and a ticked
    // delete of two reach data.xml and wait, journalled; once the database is free the retry
    // writes them, in order, once, without another change or the close.
    void heldLogWrittenByTheRetry()
    {
        Fresh(kDevices);
        CPendingOperations& pending = m_store->ProcessInfoDb().Pending();
        const QString journal = pending.JournalPath();
        const QString renamed = QStringLiteral("changed 10.8.0.1");
        {
            const clf::HeldDatabase held(Folder());
            QVERIFY(held.held());
            pending.SetRetryMs(3600 * 1000); // not before the database is free
            QCOMPARE(m_service->DeleteDevice(Stored(clf::kFirstId)), 0);
            DEVICE_INFO m = Stored(clf::kFirstId + 1);
            std::snprintf(m.DevName, sizeof m.DevName, "Renamed");
            QCOMPARE(m_service->UpdateDevice(m, &renamed), 0);
            QCOMPARE(m_service->DeleteDevices(StoredList(2, 2), true), 0);
            QCOMPARE(m_service->WaitingRecords(), 4);
            QVERIFY(QFile::exists(journal));
            QVERIFY(clf::FileHas(Folder(), "DevName=\"Renamed\""));
        }
        QVERIFY(Records().isEmpty());
        pending.SetRetryMs(20);
        const QStringList expected{Deleted(0), renamed, Deleted(2), Deleted(3)};
        QTRY_COMPARE_WITH_TIMEOUT(Records(), expected, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->WaitingRecords(), 0, 30000);
        QCOMPARE(m_store->ProcessInfoDb().PendingCount(), 0);
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(m_service->SaveDevices(), 0);
        QCOMPARE(Records(), expected);
    }

    // A change whose write of data.xml failed (an add, kept for the session) and that the
    // autosave then wrote is a change of its own: its record is written (by the retry, or with the
    // next change) and an edit of the device afterwards adds its own.
    void autosavedChangeKeepsItsRecord_data()
    {
        QTest::addColumn<bool>("retryFirst");
        QTest::newRow("retried before the edit") << true;
        QTest::newRow("edit first") << false;
    }
    void autosavedChangeKeepsItsRecord()
    {
        QFETCH(bool, retryFirst);
        Fresh(kDevices);
        CPendingOperations& pending = m_store->ProcessInfoDb().Pending();
        pending.SetRetryMs(3600 * 1000);
        const QString added = QStringLiteral("added 10.9.9.9");
        const QString changed = QStringLiteral("changed 10.9.9.9");
        DEVICE_INFO d;
        std::snprintf(d.Adress, sizeof d.Adress, "10.9.9.9");
        std::snprintf(d.DevName, sizeof d.DevName, "First");
        d.Port = 80;
        d.OrgID = 1;
        FailWrites(true);
        QCOMPARE(m_service->AddDevice(d, added), int(XMLDeviceInfo::FILE_ERROR));
        FailWrites(false);
        // The autosave thread writes what is unsaved.
        XMLDeviceInfo& doc = m_store->DeviceDocument();
        const int saves = doc.SaveCount();
        doc.RequestSave();
        QTRY_VERIFY_WITH_TIMEOUT(doc.SaveCount() > saves, 30000);
        QVERIFY(clf::FileHas(Folder(), "DevName=\"First\""));
        if (retryFirst) {
            pending.SetRetryMs(20);
            QTRY_COMPARE_WITH_TIMEOUT(Records(), QStringList{added}, 30000);
        }
        DEVICE_INFO m;
        {
            CDeviceRef stored(m_store->GetDeviceByAddress("10.9.9.9:80"));
            QVERIFY(stored);
            m = *stored.get();
        }
        std::snprintf(m.DevName, sizeof m.DevName, "Second");
        QCOMPARE(m_service->UpdateDevice(m, &changed), 0);
        QCOMPARE(Records(), QStringList({added, changed}));
        QCOMPARE(m_service->WaitingRecords(), 0);
        QVERIFY(clf::FileHas(Folder(), "DevName=\"Second\""));
    }

    // What the close says about records the log database still refuses: how many of which kind
    // and where they are; nothing when none waits.
    void waitingRecordsText_data()
    {
        QTest::addColumn<CPendingOperations::Summary>("waiting");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        CPendingOperations::Summary none;
        QTest::newRow("none") << none << QStringList() << QStringList();
        CPendingOperations::Summary kept;
        kept.deleted = 3;
        kept.modified = 1;
        kept.keptIn = QStringLiteral("/data/ProcessInfo.waiting");
        QTest::newRow("kept") << kept
                              << QStringList{"4 operation records", "3 device deletions", "1 device changes",
                                             "/data/ProcessInfo.waiting", "next start"}
                              << QStringList{"additions", "other", "lost"};
        // The next start meets the same refusal: only a move of the folder lets them in.
        CPendingOperations::Summary refused = kept;
        refused.locksRefused = true;
        QTest::newRow("kept, the file system refuses locks")
            << refused
            << QStringList{"4 operation records", "/data/ProcessInfo.waiting", "refuses file locks",
                           "moved to a local disk"}
            << QStringList{"next start", "lost"};
        CPendingOperations::Summary lost = kept;
        lost.added = 2;
        lost.other = 1;
        lost.lost = 7;
        QTest::newRow("all lost") << lost
                                  << QStringList{"7 operation records", "2 device additions", "1 other operations",
                                                 "7 of them", "lost"}
                                  << QStringList{"next start"};
        CPendingOperations::Summary some = lost;
        some.lost = 2;
        QTest::newRow("some lost") << some << QStringList{"7 operation records", "next start", "2 of them", "lost"}
                                   << QStringList();
    }
    void waitingRecordsText()
    {
        QFETCH(CPendingOperations::Summary, waiting);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        const QString text = CLogService::WaitingRecordsText(waiting);
        QCOMPARE(text.isEmpty(), said.isEmpty());
        for (const QString& part : said)
            QVERIFY2(text.contains(part), qPrintable(part + " / " + text));
        for (const QString& part : unsaid)
            QVERIFY2(!text.contains(part), qPrintable(part + " / " + text));
    }

    // 10,000 records of one change go in one transaction, well under a second on any machine
    // (the measure is the bench's); here: all of them, at once.
    void tenThousandInOneChange()
    {
        constexpr int kMany = 10000;
        Fresh(kMany);
        QCOMPARE(m_service->DeleteDevices(StoredList(0, kMany), true), 0);
        QCOMPARE(Records(kMany).size(), kMany);
    }

    void deletedDeviceText_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("ip") << 0 << QByteArray() << QByteArray("10.0.0.1") << Tr("Device.Del device,Ip:") + "10.0.0.1";
        QTest::newRow("serial") << 2 << QByteArray("SN-1") << QByteArray("x")
                                << Tr("Device.Del device,Serial:") + "SN-1";
        QTest::newRow("cloud id") << 3 << QByteArray("M") << QByteArray("P2P-1")
                                  << Tr("Device.Del device,CloudID:") + "P2P-1";
        QTest::newRow("nuvola") << 9 << QByteArray() << QByteArray("NV-1") << Tr("Device.Del device,CloudID:") + "NV-1";
        QTest::newRow("cirrus") << 16 << QByteArray() << QByteArray("CR-1")
                                << Tr("Device.Del device,CloudID:") + "CR-1";
        QTest::newRow("domain") << 1 << QByteArray() << QByteArray("cam.example") << QString();
    }
    void deletedDeviceText()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, mac);
        QFETCH(QByteArray, address);
        QFETCH(QString, text);
        DEVICE_INFO d;
        d.bIp = method;
        qstrncpy(d.MAC, mac.constData(), sizeof d.MAC);
        qstrncpy(d.Adress, address.constData(), sizeof d.Adress);
        QCOMPARE(CLogService::DeletedDeviceText(d), text);
    }
};

QTEST_MAIN(TestDeviceChangeLog)
#include "test_devicechangelog.moc"
