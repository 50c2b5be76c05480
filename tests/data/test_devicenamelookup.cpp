/*
 * Checks that a window record, which holds just a device id, gets its device's name through a
 * lookup over an organization store. The first test installs and removes the lookup by hand around
 * a local store; the second relies on the process-wide store being created and destroyed. Both
 * write the fixture's device tree as data.xml first, because LoadAll reads it from there.
 */
#include "datafixture.h"
#include "data/devicenamelookup.h"
#include "data/organizationdata.h"
#include "core/appcontext.h"
#include "core/playwndinfo.h"

#include <QDir>

#include <QTemporaryDir>
#include <QtTest>

class TestDeviceNameLookup : public QObject
{
    Q_OBJECT
private slots:
    void windowRecordsNameTheirDevice_data()
    {
        QTest::addColumn<int>("devId");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << 10 << true << "Cam A";
        // A device without a name answers with its address, while an unknown id returns false and
        // leaves the caller's string as it was.
        QTest::newRow("no name: address") << 12 << true << "10.0.0.2";
        QTest::newRow("unknown") << 99 << false << "kept";
    }
    void windowRecordsNameTheirDevice()
    {
        QFETCH(int, devId);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(DataFixture::Write(dir.filePath("data.xml"), DataFixture::Tree()));
        COrganizationData store(dir.path(), false);
        QCOMPARE(store.LoadAll(), 0);
        InstallDeviceNameLookup(&store);
        CPlayWndInfo wnd(0);
        wnd.nDevId = devId;
        QString name = "kept";
        QTEST(wnd.GetDeviceName(name), "found");
        QTEST(name, "name");
        // The lookup was given a pointer to the local store, so it is taken out before that store
        // goes out of scope.
        InstallDeviceNameLookup(nullptr);
        QVERIFY(!wnd.GetDeviceName(name));
    }

    // The program's own store names the devices of the window records from its creation to its
    // end: without that a playback snapshot or clip had no device name and wrote nothing.
    void processStoreNamesWindows()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("app/bin"));
        QVERIFY(QDir(dir.path()).mkpath("app/Organization"));
        // Set before the store is created, since the store finds Organization/data.xml beside this
        // bin folder.
        CAppContext::SetProgramFolder(dir.filePath("app/bin"));
        QVERIFY(DataFixture::Write(dir.filePath("app/Organization/data.xml"), DataFixture::Tree()));
        COrganizationData* store = COrganizationData::GetInstance();
        QCOMPARE(store->LoadAll(), 0);
        CPlayWndInfo wnd(0);
        wnd.nDevId = 10;
        QString name;
        QVERIFY(wnd.GetDeviceName(name));
        QCOMPARE(name, QStringLiteral("Cam A"));
        COrganizationData::DestroyInstance();
        QVERIFY(!wnd.GetDeviceName(name));
    }
};

QTEST_GUILESS_MAIN(TestDeviceNameLookup)
#include "test_devicenamelookup.moc"
