// Starts the real program on a fresh temporary installation tree, offscreen, with the
// stand-in entry dialogs set to reject themselves once shown.
#include <QtTest>
#include <QLockFile>
#include <QProcess>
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
        QVERIFY(QFile::copy(qEnvironmentVariable("LUMORA_DIST") + "/Language/English.ini", root.filePath("Language/English.ini")));
    }

    static void WriteConfig(const QTemporaryDir& root, const QByteArray& text)
    {
        QDir(root.path()).mkpath("Organization");
        QFile f(root.filePath("Organization/Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    static Run Start(const QTemporaryDir& root)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMORA_PLACEHOLDER_AUTOREJECT", "1");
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
    void freshTreeShowsLoginAndEndsCleanly()
    {
        QTemporaryDir root;
        MakeTree(root);
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("placeholder dialog shown: CLogin"), qPrintable(run.err));
        QVERIFY(!run.err.contains("CInitialization"));
        // The logic layer runs from the start, with its device login module.
        QVERIFY2(run.err.contains("logic layer started with the device login module"), qPrintable(run.err));
        // The data folder was created private to the user; nothing crashed.
        const QFileInfo data(root.filePath("Organization"));
        QVERIFY(data.isDir());
        QCOMPARE(data.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                       | QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(!QFileInfo::exists(root.filePath("Test.dmp")));
    }

    void entryDialogByFirstRunFlag_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("true: wizard") << QByteArray("[Login]\nFirst=true\n") << "CInitialization";
        QTest::newRow("True: login") << QByteArray("[Login]\nFirst=True\n") << "CLogin";
        QTest::newRow("1: login") << QByteArray("[Login]\nFirst=1\n") << "CLogin";
        QTest::newRow("auto login without a login: login shown")
            << QByteArray("[Login]\nFirst=false\nAutoLogin=true\n[style]\nstyle=1\n") << "CLogin";
    }

    void entryDialogByFirstRunFlag()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, dialog);
        QTemporaryDir root;
        MakeTree(root);
        WriteConfig(root, config);
        const Run run = Start(root);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("placeholder dialog shown: " + dialog), qPrintable(run.err));
        QCOMPARE(run.err.count("placeholder dialog shown"), 1); // a rejected wizard ends the program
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
        QVERIFY(!run.err.contains("placeholder dialog shown"));
        held.unlock();
        // Once the first client is gone the next one starts normally.
        const Run next = Start(root);
        QCOMPARE(next.exitCode, 0);
        QVERIFY(next.err.contains("placeholder dialog shown: CLogin"));
    }
};

QTEST_GUILESS_MAIN(TestLumoraStart)
#include "test_lumorastart.moc"
