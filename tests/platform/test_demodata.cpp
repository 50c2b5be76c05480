// demodata: the demo roster's devices land in a data.xml the store reads back; an existing
// data.xml is never touched; a bad roster is refused with a reason.
#include "data/organizationdata.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the demodata program as a child process and judges it by its exit code, its output and the
// files it leaves. The tests that pass --dist point it at a temporary directory, and both program
// and roster are found under the directory that LUMORA_DIST names. The first test reads the result
// back through COrganizationData, so what is written is checked by the code that has to load it.
class TestDemoData : public QObject
{
    Q_OBJECT
    QString Tool() const { return qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/demodata"); }
    QString DemoRoster() const { return qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/demo/roster.xml"); }
    // Returns -1 when the process cannot start or takes longer than 20 seconds, and then leaves
    // out unchanged. The merged channels let a caller find a message whether it went to stdout or
    // stderr.
    int Run(const QStringList& args, QByteArray* out = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Tool(), args);
        if (!p.waitForFinished(20000))
            return -1;
        if (out)
            *out = p.readAll();
        return p.exitCode();
    }

private slots:
    void writesTheRosterDevices()
    {
        QTemporaryDir dist;
        QVERIFY(QDir(dist.path()).mkpath("bin"));
        QCOMPARE(Run({"--roster", DemoRoster(), "--dist", dist.path()}), 0);
        const QString folder = dist.filePath("Organization");
        COrganizationData store(folder, false);
        QCOMPARE(store.LoadAll(), 0);
        QCOMPARE(store.DeviceCount(), 6);
        const DEVICE_INFO* d = store.GetDeviceByAddress("127.0.10.3:35600");
        QVERIFY(d);
        QCOMPARE(QByteArray(d->DevName), QByteArray("NVR-Main"));
        QCOMPARE(QByteArray(d->UserName), QByteArray("admin"));
        QCOMPARE(QByteArray(d->PassWord), QByteArray("demo1234"));
        QCOMPARE(d->TotalChannel, 16);
        QCOMPARE(d->AlarmChannel, 8);
        QCOMPARE(d->DevType, 4);
        // The record is given back after its last use, so d must not be read below this.
        d->Release();
        // One device is listed by its dynamic-DNS id and found through the service at login.
        const DEVICE_INFO* serial = store.FindDeviceBySerial("IPCGATE05");
        QVERIFY(serial);
        QCOMPARE(serial->bIp, int(ADD_METHOD_SERIAL));
        QCOMPARE(QByteArray(serial->DevName), QByteArray("IPC-Gate"));
        serial->Release();
        // A second run keeps what is there.
        QFile f(folder + "/data.xml");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // WriteOnly has emptied the file, so it holds just this marker and any rewrite by the
        // second run shows in the byte comparison.
        f.write("<mine/>");
        f.close();
        QCOMPARE(Run({"--roster", DemoRoster(), "--dist", dist.path()}), 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("<mine/>"));
    }

    void printsTheService()
    {
        QByteArray out;
        QCOMPARE(Run({"--roster", DemoRoster(), "--print-service"}, &out), 0);
        QCOMPARE(out.trimmed(), QByteArray("127.0.0.1 35700"));
    }

    void refusesABadRoster()
    {
        QTemporaryDir dist;
        QFile f(dist.filePath("roster.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<Roster><Device id=\"X\" address=\"10.0.0.1\" port=\"1\"/></Roster>");
        f.close();
        QByteArray out;
        QCOMPARE(Run({"--roster", f.fileName(), "--dist", dist.path()}, &out), 2);
        QVERIFY2(out.contains("127.x.y.z"), out.constData());
        // The exit code alone would not show that the refusal left no data.xml behind.
        QVERIFY(!QFile::exists(dist.filePath("Organization/data.xml")));
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "test_demodata.moc"
