#include "datafixture.h"
#include "data/devicenamelookup.h"
#include "data/organizationdata.h"
#include "core/playwndinfo.h"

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
        InstallDeviceNameLookup(nullptr);
        QVERIFY(!wnd.GetDeviceName(name));
    }
};

QTEST_GUILESS_MAIN(TestDeviceNameLookup)
#include "test_devicenamelookup.moc"
