#include <QtTest>

#include "data/backupdrivelist.h"
#include "docfixture.h"
#include "data/xmlbackupmanager.h"
#include "data/xmlbackupperiodtimemanager.h"
#include "data/xmldocfile.h"

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

QString Channels(CXmlBackUpManager& m)
{
    QStringList out;
    for (CXmlBackupChannel* c = m.GetFirstChannel(); c; c = m.GetNextChannel())
        out << QStringLiteral("%1/%2/%3/%4").arg(c->DevID).arg(c->ChannelNo).arg(c->Name).arg(c->channeltype);
    return out.join(' ');
}
} // namespace

class TestBackupDocuments : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QByteArray Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toUtf8(); }

private slots:
    void backupLoad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("main"); // PacketTime Cover Linkpackettime Reservetime Name
        QTest::addColumn<QString>("channels");
        QTest::newRow("no Maininfo keeps defaults") << QByteArray("<BackupManager />") << 0 << "15 0 1 5 keep"
                                                    << "";
        QTest::newRow("missing numbers read 0, Cover is 0 or 1")
            << QByteArray("<BackupManager><Maininfo Name=\"n\" Cover=\"5\" Reservetime=\"7x\" Linkpackettime=\"-2\" "
                          "/></BackupManager>")
            << 0 << "0 1 -2 7 n"
            << "";
        QTest::newRow("channel without name keeps its place")
            << QByteArray("<BackupManager><ChannelS>"
                          "<Channel DevID=\"1\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\" />"
                          "<Channel DevID=\"1\" ChannelNo=\"1\" channeltype=\"2\" />"
                          "<Channel DevID=\"2\" ChannelNo=\"3\" Name=\"Port3\" channeltype=\"3\" />"
                          "</ChannelS></BackupManager>")
            << 0 << "15 0 1 5 keep"
            << "1/0/Channel0/2 1/1//2 2/3/Port3/3";
        QTest::newRow("no root") << QByteArray("<Other />") << -201 << "15 0 1 5 keep"
                                 << "";
    }
    void backupLoad()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QString, main);
        QFETCH(QString, channels);
        const QByteArray path = docfixture::RowFile(m_dir, "backup").toUtf8();
        QVERIFY(WriteFile(path, kHeader + content));
        CXmlBackUpManager m;
        m.Name = QStringLiteral("keep");
        QCOMPARE(m.Load(path.constData()), result);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(m.PacketTime)
                     .arg(m.Cover)
                     .arg(m.Linkpackettime)
                     .arg(m.Reservetime)
                     .arg(m.Name),
                 main);
        QCOMPARE(Channels(m), channels);
        if (result != 0) {
            QVERIFY(m.IsDamaged());
            QCOMPARE(m.Save(), int(CXmlDocFile::ErrDamaged));
            QCOMPARE(ReadFile(path), kHeader + content);
            QCOMPARE(ReadFile(path + ".bad"), kHeader + content);
            return;
        }
        // What was read is written back.
        QCOMPARE(m.Save(), 0);
        CXmlBackUpManager back;
        QCOMPARE(back.Load(path.constData()), 0);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(back.PacketTime)
                     .arg(back.Cover)
                     .arg(back.Linkpackettime)
                     .arg(back.Reservetime)
                     .arg(back.Name),
                 main);
        QCOMPARE(Channels(back), channels);
    }

    void backupWriteFormat()
    {
        CXmlBackUpManager m;
        QCOMPARE(m.Save(), -101); // no load yet: no path
        QCOMPARE(m.Load(QByteArray(300, 'a').constData()), -101);
        QCOMPARE(m.Save(), -101);
        const QByteArray path = Path("written.xml");
        QCOMPARE(m.Load(path.constData()), -102);
        QVERIFY(!m.IsDamaged()); // a missing file is no damage
        QCOMPARE(m.Save(), 0);
        QCOMPARE(ReadFile(path),
                 kHeader
                     + "<BackupManager>\n    <Maininfo Name=\"\" PacketTime=\"15\" Cover=\"0\" "
                       "Reservetime=\"5\" Linkpackettime=\"1\" />\n</BackupManager>\n");
        m.AddDisk(3);
        m.AddChannel(4, 0, QStringLiteral("Channel0"), CXmlBackupChannel::VideoChannel);
        m.AddChannel(4, 1, QString(40, 'x'), CXmlBackupChannel::AlarmInput);
        QVERIFY(m.HasChannel(4, 1));
        QVERIFY(!m.HasChannel(1, 4));
        QCOMPARE(m.Save(), 0);
        const QByteArray text = ReadFile(path);
        QVERIFY(text.contains("Linkpackettime=\"1\">\n        <Disk Diskid=\"3\" />\n    </Maininfo>\n    <ChannelS>\n"
                              "        <Channel DevID=\"4\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\" />\n"));
        QVERIFY(text.contains("Name=\"" + QByteArray(35, 'x') + "\" channeltype=\"3\""));
        QVERIFY(m.HasDisk(3));
        m.RemoveDisk(3);
        QVERIFY(!m.HasDisk(3));
        QVERIFY(!m.GetFirstDisk());
    }

    void periodRoundTrip()
    {
        CXmlBackupPeriodTimeManager m;
        QCOMPARE(m.Save(), -101);
        const QByteArray path = Path("backupPeriod.xml");
        QCOMPARE(m.Load(path.constData()), -102);
        QCOMPARE(m.Save(), 0);
        QCOMPARE(ReadFile(path), kHeader + "<BackupManager />\n");
        for (int day = 0; day < 7; ++day) {
            CXmlBackupWeek* w = m.AddWeek(day);
            if (day == 2)
                continue; // a day without periods
            w->AddPeriod(0, 2, 0, 3600, 4);
            w->AddPeriod(3, 2, 7200, 86399, 4 | 2 | 1);
        }
        QCOMPARE(m.Save(), 0);
        QVERIFY(ReadFile(path).contains("<Week WeekNo=\"2\" />"));
        QVERIFY(ReadFile(path).contains("<Period Status=\"2\" StartTime=\"7200\" EndTime=\"86399\" type=\"7\" />"));

        CXmlBackupPeriodTimeManager back;
        QCOMPARE(back.Load(path.constData()), 0);
        QCOMPARE(back.GetWeekCount(), 7);
        QCOMPARE(back.FindWeek(2)->GetPeriodCount(), 0);
        CXmlBackupWeek* w = back.FindWeek(6);
        // The index is the position in the file, not the number it had when added.
        QVERIFY(w->FindPeriod(1));
        QVERIFY(!w->FindPeriod(3));
        QCOMPARE(w->FindPeriod(1)->type, 7);
        QCOMPARE(w->FindPeriod(1)->StartTime, 7200);
        QVERIFY(!back.FindWeek(7));
    }

    void periodDamagedFileKept()
    {
        const QByteArray path = Path("badPeriod.xml");
        const QByteArray junk = "<BackupManager><Weeks><Week";
        QVERIFY(WriteFile(path, junk));
        CXmlBackupPeriodTimeManager m;
        QCOMPARE(m.Load(path.constData()), -102);
        QCOMPARE(m.GetWeekCount(), 0);
        QCOMPARE(m.Save(), int(CXmlDocFile::ErrDamaged));
        QCOMPARE(ReadFile(path), junk);
        QCOMPARE(ReadFile(path + ".bad"), junk);
        QCOMPARE(m.Save(true), 0);
    }

    void driveList()
    {
        CBackupDriveList list;
        QVERIFY(list.AddDrive(QStringLiteral("/media/a")));
        QVERIFY(!list.AddDrive(QStringLiteral("/media/a")));
        QVERIFY(list.AddDrive(QString::fromUtf8("/media/\xc3\xa9")));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Save(nullptr), -101);
        const QByteArray path = Path("drives.xml");
        QCOMPARE(list.Save(path.constData()), 0);
        QVERIFY(ReadFile(path).contains("<DrivesInfo>\n    <Drive FilePath=\"/media/a\" />"));
        CBackupDriveList back;
        back.AddDrive(QStringLiteral("/old"));
        QCOMPARE(back.Load(Path("none.xml").constData()), -102);
        QVERIFY(back.Contains(QStringLiteral("/old"))); // a missing file leaves the list
        QCOMPARE(back.Load(path.constData()), 0);
        QStringList seen;
        QString d;
        for (int r = back.GetFirstDrive(d); r == 0; r = back.GetNextDrive(d))
            seen << d;
        QCOMPARE(seen, (QStringList{"/media/a", QString::fromUtf8("/media/\xc3\xa9")}));
        QCOMPARE(back.GetNextDrive(d), -1);
        QVERIFY(WriteFile(path, kHeader + "<DrivesInfo><Drive FilePath=\"/x\" /><Drive /></DrivesInfo>"));
        QCOMPARE(back.Load(path.constData()), -202);
        QVERIFY(back.Contains(QStringLiteral("/x")));
        QCOMPARE(back.Save(path.constData()), int(CXmlDocFile::ErrDamaged));
    }
};

QTEST_GUILESS_MAIN(TestBackupDocuments)
#include "test_backupdocuments.moc"
