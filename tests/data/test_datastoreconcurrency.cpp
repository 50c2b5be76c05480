/*
 * Generates a device file, loads it into a store and runs several threads against that store,
 * which is the only object they work on together. Every device record carries two names with the
 * same number, so a reader can tell a half-written record from a whole one without any lock of its
 * own. Worker threads only add to atomic counters; the Qt checks run on the main thread after the
 * joins. The first test mixes lookups, edits, adds, deletes and saves, then loads the saved file
 * again; the second checks that walks are complete and independent.
 */
#include "datafixture.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// Readers and writers of the store on several threads at once (bounded loops). Run it under
// ThreadSanitizer (-DLUMORA_TSAN=ON) to check the locking as well.
class TestDataStoreConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void readersAndWriters();
    void walksOnTwoThreadsSeeEveryDevice();
};

namespace {

// Few enough that the threads keep meeting on the same records, and below 256 so that all loaded
// addresses stay within 10.0.0.x, which the address lookup in the reader loop relies on.
constexpr int kDevices = 40;
constexpr int kRounds = 300;
// Tested only at the top of a loop, so a round that has begun always runs to its end.
constexpr qint64 kDeadlineMs = 20000;

// Builds the data file as text. Ids run without gaps from 101 to 100 + devices, which both tests
// use to compute valid ids and the expected walk order.
QByteArray Fixture(int devices = kDevices)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"1000\"/>\n<OrgInfo><Org ID=\"0\" OrgID=\"0\" "
        "OrgName=\"Root\"><Org ID=\"1\" OrgID=\"0\" OrgName=\"A\"/></Org></OrgInfo>\n<DeviceInfo>\n";
    for (int i = 1; i <= devices; ++i) {
        xml += "<Device ID=\"" + QByteArray::number(100 + i) + "\" bIp=\"0\" MAC=\"\" DevName=\"n0\" Adress=\"10.0."
            + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256)
            + "\" Port=\"80\" UserName=\"u0\" PassWord=\"\" TotalChannel=\"4\" DigitChannel=\"0\""
            + " AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"" + QByteArray::number(i % 2) + "\"/>\n";
    }
    return xml + "</DeviceInfo>\n";
}

// A writer sets DevName "n<k>" and UserName "u<k>" together; a reader must never see them apart.
bool Consistent(const DEVICE_INFO* d)
{
    // Skips the first letter and compares the rest: "n17" with "u17" passes, "n17" with "u18"
    // fails. The loaded "n0"/"u0" passes too, so records no writer has reached yet count as whole.
    return d->DevName[0] == 'n' && d->UserName[0] == 'u' && strcmp(d->DevName + 1, d->UserName + 1) == 0;
}

} // namespace

