// Starts the real program on a temporary installation tree, offscreen, with every entry
// window (wizard, login dialog, main window) reported and closed once shown.
#include <QtTest>

#include "core/blowfish.h"
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

class TestLumoraStart : public QObject
{
    Q_OBJECT
    struct Run
    {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QString err;
    };

    static void MakeTree(const QTemporaryDir& root)
    {
        QVERIFY(QDir(root.path()).mkpath("bin"));
        QVERIFY(QFile::copy(QStringLiteral(LUMORA_PROGRAM), root.filePath("bin/lumora")));
        QVERIFY(QDir(root.path()).mkpath("Language"));
        QVERIFY(QFile::copy(qEnvironmentVariable("LUMORA_DIST") + "/Language/English.ini",
                            root.filePath("Language/English.ini")));
    }

    static void WriteConfig(const QTemporaryDir& root, const QByteArray& text)
    {
        QDir(root.path()).mkpath("Organization");
        QFile f(root.filePath("Organization/Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // An installation after its first run: the administrator with a password, optionally
    // remembered for automatic login.
    static void WriteAdministrator(const QTemporaryDir& root)
    {
        QString pwd, right;
        QVERIFY(EncryptPasswordToHex("Admin2024", pwd, "admin"));
        QVERIFY(EncryptPasswordToHex("65535", right, "admin"));
        QDir(root.path()).mkpath("Organization");
        QFile f(root.filePath("Organization/userinfo.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<UserInfo>\n    <MaxID value=\"1\" />\n    <Users>\n"
                "        <User id=\"1\" name=\"admin\" pwd=\""
                + pwd.toLatin1() + "\" roleID=\"1\" right=\"" + right.toLatin1()
                + "\" desc=\"admin user\" />\n    </Users>\n</UserInfo>\n");
        // Users come with their role document; without it the start names it as missing.
        QFile roles(root.filePath("Organization/roleinfo.xml"));
        QVERIFY(roles.open(QIODevice::WriteOnly | QIODevice::Truncate));
        roles.write("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<RoleInfo>\n    <MaxID value=\"0\" />\n"
                    "    <Roles />\n</RoleInfo>\n");
    }

    static QByteArray RememberedLogin()
    {
        QString pw;
        EncryptPasswordToHex("Admin2024", pw, "admin");
        return "[Login]\nFirst=false\nUser=admin\nRemeberPW=true\nAutoLogin=true\nPW=" + pw.toLatin1() + "\n";
    }

    static Run Start(const QTemporaryDir& root)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMORA_AUTOCLOSE", "1");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(root.path());
        p.start(root.filePath("bin/lumora"), {});
        Run run;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return run;
        }
        run.exitCode = p.exitCode();
        run.status = p.exitStatus();
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }

private slots:
    void freshTreeShowsTheWizardInEnglish()
    {
        QTemporaryDir root;
        MakeTree(root);
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // A rejected wizard ends the program: nothing else is shown.
        QCOMPARE(run.err.count("window shown:"), 1);
        QVERIFY2(run.err.contains("window shown: CInitialization"), qPrintable(run.err));
        // The logic layer runs from the start, with its device login module.
        QVERIFY2(run.err.contains("logic layer started with the device login module"), qPrintable(run.err));
        // The data folder was created private to the user; nothing crashed.
        const QFileInfo data(root.filePath("Organization"));
        QVERIFY(data.isDir());
        QCOMPARE(data.permissions()
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                        | QFile::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(!QFileInfo::exists(root.filePath("Test.dmp")));
        const QSettings ini(root.filePath("Organization/Config.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("System/Language").toString(), QStringLiteral("English"));
        QVERIFY(!ini.contains("Login/First"));
    }

    void entryWindows_data()
    {
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("windows");
        const QStringList wizard{"CInitialization"};
        const QStringList login{"CLogin"};
        QTest::newRow("no user, First=false: wizard") << false << QByteArray("[Login]\nFirst=false\n") << wizard;
        QTest::newRow("no user, auto login set: wizard") << false << RememberedLogin() << wizard;
        QTest::newRow("after the wizard: login") << true << QByteArray("[Login]\nFirst=false\n") << login;
        QTest::newRow("users exist, First=true: login, never the wizard")
            << true << QByteArray("[Login]\nFirst=true\n") << login;
        QTest::newRow("automatic login: main window") << true << RememberedLogin() << QStringList{"FatherTabWidget"};
    }

    void entryWindows()
    {
        QFETCH(bool, administrator);
        QFETCH(QByteArray, config);
        QFETCH(QStringList, windows);
        QTemporaryDir root;
        MakeTree(root);
        WriteConfig(root, "[System]\nLanguage=English\n" + config);
        if (administrator)
            WriteAdministrator(root);
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QStringList shown;
        for (const QString& line : run.err.split('\n'))
            if (line.startsWith("window shown: "))
                shown << line.mid(14).trimmed();
        QVERIFY2(shown == windows, qPrintable(run.err));
    }

    // A start over a Config.ini that a kill inside a settings save left empty or cut short, beside
    // the whole file that save kept: the kept file is put back and named, and its keys are in force
    // from the start (here the automatic login, so the main window opens).
    void keptConfigPutBackAtStart_data()
    {
        QTest::addColumn<int>("cutAt"); // bytes of the whole file left in Config.ini
        QTest::newRow("empty") << 0;
        QTest::newRow("cut inside a line") << 40;
    }
    void keptConfigPutBackAtStart()
    {
        QFETCH(int, cutAt);
        QTemporaryDir root;
        MakeTree(root);
        WriteAdministrator(root);
        const QByteArray whole = "[System]\nLanguage=English\n" + RememberedLogin()
            + "[Storage]\nPicturePath=/srv/pictures\n";
        WriteConfig(root, whole.left(cutAt));
        QFile kept(root.filePath("Organization/Config.ini.keep"));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write(whole) == whole.size());
        kept.close();
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("window shown: FatherTabWidget") && !run.err.contains("window shown: CLogin"),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("The whole file the save had kept was put back")
                     && run.err.contains("Config.ini.keep"),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(root.filePath("Organization/Config.ini.keep")));
        const QSettings ini(root.filePath("Organization/Config.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("Storage/PicturePath").toString(), QStringLiteral("/srv/pictures"));
    }

    void secondClientOnTheSameDataFolderExits_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("English configured") << QByteArray("[System]\nLanguage=English\n");
        QTest::newRow("first start: no Config.ini") << QByteArray();
    }

    void secondClientOnTheSameDataFolderExits()
    {
        QFETCH(QByteArray, config);
        QTemporaryDir root;
        MakeTree(root);
        if (!config.isEmpty())
            WriteConfig(root, config);
        else
            QVERIFY(QDir(root.path()).mkpath("Organization"));
        QLockFile held(root.filePath("Organization/lumora.lock"));
        QVERIFY(held.tryLock(0));
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Another Lumora client is already using this data folder"), qPrintable(run.err));
        QVERIFY2(!run.err.contains("Main."), qPrintable(run.err)); // no bare translation key
        QVERIFY(!run.err.contains("window shown"));
        held.unlock();
        // Once the first client is gone the next one starts normally.
        const Run next = Start(root);
        QCOMPARE(next.exitCode, 0);
        QVERIFY(next.err.contains("window shown: CInitialization"));
    }
};

QTEST_GUILESS_MAIN(TestLumoraStart)
#include "test_lumorastart.moc"
