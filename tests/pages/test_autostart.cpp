// The start entry with the desktop session, under a temporary XDG_CONFIG_HOME.
#include <QtTest>

#include "pages/settings/autostart.h"

#include <QSettings>
#include <QTemporaryDir>

// Drives CAutoStart against real files below a temporary directory that stands in for the user's
// configuration home. QtTest calls init() before each test function and each data row, so they all
// start without an entry. One test writes entries through Set() and reads them back through
// IsSet(), ProgramOfEntry() and the raw text; others check the quoting alone and the failures. The
// last test reads a desktop file below the directory named by LUMORA_DIST, so that variable has to
// be set.
class TestAutoStart : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        // Set anew each time because entryPath() leaves a relative value behind, and it must come
        // before EntryPath() is asked below: otherwise the tests would delete and write the entry
        // in the real home.
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        QFile::remove(CAutoStart::EntryPath());
    }

    void entryPath()
    {
        QCOMPARE(CAutoStart::EntryPath(), m_home.path() + QStringLiteral("/autostart/BrennicClient.desktop"));
        // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
        qputenv("XDG_CONFIG_HOME", "relative/dir");
        QCOMPARE(CAutoStart::EntryPath(),
                 QDir::homePath() + QStringLiteral("/.config/autostart/BrennicClient.desktop"));
    }

    void createdAndRemoved_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/opt/lumora/bin/lumora";
        QTest::newRow("blank") << "/home/op/My Programs/bin/lumora";
        QTest::newRow("reserved") << "/tmp/a\"b`c$d\\e/lumora";
        QTest::newRow("non-ascii") << QStringLiteral("/srv/überwachung/bin/lumora");
    }
    void createdAndRemoved()
    {
        QFETCH(QString, program);
        QVERIFY(!CAutoStart::IsSet());
        QString error;
        QVERIFY2(CAutoStart::Set(true, program, &error), qPrintable(error));
        QVERIFY(QFile::exists(CAutoStart::EntryPath()));
        QVERIFY(CAutoStart::IsSet());
        QCOMPARE(CAutoStart::ProgramOfEntry(), program);
        QFile file(CAutoStart::EntryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith(QLatin1String("[Desktop Entry]\n")));
        QVERIFY(text.contains(QLatin1String("\nType=Application\n")));
        // The program stands in double quotes even when its path holds no blank or reserved
        // character.
        QVERIFY(text.contains(QLatin1String("\nExec=\"")));
        file.close();
        // Written again with another path (the program moved): the entry follows.
        QVERIFY(CAutoStart::Set(true, program + QStringLiteral("2"), &error));
        QCOMPARE(CAutoStart::ProgramOfEntry(), program + QStringLiteral("2"));
        QVERIFY(CAutoStart::Set(false, program, &error));
        QVERIFY(!QFile::exists(CAutoStart::EntryPath()));
        QVERIFY(!CAutoStart::IsSet());
        // Removing an absent entry is no failure.
        QVERIFY(CAutoStart::Set(false, program, &error));
    }

    void execRoundTrip_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/a/b"
                               << "\"/a/b\"";
        // Two layers of escaping apply: the quoting puts a backslash before the reserved
        // character, then the file format doubles each backslash. So a quote gets two backslashes
        // before it, and one backslash becomes four.
        QTest::newRow("quote") << "/a\"b"
                               << "\"/a\\\\\"b\"";
        QTest::newRow("dollar") << "/a$b"
                                << "\"/a\\\\$b\"";
        QTest::newRow("backslash") << "/a\\b"
                                   << "\"/a\\\\\\\\b\"";
    }
    void execRoundTrip()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(CAutoStart::ExecValue(program), exec);
        QCOMPARE(CAutoStart::ProgramFromExec(exec), program);
    }

    void failuresReported()
    {
        QString error;
        QVERIFY(!CAutoStart::Set(true, QStringLiteral("bin/lumora"), &error));
        QVERIFY(error.contains(QLatin1String("not absolute")));
        QVERIFY(!QFile::exists(CAutoStart::EntryPath()));
        // The autostart folder is a file: nothing can be written there.
        QVERIFY(QDir(m_home.filePath(QStringLiteral("autostart"))).removeRecursively());
        // A plain file in the folder's place blocks the write even for root, whom permission bits
        // would not stop.
        QFile blocker(m_home.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Emptied so that the "not absolute" text from the first failure cannot satisfy the check
        // below.
        error.clear();
        QVERIFY(!CAutoStart::Set(true, QStringLiteral("/opt/lumora/bin/lumora"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!CAutoStart::IsSet());
        // m_home is shared by all the tests and init() deletes only the entry, so the blocker has
        // to go here.
        QVERIFY(QFile::remove(blocker.fileName()));
    }

    void shippedDesktopFile()
    {
        const QString path = qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/share/applications/lumora.desktop");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QSettings entry(path, QSettings::IniFormat);
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Exec")).toString(), QStringLiteral("lumora"));
        QVERIFY(!entry.value(QStringLiteral("Desktop Entry/Name")).toString().isEmpty());
    }
};

QTEST_MAIN(TestAutoStart)
#include "test_autostart.moc"