void TestDataStoreConcurrency::readersAndWriters()
{
    QTemporaryDir dir;
    QVERIFY(DataFixture::Write(dir.filePath("data.xml"), Fixture()));
    COrganizationData store(dir.path(), true);
    QCOMPARE(store.LoadAll(), 0);
    QCOMPARE(store.DeviceCount(), kDevices);

    // Counted here and compared after the joins, because a failing QCOMPARE returns from the
    // function, and destroying a std::thread that is still joinable ends the process.
    std::atomic<int> torn{0};
    std::atomic<int> failures{0};
    QElapsedTimer clock;
    clock.start();
    auto inTime = [&] { return clock.elapsed() < kDeadlineMs; };
    std::vector<std::thread> threads;

    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < kRounds * 4 && inTime(); ++i) {
                // 7 shares no factor with 40, so 40 successive rounds visit every device; r shifts
                // the second reader by one id.
                const int id = 101 + (i * 7 + r) % kDevices;
                if (const DEVICE_INFO* d = store.GetDevice(id)) {
                    torn += Consistent(d) ? 0 : 1;
                    // A record from a lookup is held until Release, so the names must be read
                    // before this call. Records from a walk are not released by the caller.
                    d->Release();
                }
                const QByteArray address = "10.0.0." + QByteArray::number(1 + i % kDevices) + ":80";
                if (const DEVICE_INFO* d = store.GetDeviceByAddress(address.constData()))
                    d->Release();
                if (i % 50 == 0) {
                    COrganizationData::DeviceWalk walk(&store);
                    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
                        torn += Consistent(d) ? 0 : 1;
                    std::vector<ORG_DEVICE_ITEM> items;
                    store.GetDevicesOfOrganization(0, &items);
                }
                store.GetChannelName(id, i % 4);
            }
        });
    }
    threads.emplace_back([&] {
        for (int k = 1; k <= kRounds && inTime(); ++k) {
            const int id = 101 + k % kDevices;
            const DEVICE_INFO* d = store.GetDevice(id);
            if (!d)
                continue;
            // The copy has to be taken while the record is still held; the edits then go into the
            // copy and reach the store in one ModifyDevice call.
            DEVICE_INFO copy = *d;
            d->Release();
            const QByteArray n = "n" + QByteArray::number(k);
            const QByteArray u = "u" + QByteArray::number(k);
            DataHelpers::CopyText(copy.DevName, n.constData());
            DataHelpers::CopyText(copy.UserName, u.constData());
            failures += store.ModifyDevice(id, &copy) == 0 ? 0 : 1;
        }
    });
    threads.emplace_back([&] {
        for (int k = 1; k <= kRounds * 2 && inTime(); ++k) {
            const int id = 101 + (k * 3) % kDevices;
            // Leaves both names alone, so the matching pair is written by the ModifyDevice thread
            // only.
            store.UpdateDevice(id, [k](DEVICE_INFO& d) {
                d.LoginHandle = k;
                d.OnlineState = k % 12;
            });
            // The result may be null, so it is released only when a record came back.
            if (const DEVICE_INFO* d = store.GetDeviceByLoginId(k))
                d->Release();
            store.SetDeviceState(id, k % 2 ? DEVICE_STATE_LOGGED_IN : DEVICE_STATE_RELOGIN);
        }
    });
    threads.emplace_back([&] {
        for (int k = 1; k <= kRounds && inTime(); ++k) {
            DEVICE_INFO dev;
            dev.OrgID = 1;
            const QByteArray address = "192.0.2." + QByteArray::number(k % 200);
            DataHelpers::CopyText(dev.Adress, address.constData());
            // A matching pair, since the readers' walks may meet this device before it is deleted
            // again.
            DataHelpers::CopyText(dev.DevName, "n1");
            DataHelpers::CopyText(dev.UserName, "u1");
            const int id = store.AddDevice(&dev);
            failures += id > 0 ? 0 : 1;
            ORG_INFO org;
            org.OrgID = 1;
            DataHelpers::CopyText(org.OrgName, "temp");
            const int orgId = store.AddOrganization(&org);
            store.AddChannelLink({id, orgId, 0});
            // Each round removes what it added. As a started round is never cut short, the final
            // device count is kDevices even when time runs out.
            store.DeleteDevice(id);
            store.DeleteOrganization(orgId, true);
        }
    });
    threads.emplace_back([&] {
        for (int k = 1; k <= kRounds * 2 && inTime(); ++k) {
            const int id = 101 + k % kDevices;
            // Device id and channel number joined by a colon: k = 5 gives "106:1".
            const QByteArray key = QByteArray::number(id) + ":" + QByteArray::number(k % 4);
            CHANNEL_LIVE_STATE s;
            s.State = 1;
            store.SetChannelState(key, s);
            store.UpdateDeviceChannelStates(id, [](CHANNEL_LIVE_STATE& s) { s = CHANNEL_LIVE_STATE(); });
            SEARCH_DEVICE_RESULT r;
            memset(&r, 0, sizeof(r));
            r.SdkNo = k % 4;
            DataHelpers::CopyText(r.Address, key.constData());
            store.AddSearchResult(r);
            if (k % 100 == 0)
                store.ClearSearchResults();
            // Saves in every round while the other threads are still changing devices, so writing
            // the file overlaps with edits, adds and deletes.
            store.SaveDeviceFile();
        }
    });
    for (std::thread& t : threads)
        t.join();

    QCOMPARE(torn.load(), 0);
    QCOMPARE(failures.load(), 0);
    QCOMPARE(store.DeviceCount(), kDevices);
    QCOMPARE(store.SaveDataFileNow(), 0);

    // What is on disk loads back whole.
    COrganizationData reloaded(dir.path(), false);
    QCOMPARE(reloaded.LoadAll(), 0);
    QCOMPARE(reloaded.DeviceCount(), kDevices);
    COrganizationData::DeviceWalk walk(&reloaded);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
        QVERIFY(Consistent(d));
}

