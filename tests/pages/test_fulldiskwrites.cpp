// Every way the program writes a file, on a disk that takes a few hundred bytes more and no more:
// the write says it failed, the file it was to replace keeps every byte, and nothing cut short is
// left beside it. With room enough, the same writes land in full.
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "data/datafile.h"
#include "data/xmldocfile.h"
#include "filesizelimit.h"
#include "testfiles.h"
#include "pages/devices/devicelistcodec.h"
#include "pages/log/logexport.h"
#include "pages/settings/autostart.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <tinyxml2.h>

namespace {

// Past what any file of the test holds before the write, far below what the writes bring.
constexpr rlim_t kFullDisk = 512;

} // namespace

class TestFullDiskWrites : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    struct Case
    {
        QString target;    // the file the write replaces or makes
        QByteArray before; // what it holds before the write; empty: it does not exist
        bool saysWhy = true;
        std::function<bool(QString* why)> write;
    };

    // One write path, set up in folder to put payload into its file.
    Case Prepare(const QString& path, const QString& folder, const QByteArray& payload)
    {
        Case c;
        c.target = folder + QStringLiteral("/file");
        c.before = "<old>kept as it was</old>\n";
        if (path == QLatin1String("document")) {
            c.write = [=](QString* why) {
                return CDataFile::WritePrivate(c.target, payload.constData(), payload.size(), why);
            };
        } else if (path == QLatin1String("private copy")) {
            const QString source = folder + QStringLiteral("/source");
            PutBytes(source, payload);
            c.before.clear();
            c.write = [=](QString* why) { return CPrivateFile::Copy(source, c.target, why); };
        } else if (path.startsWith(QLatin1String("settings"))) {
            c.before = path.endsWith(QLatin1String("new file")) ? QByteArray() : QByteArray("[Old]\nkey=1\n");
            c.saysWhy = false;
            c.write = [=](QString*) {
                CSettingsEdit ini(c.target);
                ini.SetValue(QStringLiteral("New/value"), QString::fromLatin1(payload));
                return CPrivateFile::CommitSettings(ini);
            };
        } else if (path == QLatin1String("XML document")) {
            c.saysWhy = false;
            c.write = [=](QString*) {
                tinyxml2::XMLDocument doc;
                CXmlDocFile::BeginRoot(doc, "UTF-8", "Doc")->SetAttribute("value", payload.constData());
                return CXmlDocFile::Save(c.target, doc);
            };
        } else if (path == QLatin1String("autostart entry")) {
            qputenv("XDG_CONFIG_HOME", folder.toUtf8());
            QDir(folder).mkpath(QStringLiteral("autostart"));
            c.target = CAutoStart::EntryPath();
            c.before = "[Desktop Entry]\nType=Application\nExec=\"/opt/old/lumora\"\n";
            c.write = [=](QString* why) { return CAutoStart::Set(true, QStringLiteral("/opt/") + payload, why); };
        } else if (path == QLatin1String("log export")) {
            c.saysWhy = false;
            c.write = [=](QString*) {
                CLogExport::Snapshot snapshot;
                snapshot.headers = QStringList{QStringLiteral("Content")};
                snapshot.rows.append(QStringList{QString::fromLatin1(payload)});
                return CLogExport::Write(c.target, snapshot) == CLogExport::kWritten;
            };
        } else if (path == QLatin1String("device list export")) {
            c.write = [=](QString* why) {
                return CDeviceListCodec::Write(c.target, "<DeviceList>" + payload + "</DeviceList>\n", why);
            };
        }
        return c;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writeOnFullDisk_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("room");
        auto add = [](const char* path, int size) {
            for (bool room : {false, true})
                QTest::addRow("%s, %d bytes, %s", path, size, room ? "room enough" : "disk full")
                    << QString::fromLatin1(path) << size << room;
        };
        add("document", 4000);   // stays in Qt's buffer until the commit
        add("document", 300000); // goes past it
        add("private copy", 4000);
        add("private copy", 300000);
        add("settings", 4000);
        add("settings, new file", 4000);
        add("XML document", 4000);
        add("autostart entry", 4000);
        add("log export", 4000);
        add("device list export", 4000);
    }
    void writeOnFullDisk()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFETCH(bool, room);
        const QString folder = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(folder));
        QByteArray payload(size, 'q');
        for (int i = 0; i < size; i += 64)
            payload[i] = char('a' + (i / 64) % 26);
        Case c = Prepare(path, folder, payload);
        QVERIFY(c.write);
        if (!c.before.isEmpty())
            QVERIFY(PutBytes(c.target, c.before));
        const QString targetFolder = QFileInfo(c.target).absolutePath();
        const QStringList listing = Listing(targetFolder);

        bool written = false;
        QString why;
        bool limited = false;
        {
            // Nothing but the write runs while the limit holds: a failed check reports after it.
            CFileSizeLimit disk(room ? rlim_t(size) * 4 + 65536 : kFullDisk);
            limited = disk.IsSet();
            written = c.write(&why);
        }
        QVERIFY(limited);
        if (room) {
            QVERIFY2(written, qPrintable(why));
            QVERIFY(ReadBytes(c.target).contains(payload));
            QStringList expected = listing;
            if (!expected.contains(QFileInfo(c.target).fileName()))
                expected.append(QFileInfo(c.target).fileName());
            expected.sort();
            QCOMPARE(Listing(targetFolder), expected);
            return;
        }
        QVERIFY(!written);
        if (c.saysWhy)
            QVERIFY2(!why.isEmpty(), "the failure comes with the system's reason");
        if (c.before.isEmpty())
            QVERIFY(!QFile::exists(c.target));
        else
            QCOMPARE(ReadBytes(c.target), c.before);
        QCOMPARE(Listing(targetFolder), listing);
    }

    // The settings read back after a save are compared with what was saved: values of every
    // kind an ini file holds must pass that comparison, or a good save would be called failed.
    void settingsOfEveryKindCommit()
    {
        const QString path = m_dir.filePath(QStringLiteral("kinds.ini"));
        QVERIFY(PutBytes(path, "[General]\nplain=1\n[Old]\nlist=a, b\n"));
        CSettingsEdit ini(path);
        ini.SetValue(QStringLiteral("Kinds/int"), 42);
        ini.SetValue(QStringLiteral("Kinds/bool"), true);
        ini.SetValue(QStringLiteral("Kinds/double"), 0.25);
        ini.SetValue(QStringLiteral("Kinds/empty"), QString());
        ini.SetValue(QStringLiteral("Kinds/text"), QStringLiteral("ä, \"quoted\" ; = [x]"));
        ini.SetValue(QStringLiteral("Kinds/list of none"), QStringList());
        ini.SetValue(QStringLiteral("Kinds/list of one"), QStringList{QStringLiteral("one")});
        ini.SetValue(QStringLiteral("Kinds/list"), QStringList{QStringLiteral("x"), QStringLiteral("y")});
        ini.SetValue(QStringLiteral("Kinds/bytes"), QByteArray("\x01\x02 z", 4));
        ini.SetValue(QStringLiteral("Kinds/size"), QSize(3, 4));
        ini.SetValue(QStringLiteral("Kinds/nothing"), QVariant());
        ini.SetValue(QStringLiteral("Kinds/key with spaces"), 7);
        QVERIFY(CPrivateFile::CommitSettings(ini));
        const QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value(QStringLiteral("Kinds/int")).toInt(), 42);
        QCOMPARE(back.value(QStringLiteral("plain")).toInt(), 1);
        QCOMPARE(back.value(QStringLiteral("Kinds/size")).toSize(), QSize(3, 4));
        // Nothing of the save is left beside the file.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("kinds.ini*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kinds.ini")});
    }
};

QTEST_GUILESS_MAIN(TestFullDiskWrites)
#include "test_fulldiskwrites.moc"
