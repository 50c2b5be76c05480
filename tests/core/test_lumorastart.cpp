// Starts the real program on a temporary installation tree, offscreen, with every entry
// window (wizard, login dialog, main window) reported and closed once shown.
#include <QtTest>

#include "core/blowfish.h"
#include "unwritablefolder.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // fileSizeLimit >= 0: the program runs as on a full disk, every write past that many bytes refused.
    // environment: variables added to the program's.
    static Run Start(const QTemporaryDir& root, int fileSizeLimit = -1, const QStringList& environment = {})
    {
        QProcess p;
        if (fileSizeLimit >= 0)
            p.setChildProcessModifier([fileSizeLimit] {
                // Refused writes fail with EFBIG instead of ending the program.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMORA_AUTOCLOSE", "1");
        for (const QString& variable : environment)
            env.insert(variable.section('=', 0, 0), variable.section('=', 1));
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
        // Said on screen, not only on standard error.
        QVERIFY2(run.err.contains("notice shown"), qPrintable(run.err));
        held.unlock();
        // Once the first client is gone the next one starts normally.
        const Run next = Start(root);
        QCOMPARE(next.exitCode, 0);
        QVERIFY(next.err.contains("window shown: CInitialization"));
    }

    // A lived-in data folder the program cannot write: the start says so on screen, naming the
    // folder and the cause, at once and without a crash; "another client" is not the cause.
    void unwritableDataFolderNamesTheCause_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("words");
        QTest::newRow("a folder at the lock's name") << "folder"
                                                     << "lumora.lock) cannot be used";
        // Opened to be read, a pipe would hold the start until something writes to it.
        QTest::newRow("a named pipe at the lock's name") << "named pipe"
                                                         << "a named pipe (FIFO) stands at";
        QTest::newRow("a link to nothing at the lock's name") << "dangling link"
                                                              << "(missing) stands at";
        QTest::newRow("full") << "full"
                              << "The disk of the data folder is full";
        QTest::newRow("read-only") << "read-only"
                                   << "The data folder is read-only";
    }
    void unwritableDataFolderNamesTheCause()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, words);
        QTemporaryDir root;
        MakeTree(root);
        WriteConfig(root, "[System]\nLanguage=English\n" + RememberedLogin());
        WriteAdministrator(root);
        const QString data = root.filePath("Organization");
        const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        std::unique_ptr<CUnwritableFolder> closed;
        const QString lock = data + "/lumora.lock";
        if (blocker == "folder")
            QVERIFY(QDir(data).mkdir("lumora.lock"));
        if (blocker == "named pipe")
            QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0);
        if (blocker == "dangling link")
            QVERIFY(QFile::link(data + "/gone", lock));
        if (blocker == "read-only") {
            closed = std::make_unique<CUnwritableFolder>(data);
            if (!closed->IsSet())
                QSKIP("the folder could not be made unwritable here");
        }
        QElapsedTimer took;
        took.start();
        const Run run = Start(root, blocker == "full" ? 0 : -1);
        closed.reset();
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(run.err.contains(words) && run.err.contains(data), qPrintable(run.err));
        QVERIFY2(run.err.contains("notice shown"), qPrintable(run.err));
        QVERIFY2(!run.err.contains("Another Lumora client") && !run.err.contains("window shown"), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(root.filePath("Test.dmp")));
        if (blocker == "folder")
            QVERIFY(QDir(data).rmdir("lumora.lock"));
        if (blocker == "named pipe" || blocker == "dangling link")
            QVERIFY(::unlink(QFile::encodeName(lock).constData()) == 0);
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // A data folder on a file system that refuses file locks: the start goes on (the lock file is
    // made only where none is), names both record databases as refused there rather than in use by
    // another program, and the close names the operation records that wait as kept for a move of
    // the folder, not for the next start, which meets the same refusal.
    void lockRefusingFileSystemNamedAtStartAndClose()
    {
        QTemporaryDir root;
        MakeTree(root);
        WriteConfig(root, "[System]\nLanguage=English\n" + RememberedLogin());
        WriteAdministrator(root);
        const QString data = root.filePath("Organization");
        for (const QString name : {"ProcessInfo.db", "StoryageInfo.db"}) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "made");
                db.setDatabaseName(data + "/" + name);
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec("CREATE TABLE earlier(x INTEGER)"));
                db.close();
            }
            QSqlDatabase::removeDatabase("made");
        }
        const Run run = Start(
            root, -1,
            {QStringLiteral("LD_PRELOAD=" NO_LOCK_FS), "LUMORA_REFUSE_LOCKS_UNDER=" + QDir(data).canonicalPath()});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("window shown: FatherTabWidget"), qPrintable(run.err));
        QVERIFY2(run.err.contains("refuses file locks, so these record databases")
                     && run.err.contains("StoryageInfo.db") && !run.err.contains("in use by another program"),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("operation records could not be written to the operation log")
                     && run.err.contains("moved to a local disk") && !run.err.contains("written at the next start"),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(root.filePath("Test.dmp")));
    }

    // Eight NUL bytes inside one line of Config.ini lose that line alone: the automatic login, the
    // storage folder and the security answer are in force after the start, and the notice says so.
    void configWithNulBytesKeepsItsEntries()
    {
        QTemporaryDir root;
        MakeTree(root);
        WriteAdministrator(root);
        const QByteArray whole = "[System]\nLanguage=English\n" + RememberedLogin()
            + "Answer1=blue\n[Basic]\nScale=1\nReplayTime=5\n[Storage]\nPicturePath=/srv/pictures\n";
        QByteArray damaged = whole;
        damaged.replace(whole.indexOf("ReplayTime=") + 3, 8, QByteArray(8, '\0'));
        WriteConfig(root, damaged);
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("window shown: FatherTabWidget"), qPrintable(run.err));
        QVERIFY2(run.err.contains("every other entry was kept") && run.err.contains("Config.ini.bad")
                     && !run.err.contains("kept unchanged"),
                 qPrintable(run.err));
        const QSettings ini(root.filePath("Organization/Config.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("Storage/PicturePath").toString(), QStringLiteral("/srv/pictures"));
        QCOMPARE(ini.value("Login/Answer1").toString(), QStringLiteral("blue"));
        QCOMPARE(ini.value("Basic/Scale").toString(), QStringLiteral("1"));
        // Left out, and written by the login's save as the program uses it without one.
        QCOMPARE(ini.value("Basic/ReplayTime").toString(), QStringLiteral("1"));
        QFile copy(root.filePath("Organization/Config.ini.bad"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
    }

    // What the start says of a Config.ini beside an administrator that NUL bytes, a cut or a loss
    // left short: the entries under a section line it cannot read are left out and named, never kept
    // under the section before; a cut last value is left out and named; a missing file is named.
    void configJudgedAtStart_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: no Config.ini
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("gone"); // an entry no longer in Config.ini after the start
        const QByteArray head = "[System]\nLanguage=English\n[Alarm]\nPopDialog=true\n";
        const QByteArray tail = "First=false\nQuestion1=Colour?\nAnswer1=blue\n[Storage]\nPicturePath=/srv/pictures\n";
        QTest::newRow("NUL bytes over [Login]")
            << head + QByteArray(7, '\0') + "\n" + tail
            << QStringList{"may have been a section line", "Answer1, under line 5"} << "Alarm/Answer1";
        QTest::newRow("cut inside its last value")
            << head + "[Login]\n" + tail + "[tervel]\nServerPort=58"
            << QStringList{"tervel/ServerPort, cut short; used instead: 0"} << "tervel/ServerPort";
        QTest::newRow("missing") << QByteArray() << QStringList{"Settings are missing from Config.ini", "missing"}
                                 << "Storage/PicturePath";
    }
    void configJudgedAtStart()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, said);
        QFETCH(QString, gone);
        QTemporaryDir root;
        MakeTree(root);
        WriteAdministrator(root);
        if (!config.isEmpty())
            WriteConfig(root, config);
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("window shown: CLogin"), qPrintable(run.err));
        for (const QString& words : said)
            QVERIFY2(run.err.contains(words), qPrintable(words + QLatin1Char('\n') + run.err));
        const QSettings ini(root.filePath("Organization/Config.ini"), QSettings::IniFormat);
        QVERIFY(!ini.contains(gone));
        if (!config.isEmpty()) {
            QCOMPARE(ini.value("Storage/PicturePath").toString(), QStringLiteral("/srv/pictures"));
            QCOMPARE(ini.value("Alarm/PopDialog").toString(), QStringLiteral("true"));
        }
    }

    // A Config.ini of fewer keys than the Config.ini.keep beside it: read-only, it stays byte for
    // byte with its mode and the kept file stays, and the notice names it; a symbolic link stays a
    // link, its target taking the kept file.
    void configBesideKeptFileAtStart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("symbolic link") << "symbolic link";
    }
    void configBesideKeptFileAtStart()
    {
        QFETCH(QString, how);
        QTemporaryDir root;
        MakeTree(root);
        WriteAdministrator(root);
        const QByteArray fewer = "[System]\nLanguage=English\n[Login]\nFirst=false\n";
        const QByteArray whole = fewer + "[Storage]\nPicturePath=/srv/pictures\n";
        const QString config = root.filePath("Organization/Config.ini");
        const QString target = root.filePath("settings.ini");
        WriteConfig(root, fewer);
        if (how == "symbolic link")
            QVERIFY(QFile::rename(config, target) && QFile::link(target, config));
        else
            QVERIFY(QFile::setPermissions(config, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QFile kept(config + ".keep");
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write(whole) == whole.size());
        kept.close();
        const QFile::Permissions mode = QFileInfo(config).permissions();
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("window shown: CLogin"), qPrintable(run.err));
        QFile now(config);
        QVERIFY(now.open(QIODevice::ReadOnly));
        if (how == "read-only") {
            QCOMPARE(now.readAll(), fewer);
            QCOMPARE(QFileInfo(config).permissions(), mode);
            QVERIFY(QFileInfo::exists(config + ".keep"));
            QVERIFY2(run.err.contains("read-only: it was left as it is") && run.err.contains("Config.ini"),
                     qPrintable(run.err));
        } else {
            QCOMPARE(now.readAll(), whole);
            QVERIFY(QFileInfo(config).isSymLink());
            QVERIFY(!QFileInfo::exists(config + ".keep"));
            QVERIFY2(run.err.contains("The whole file the save had kept was put back"), qPrintable(run.err));
        }
    }

    // A system shutdown, a desktop logout or Ctrl+C while the main window is up: the program
    // closes as the window manager's close does, without a question, ends with status 0, writes
    // the session, says so in the operation log, and the next start reads the session back. At the
    // login dialog the same signals end the program with status 0, nothing opened after it.
    void systemEndClosesAndSaves_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("window"); // shown when the signal comes
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM"
                                 << "FatherTabWidget";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP"
                                << "FatherTabWidget";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT"
                                << "FatherTabWidget";
        QTest::newRow("SIGTERM at the login dialog") << int(SIGTERM) << "SIGTERM"
                                                     << "CLogin";
        QTest::newRow("SIGHUP at the login dialog") << int(SIGHUP) << "SIGHUP"
                                                    << "CLogin";
    }
    void systemEndClosesAndSaves()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        QFETCH(QString, window);
        const bool atLogin = window == QLatin1String("CLogin");
        QTemporaryDir root;
        MakeTree(root);
        WriteAdministrator(root);
        WriteConfig(root,
                    "[System]\nLanguage=English\n"
                        + (atLogin ? QByteArray("[Login]\nFirst=false\n") : RememberedLogin())
                        + "[Basic]\nInit=2\nRecoverPreview=true\n");
        const QString lastPage = root.filePath("Organization/LastPage.xml");
        const QString preview = root.filePath("Organization/preview.xml");

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMORA_AUTOCLOSE", "report");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(root.path());
        p.start(root.filePath("bin/lumora"), {});
        QVERIFY(p.waitForStarted(10000));
        QByteArray err;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         p.waitForReadyRead(100);
                         err += p.readAllStandardError();
                         return err.contains("window shown: " + window.toLatin1()) || p.state() == QProcess::NotRunning;
                     },
                     60000),
                 err.constData());
        QVERIFY2(p.state() == QProcess::Running, err.constData());
        QVERIFY(!QFileInfo::exists(lastPage));
        QCOMPARE(::kill(pid_t(p.processId()), signalNumber), 0);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            QFAIL("the program did not end within 30 s of the signal");
        }
        err += p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit); // not killed by the signal
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(err.contains("the system ended the program (" + name.toLatin1() + ")"), err.constData());
        QVERIFY(!QFileInfo::exists(root.filePath("Test.dmp")));
        if (atLogin) {
            QVERIFY2(!err.contains("window shown: FatherTabWidget"), err.constData());
            return;
        }

        // The session files are whole documents.
        for (const auto& [path, rootName] :
             {std::pair{lastPage, QStringLiteral("LastPage")}, std::pair{preview, QStringLiteral("preview")}}) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QXmlStreamReader xml(&file);
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name().toString(), rootName);
            while (!xml.atEnd())
                xml.readNext();
            QVERIFY2(!xml.hasError(), qPrintable(path + ": " + xml.errorString()));
        }

        // The operation log says who ended the program.
        QStringList operations;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "operations");
            db.setDatabaseName(root.filePath("Organization/ProcessInfo.db"));
            QVERIFY(db.open());
            QSqlQuery tables("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'operater%'", db);
            QStringList names;
            while (tables.next())
                names << tables.value(0).toString();
            for (const QString& table : names) {
                QSqlQuery rows(QStringLiteral("SELECT description FROM \"%1\"").arg(table), db);
                while (rows.next())
                    operations << rows.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("operations");
        QVERIFY2(operations.contains("[admin] The system ended the program (" + name + ")."),
                 qPrintable(operations.join('|')));

        // The next start takes the session as it is: nothing put aside, no notice.
        const Run next = Start(root);
        QCOMPARE(next.status, QProcess::NormalExit);
        QCOMPARE(next.exitCode, 0);
        QVERIFY2(next.err.contains("window shown: FatherTabWidget") && !next.err.contains("notice shown"),
                 qPrintable(next.err));
        QVERIFY(QFileInfo::exists(lastPage));
    }
};

QTEST_GUILESS_MAIN(TestLumoraStart)
#include "test_lumorastart.moc"
