// Deleting a list of devices a slice at a time from the event loop: slices and the one write,
// progress, each device handed over once, devices gone meanwhile, a failed write.
#include "devicesfixture.h"

#include "pages/devices/devicedeleterun.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstdio>

class TestDeviceDeleteRun : public QObject
{
    Q_OBJECT
    DevicesFixture f;

    // Adds count devices to group 1 and returns their ids.
    QVector<int> AddMany(int count)
    {
        QVector<DEVICE_INFO> list;
        for (int i = 0; i < count; ++i) {
            DEVICE_INFO d;
            std::snprintf(d.Adress, sizeof d.Adress, "10.7.%d.%d", i / 256, i % 256);
            d.Port = 80;
            d.OrgID = 1;
            list.append(d);
        }
        QVector<int> ids;
        return f.store->AddDevices(list, &ids) == 0 ? ids : QVector<int>();
    }

private slots:
    void initTestCase() { QVERIFY(f.Setup()); }
    void init() { QVERIFY(f.Reset()); }

    void slicesAndOneWrite_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<int>>("slices");
        QTest::newRow("one") << 1 << QVector<int>{1};
        QTest::newRow("one slice") << 500 << QVector<int>{500};
        QTest::newRow("one past a slice") << 501 << QVector<int>{500, 1};
        QTest::newRow("thousands") << 2345 << QVector<int>{500, 500, 500, 500, 345};
    }
    void slicesAndOneWrite()
    {
        QFETCH(int, count);
        QFETCH(QVector<int>, slices);
        const QVector<int> ids = AddMany(count);
        QCOMPARE(ids.size(), count);
        const int saves = f.store->DeviceDocument().SaveCount();
        CDeviceDeleteRun run(f.Env(), ids);
        QSignalSpy progress(&run, &CDeviceDeleteRun::sig_Progress);
        QSignalSpy finished(&run, &CDeviceDeleteRun::sig_Finished);
        run.Start();
        // Nothing goes before the event loop turns.
        QVERIFY(run.Running());
        QVERIFY(f.deletedLists.isEmpty());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(!run.Running());
        QCOMPARE(f.deletedLists, slices);
        QVector<bool> saved(slices.size(), false);
        saved.last() = true;
        QCOMPARE(f.deletedSaves, saved);
        QCOMPARE(f.store->DeviceDocument().SaveCount() - saves, 1);
        QCOMPARE(progress.count(), slices.size());
        int done = 0;
        for (int i = 0; i < slices.size(); ++i) {
            done += slices[i];
            QCOMPARE(progress.at(i).at(0).toInt(), done);
            QCOMPARE(progress.at(i).at(1).toInt(), count);
        }
        QCOMPARE(run.Done(), count);
        // One log record per device, in the order they went.
        QCOMPARE(f.logs.size(), count);
        for (int i = 0; i < count; i += 97) {
            QCOMPARE(f.logs[i].deviceId, ids[i]);
            QCOMPARE(DevicesFixture::LogText(f.logs[i]),
                     DevicesFixture::Tr("Device.Del device,Ip:")
                         + QStringLiteral("10.7.%1.%2").arg(i / 256).arg(i % 256));
        }
        for (int id : ids)
            QVERIFY(!CDeviceRef(f.store->GetDevice(id)));
    }

    // Devices deleted by other means before their slice comes are neither logged nor deleted
    // again; a list whose devices are all gone still ends with its write.
    void devicesGoneMeanwhile()
    {
        const QVector<int> ids = AddMany(700);
        CDeviceDeleteRun run(f.Env(), ids);
        QSignalSpy finished(&run, &CDeviceDeleteRun::sig_Finished);
        run.Start();
        for (int i = 0; i < 700; i += 2)
            QCOMPARE(f.store->DeleteDevice(ids[i]), 0);
        const int saves = f.store->DeviceDocument().SaveCount();
        QVERIFY(finished.wait(30000));
        QCOMPARE(f.deletedLists, (QVector<int>{250, 100}));
        QCOMPARE(f.logs.size(), 350);
        for (const DEVICE_INFO& d : f.deleted)
            QVERIFY(ids.indexOf(d.ID) % 2 == 1);
        QCOMPARE(f.store->DeviceDocument().SaveCount() - saves, 1);

        f.deletedLists.clear();
        CDeviceDeleteRun none(f.Env(), {ids[0], ids[2]});
        QSignalSpy noneFinished(&none, &CDeviceDeleteRun::sig_Finished);
        none.Start();
        QVERIFY(noneFinished.wait(30000));
        QCOMPARE(f.deletedLists, QVector<int>{0});
        QCOMPARE(f.deletedSaves.last(), true);
    }

    // A held run waits after its first slice, with the window answering meanwhile, and goes on
    // to the end once let go.
    void heldAfterTheFirstSlice()
    {
        const QVector<int> ids = AddMany(1200);
        CDevicesEnv env = f.Env();
        bool held = true;
        env.deleteHeld = [&] { return held; };
        CDeviceDeleteRun run(env, ids);
        QSignalSpy progress(&run, &CDeviceDeleteRun::sig_Progress);
        QSignalSpy finished(&run, &CDeviceDeleteRun::sig_Finished);
        run.Start();
        QVERIFY(progress.wait(30000));
        // Several held looks pass without a slice.
        int looks = 0;
        QTimer counter;
        QObject::connect(&counter, &QTimer::timeout, [&] { ++looks; });
        counter.start(CDeviceDeleteRun::kHeldPollMs);
        QTRY_VERIFY_WITH_TIMEOUT(looks >= 5, 30000);
        QCOMPARE(run.Done(), CDeviceDeleteRun::kSlice);
        QCOMPARE(f.deletedLists, QVector<int>{CDeviceDeleteRun::kSlice});
        QVERIFY(run.Running());
        QVERIFY(CDeviceRef(f.store->GetDevice(ids.last())));
        held = false;
        QVERIFY(finished.wait(30000));
        QCOMPARE(f.deletedLists, (QVector<int>{500, 500, 200}));
        for (int id : ids)
            QVERIFY(!CDeviceRef(f.store->GetDevice(id)));
    }

    // The write's error reaches the end of the run; the devices are gone all the same.
    void failedWriteIsReported()
    {
        const QVector<int> ids = AddMany(600);
        CDevicesEnv env = f.Env();
        const auto store = env.deleteDevices;
        env.deleteDevices = [&](const QVector<DEVICE_INFO>& list, bool save) {
            const int r = store(list, save);
            return save ? int(XMLDeviceInfo::FILE_ERROR) : r;
        };
        CDeviceDeleteRun run(env, ids);
        QSignalSpy finished(&run, &CDeviceDeleteRun::sig_Finished);
        run.Start();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(0).toInt(), int(XMLDeviceInfo::FILE_ERROR));
        QCOMPARE(f.store->DeviceCount(), 13); // the fixture's own are left
    }

    // A slice whose work runs an event loop (a message box that says its write failed) starts no
    // other slice inside it: each slice once, in order, the last one included, and one end.
    void noSliceRunsInsideAnother_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<int>>("slices");
        QTest::newRow("one slice") << 6 << QVector<int>{6};
        QTest::newRow("three slices") << 1200 << QVector<int>{500, 500, 200};
    }

    void noSliceRunsInsideAnother()
    {
        QFETCH(int, count);
        QFETCH(QVector<int>, slices);
        const QVector<int> ids = AddMany(count);
        CDevicesEnv env = f.Env();
        const auto store = env.deleteDevices;
        int depth = 0;
        int nested = 0;
        env.deleteDevices = [&](const QVector<DEVICE_INFO>& list, bool save) {
            if (depth > 0) {
                ++nested;
                return store(list, save);
            }
            ++depth;
            const int r = store(list, save);
            QEventLoop box;
            QTimer::singleShot(100, &box, &QEventLoop::quit);
            box.exec();
            --depth;
            return save ? int(XMLDeviceInfo::FILE_ERROR) : r;
        };
        CDeviceDeleteRun run(env, ids);
        QSignalSpy progress(&run, &CDeviceDeleteRun::sig_Progress);
        QSignalSpy finished(&run, &CDeviceDeleteRun::sig_Finished);
        run.Start();
        QVERIFY(finished.wait(30000));
        QCOMPARE(nested, 0);
        QCOMPARE(f.deletedLists, slices);
        QCOMPARE(progress.count(), slices.size());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(XMLDeviceInfo::FILE_ERROR));
        QVERIFY(!run.Running());
    }
};

QTEST_MAIN(TestDeviceDeleteRun)
#include "test_devicedeleterun.moc"
