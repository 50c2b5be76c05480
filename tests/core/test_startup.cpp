/*
 * Checks the choices made around program start: the window title, the style sheet with its
 * resource folder filled in, which step follows which, and the arguments handed to a restarted
 * instance. Each is a plain function fed with values, so no window opens here. Only the title test
 * runs from a table: Qt Test calls windowTitle() once for each row of windowTitle_data().
 */
#include <QtTest>
#include <QTemporaryDir>

#include "core/startup.h"

Q_DECLARE_METATYPE(EntryStep)

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void windowTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("exe") << "D:/x/client.exe"
                             << "client";
        QTest::newRow("last extension only") << "D:/x/client.2014.exe"
                                             << "client.2014";
        QTest::newRow("linux") << "/opt/lumora/bin/lumora"
                               << "lumora";
        // The extension is looked for in the file name alone; cutting the whole path at its last
        // dot would leave "/home/a".
        QTest::newRow("dot in folder") << "/home/a.b/bin/lumora"
                                       << "lumora";
    }

    void windowTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(WindowTitleFromPath(path), title);
    }

    void styleSheetSubstitution()
    {
        // The three characters .*?, taken literally, stand for the folder at both places, and the
        // slash after them stays, so the folder is passed without one at its end.
        QCOMPARE(SubstituteResourceFolder("QLabel { image: url(.*?/images/a.png); } X { b: url(.*?/b.png) }",
                                          "D:/app/ResourcesWhite"),
                 QString("QLabel { image: url(D:/app/ResourcesWhite/images/a.png); } X { b: "
                         "url(D:/app/ResourcesWhite/b.png) }"));
        QCOMPARE(SubstituteResourceFolder(".*.?", "R"), QString(".*.?")); // only the exact three characters

        QTemporaryDir dir;
        QFile f(dir.filePath("mystylesheet.qss"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The two bytes are one UTF-8 letter, so the comparison fails if the file is read as
        // Latin-1.
        f.write("QWidget { background: url(.*?/bg.png); } /* \xc3\xa9 */");
        f.close();
        QCOMPARE(LoadStyleSheet(dir.path(), "/res"),
                 QString::fromUtf8("QWidget { background: url(/res/bg.png); } /* \xc3\xa9 */"));
        QCOMPARE(LoadStyleSheet(dir.path() + "/missing", "/res"), QString());
    }

    void firstEntryStep()
    {
        QCOMPARE(FirstEntryStep(false), EntryStep::Wizard);
        QCOMPARE(FirstEntryStep(true), EntryStep::Login);
    }

    void afterWizardAndLogin()
    {
        QCOMPARE(StepAfterWizard(0, false, true), EntryStep::Quit);
        QCOMPARE(StepAfterWizard(2, false, false), EntryStep::Quit);
        // A running instance outweighs the wizard's result 1 and the wanted login.
        QCOMPARE(StepAfterWizard(1, true, true), EntryStep::Quit); // a new instance runs already
        QCOMPARE(StepAfterWizard(1, false, true), EntryStep::Login);
        QCOMPARE(StepAfterWizard(1, false, false), EntryStep::MainWindow);
        QCOMPARE(StepAfterLogin(1), EntryStep::MainWindow);
        QCOMPARE(StepAfterLogin(0), EntryStep::Quit);
    }

    // A switch that could not turn the automatic login off passes the ask to the next instance,
    // once: a later plain restart drops it again.
    void restartAsksLoginOnce()
    {
        const QStringList plain{"-style", "fusion"};
        QVERIFY(!LoginAsked(plain));
        const QStringList asked = RestartArguments(plain, true);
        QVERIFY(LoginAsked(asked));
        // The list already holds the argument here, so it must not be added a second time.
        QCOMPARE(RestartArguments(asked, true).count(kAskLoginArgument), 1);
        const QStringList again = RestartArguments(asked, false);
        QVERIFY(!LoginAsked(again));
        QCOMPARE(again, plain);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