// Each walk has its own position: two threads walking at once each see every device exactly once,
// in id order, also while a third thread changes records.
void TestDataStoreConcurrency::walksOnTwoThreadsSeeEveryDevice()
{
    constexpr int kMany = 10000;
    constexpr int kWalks = 100;
    QTemporaryDir dir;
    QVERIFY(DataFixture::Write(dir.filePath("data.xml"), Fixture(kMany)));
    COrganizationData store(dir.path(), false);
    QCOMPARE(store.LoadAll(), 0);
    QCOMPARE(store.DeviceCount(), kMany);

    QElapsedTimer clock;
    clock.start();
    // Four times the usual limit, 80 seconds. Unlike in the first test, running out of time fails
    // here, because walksDone then stays below 2 * kWalks.
    auto inTime = [&] { return clock.elapsed() < 4 * kDeadlineMs; };
    std::atomic<int> badWalks{0};
    std::atomic<int> walksDone{0};
    std::atomic<bool> walkersDone{false};
    auto walker = [&] {
        for (int w = 0; w < kWalks && inTime(); ++w) {
            COrganizationData::DeviceWalk walk(&store);
            int expected = 101;
            bool ok = true;
            for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
                // One comparison catches a skipped, repeated or misplaced device, as ids have no
                // gaps. ok stays false once it has failed.
                ok = ok && d->ID == expected && Consistent(d);
                ++expected;
            }
            // Catches a walk that stopped early: a full one leaves expected at 10101, one past the
            // last id.
            if (!ok || expected != 101 + kMany)
                ++badWalks;
            ++walksDone;
        }
    };
    std::thread a(walker);
    std::thread b(walker);
    // Writes publish new records while the walks run; a walk keeps the records it took.
    std::thread writer([&] {
        for (int k = 1; k <= 300 && !walkersDone && inTime(); ++k) {
            const QByteArray tag = QByteArray::number(k);
            // Only existing records change, none are added or removed, so the expected id sequence
            // holds for every walk. The callback uses tag by reference and so has to run before
            // this round ends.
            store.UpdateDevice(101 + (k * 37) % kMany, [&](DEVICE_INFO& d) {
                qstrncpy(d.DevName, ("n" + tag).constData(), sizeof(d.DevName));
                qstrncpy(d.UserName, ("u" + tag).constData(), sizeof(d.UserName));
            });
        }
    });
    a.join();
    b.join();
    // Set once both walkers have finished, so the writer stops early instead of completing its 300
    // rounds.
    walkersDone = true;
    writer.join();
    QCOMPARE(walksDone.load(), 2 * kWalks);
    QCOMPARE(badWalks.load(), 0);

    // A walk nested in another leaves the outer one where it was.
    COrganizationData::DeviceWalk outer(&store);
    int seen = 0;
    // Three outer steps expect ids 101, 102 and 103, with a complete inner walk between them; a
    // shared position would make the second step miss 102.
    for (const DEVICE_INFO* d = outer.First(); d && seen < 3; d = outer.Next(), ++seen) {
        QCOMPARE(d->ID, 101 + seen);
        COrganizationData::DeviceWalk inner(&store);
        for (const DEVICE_INFO* e = inner.First(); e; e = inner.Next()) {}
    }
    QCOMPARE(seen, 3);
}

QTEST_GUILESS_MAIN(TestDataStoreConcurrency)
#include "test_datastoreconcurrency.moc"
