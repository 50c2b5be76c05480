// The cloud-account panels and dialogs offscreen: what they send, what they show for each result,
// what a login leaves in Config.ini, and the waits that give up on a fake clock.
#include "widgetfixture.h"

#include "core/blowfish.h"
#include "pages/cloud/cloudsignals.h"
#include "pages/cloud/forget.h"
#include "pages/cloud/logincir.h"
#include "pages/cloud/loginnuvola.h"
#include "pages/cloud/registered.h"
#include "widgets/waitingdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <functional>

namespace {
// Expected texts go through the same lookup by key as the program's own strings, so a comparison
// doesn't depend on which language is loaded. The key is read as UTF-8.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}
// Taking the array by reference fixes its size at 256, so a plain pointer or a block of another
// length doesn't compile.
QString Block(const char (&block)[256])
{
    return QString::fromUtf8(Inner_Msg_t::BlockText(block));
}
} // namespace

// Drives the login panels and the register and recovery dialogs through an environment made of
// this object's members: what they post and tell is recorded, modal runs are played by a callback,
// and time stands still until a test moves it. A test clicks, checks the recorded request, then
// emits a signal in place of the real answer. QTest runs init() before each test function and each
// data row, so tests share the fixture but not its recordings.
class TestCloudPanels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Handed to the panels and dialogs made through Env(), so one emit reaches those alive at that
    // moment. Tests rely on this when a dialog and its panel are both open.
    CCloudSignals m_signals;
    // Holds copies of the messages, because the post callback gets only a pointer and the tests
    // look at the contents long after that call has returned.
    QVector<Inner_Msg_t> m_posted;
    QStringList m_told;
    // The fake clock in milliseconds. init() doesn't reset it, so it keeps growing over the whole
    // run; tests must add to it and not assume a starting value.
    qint64 m_now = 5000000;
    // What a test does while a dialog runs modally.
    std::function<void(QDialog*)> m_duringRun;
    int m_runs = 0;

    QString ConfigPath() const { return m_dir.filePath(QStringLiteral("Config.ini")); }

    // Builds a new environment on each call, but its callbacks capture this and so share the same
    // recordings and clock. Panels made with it must be gone before the test object is.
    CCloudEnv Env()
    {
        CCloudEnv env;
        env.signalSource = &m_signals;
        env.post = [this](Inner_Msg_t* m) {
            m_posted.append(*m);
            return 0;
        };
        env.tell = [this](const QString& text) { m_told << text; };
        // Stands in for a modal run without starting an event loop: the callback acts as the user,
        // and the call returns as soon as it is done. If the callback doesn't close the dialog,
        // result() is still 0, which equals QDialog::Rejected.
        env.run = [this](QDialog* d) {
            ++m_runs;
            if (m_duringRun)
                m_duringRun(d);
            return d->result();
        };
        // Reads m_now at the time of the call, so a panel that is already waiting sees the clock
        // jump when a test changes it.
        env.clockMs = [this] { return m_now; };
        env.configPath = ConfigPath();
        // The polling timers run on real time, only the clock they look at is fake. A short
        // interval lets a 30 s or 60 s limit be tested in a few real milliseconds.
        env.pollMs = 10;
        return env;
    }

    // A few looks at the clock go by (the wait's timer fires three times).
    static bool PollsPass(QObject* owner, const char* timerName)
    {
        // Looks the timer up by its object name, so renaming waitTimer or codeTimer in the panels
        // breaks the tests that call this.
        auto* timer = owner->findChild<QTimer*>(QString::fromLatin1(timerName));
        // Without this check a "still waiting" test could go on although nothing was looking at
        // the clock any more.
        if (!timer || !timer->isActive())
            return false;
        // wait() runs the event loop until the next timeout signal. Should the timer be stopped on
        // the way, no further signal comes and the helper returns false after 10 s.
        QSignalSpy polls(timer, &QTimer::timeout);
        for (int i = 0; i < 3; ++i)
            if (!polls.wait(10000))
                return false;
        return true;
    }

    // Clears first because a panel may come up with remembered text, which the typed keys would
    // otherwise be added to. Real key events are used instead of setText(), so the field treats
    // the text as user input. An empty text just leaves the field empty.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

private slots:
    // Runs once before the other tests. If the temporary directory can't be made, the failure here
    // keeps QTest from running tests that would have no place for Config.ini.
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QVERIFY(m_dir.isValid());
    }

    // Removing Config.ini makes a panel start with nothing remembered, whatever the previous test
    // or data row stored.
    void init()
    {
        QFile::remove(ConfigPath());
        m_posted.clear();
        m_told.clear();
        // Callbacks set by the registration and recovery tests capture locals by reference. Those
        // locals are gone when the test returns, so the callback must not be left for a later run.
        m_duringRun = nullptr;
        m_runs = 0;
    }

    // The "nothing" row fixes the order of the checks: with both fields empty, only the account
    // message is shown.
    void emptyFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("no account") << ""
                                    << "pw"
                                    << "Account cannot be empty, please enter";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "Account cannot be empty, please enter";
        QTest::newRow("no password") << "me@example.com"
                                     << ""
                                     << "Password cannot be empty, please enter";
    }
    void emptyFieldsSendNothing()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // Runs the same row against both panels, 0 for nuvola and 1 for CirrusCloud. init() runs
        // per row and not per pass, so m_told is cleared by hand here, while m_posted collects
        // over both.
        for (int kind = 0; kind < 2; ++kind) {
            m_told.clear();
            // The cast gives both branches of the conditional one common type. The panel is
            // destroyed at the end of the pass, before the next one is made.
            std::unique_ptr<CCloudLoginPanel> panel(
                kind == 0 ? static_cast<CCloudLoginPanel*>(new CLoginnuvola(nullptr, Env()))
                          : new CLoginCir(nullptr, Env()));
            Type(panel->lineUserName, account);
            Type(panel->linePassword, password);
            QTest::mouseClick(panel->butLogin, Qt::LeftButton);
            // Comparing the whole list also proves that exactly one message was shown.
            QCOMPARE(m_told, QStringList{Tr(message.toUtf8().constData())});
            QVERIFY(panel->widget->isEnabled());
            QVERIFY(!panel->IsWaiting());
        }
        QVERIFY(m_posted.isEmpty());
        // A login refused for an empty field must not store anything either, so the settings file
        // isn't even created.
        QVERIFY(!QFile::exists(ConfigPath()));
    }

    // A login sends the request, waits disabled with a spinning indicator, and each result ends
    // the wait as the table says.
    void nuvolaLoginAndItsResult_data()
    {
        // An empty "shown" means that no message is expected. The texts for platform errors are
        // compared as they stand, without Tr(), and a code without a text of its own appears as a
        // number: 4242 gives "Unknown error(4242)".
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("shown");
        QTest::newRow("logged in") << 0 << true << "";
        QTest::newRow("wrong password") << 1004 << false << "The username and password do not match, please try again";
        QTest::newRow("no such user") << 1002 << false << "User not exist";
        QTest::newRow("unknown code") << 4242 << false << "Unknown error(4242)";
    }
    void nuvolaLoginAndItsResult()
    {
        QFETCH(int, error);
        QFETCH(bool, success);
        QFETCH(QString, shown);
        CLoginnuvola panel(nullptr, Env());
        QSignalSpy logged(&panel, &CLoginnuvola::sig_LoginSuccess);
        // The blanks around the account and inside the password are deliberate: the request must
        // carry both exactly as typed, with no trimming.
        Type(panel.lineUserName, QStringLiteral(" me@example.com "));
        Type(panel.linePassword, QStringLiteral("pa ss"));
        QTest::mouseClick(panel.butLogin, Qt::LeftButton);
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted[0].code, InnerMsgCode::kCloudLogin);
        QCOMPARE(m_posted[0].kind, int(MSG_KIND_NOTIFY));
        QCOMPARE(Block(m_posted[0].block1), QStringLiteral(" me@example.com "));
        QCOMPARE(Block(m_posted[0].block2), QStringLiteral("pa ss"));
        QVERIFY(!panel.widget->isEnabled());
        QVERIFY(panel.m_pWaiting->IsSpinning());
        // The panel is never shown in this test, so isVisible() would be false in any case.
        // isVisibleTo() asks whether the indicator would be visible if the panel were.
        QVERIFY(panel.m_pWaiting->isVisibleTo(&panel));
        QVERIFY(panel.IsWaiting());

        // Results of other requests leave the login waiting.
        emit m_signals.sig_NuvoResult(26, 5001);
        QVERIFY(panel.IsWaiting());
        // An error of another request is still reported during the login, but it neither ends the
        // wait nor enables the fields.
        QCOMPARE(m_told, QStringList{QStringLiteral("Device ID not exist")});
        m_told.clear();

        // Type 19 is the login's own result. The checks follow directly, with no event loop in
        // between, so the panel has to handle the signal within the emit.
        emit m_signals.sig_NuvoResult(19, error);
        QVERIFY(!panel.IsWaiting());
        QVERIFY(panel.widget->isEnabled());
        QVERIFY(!panel.m_pWaiting->IsSpinning());
        QVERIFY(!panel.m_pWaiting->ShowWhenStopped());
        QVERIFY(!panel.m_pWaiting->isVisibleTo(&panel));
        QCOMPARE(logged.count(), success ? 1 : 0);
        QCOMPARE(m_told, shown.isEmpty() ? QStringList() : QStringList{shown});
        // The fields are kept for a retry.
        QCOMPARE(panel.lineUserName->text(), QStringLiteral(" me@example.com "));
    }

    // Without any answer the panel gives up after 30 s on its clock, never before.
    void loginTimesOutOnTheClock()
    {
        // Both panels must keep the same limit, though their answers come through different
        // signals.
        for (int kind = 0; kind < 2; ++kind) {
            m_told.clear();
            std::unique_ptr<CCloudLoginPanel> panel(
                kind == 0 ? static_cast<CCloudLoginPanel*>(new CLoginnuvola(nullptr, Env()))
                          : new CLoginCir(nullptr, Env()));
            QSignalSpy logged(panel.get(), &CCloudLoginPanel::sig_LoginSuccess);
            Type(panel->lineUserName, QStringLiteral("me"));
            Type(panel->linePassword, QStringLiteral("pw"));
            QTest::mouseClick(panel->butLogin, Qt::LeftButton);
            QVERIFY(panel->IsWaiting());
            m_now += 29999;
            // Proves that the panel really looked at the clock at 29999 ms and went on waiting;
            // without these polls the next checks would pass simply because no time check had
            // happened.
            QVERIFY(PollsPass(panel.get(), "waitTimer"));
            QVERIFY(panel->IsWaiting());
            QVERIFY(!panel->widget->isEnabled());
            QVERIFY(m_told.isEmpty());
            // Brings the wait to exactly 30000 ms, so the limit counts as reached at 30 s and not
            // only after it. The next poll must then end the wait.
            m_now += 1;
            QTRY_VERIFY_WITH_TIMEOUT(!panel->IsWaiting(), 10000);
            QVERIFY(panel->widget->isEnabled());
            QVERIFY(!panel->m_pWaiting->IsSpinning());
            QCOMPARE(m_told, QStringList{Tr("Network error")});
            QCOMPARE(logged.count(), 0);
            // A retry waits again and a late answer still counts.
            QTest::mouseClick(panel->butLogin, Qt::LeftButton);
            QVERIFY(panel->IsWaiting());
            if (kind == 0)
                emit m_signals.sig_NuvoResult(19, 0);
            else
                emit m_signals.sig_CirLoginResult(1, 0);
            QVERIFY(!panel->IsWaiting());
            QCOMPARE(logged.count(), 1);
            // A timer left running after the answer could report a network error for a login that
            // had already succeeded.
            QVERIFY(!panel->findChild<QTimer*>(QStringLiteral("waitTimer"))->isActive());
            // Still only the "Network error" of the first try: the successful retry adds no text.
            QCOMPARE(m_told.size(), 1);
        }
    }

    // "codes" and "updates" are the expected counts of sig_code and sig_updataTable. Successful
    // code requests (20, 22) raise the first, and successful adding and removing (24, 25) the
    // second. Types 21 and 23 only show a text, while 26 and 27 succeed silently. In the rows with
    // an error a text is shown and neither signal is sent, as with 25 and 5007.
    void nuvolaResultsWithoutALogin_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("codes");
        QTest::addColumn<int>("updates");
        QTest::newRow("code sent") << 20 << 0 << "" << 1 << 0;
        QTest::newRow("recovery code sent") << 22 << 0 << "" << 1 << 0;
        QTest::newRow("registered") << 21 << 0 << "Device.User Registered success" << 0 << 0;
        QTest::newRow("password reset") << 23 << 0 << "Device.Retrieve password success" << 0 << 0;
        QTest::newRow("bad code") << 21 << 2250 << "Incorrect verification code" << 0 << 0;
        QTest::newRow("added") << 24 << 0 << "" << 0 << 1;
        QTest::newRow("removed") << 25 << 0 << "" << 0 << 1;
        QTest::newRow("not owner") << 25 << 5007 << "Failed as you are not device owner" << 0 << 0;
        QTest::newRow("edited") << 26 << 0 << "" << 0 << 0;
        QTest::newRow("shared") << 27 << 0 << "" << 0 << 0;
        QTest::newRow("already registered") << 20 << 2152 << "Already registered" << 0 << 0;
    }
    void nuvolaResultsWithoutALogin()
    {
        QFETCH(int, type);
        QFETCH(int, error);
        QFETCH(QString, shown);
        QFETCH(int, codes);
        QFETCH(int, updates);
        CLoginnuvola panel(nullptr, Env());
        QSignalSpy code(&panel, &CLoginnuvola::sig_code);
        QSignalSpy update(&panel, &CLoginnuvola::sig_updataTable);
        QSignalSpy logged(&panel, &CLoginnuvola::sig_LoginSuccess);
        emit m_signals.sig_NuvoResult(type, error);
        QCOMPARE(m_told, shown.isEmpty() ? QStringList() : QStringList{Tr(shown.toUtf8().constData())});
        QCOMPARE(code.count(), codes);
        QCOMPARE(update.count(), updates);
        // None of these types may pass for a login, even with error 0.
        QCOMPARE(logged.count(), 0);
        QVERIFY(panel.widget->isEnabled());
    }

    void cirrusResults_data()
    {
        // The logged-in flag decides first, so 1 with error 1004 is still a success without a
        // message. With the flag at 0, a nonzero error, negative ones included, means refused, and
        // error 0 means that no answer came.
        QTest::addColumn<int>("loggedIn");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("logged in") << 1 << 0 << "";
        QTest::newRow("logged in, error set") << 1 << 1004 << "";
        QTest::newRow("refused") << 0 << 1004 << "Login.Login failed-invalid user name or password!";
        QTest::newRow("refused, negative") << 0 << -3 << "Login.Login failed-invalid user name or password!";
        QTest::newRow("no answer") << 0 << 0 << "Network error";
    }
    void cirrusResults()
    {
        QFETCH(int, loggedIn);
        QFETCH(int, error);
        QFETCH(QString, shown);
        CLoginCir panel(nullptr, Env());
        // The CirrusCloud panel offers no registration, so the button must be absent and not just
        // hidden.
        QVERIFY(!panel.findChild<QPushButton*>(QStringLiteral("butInitialization")));
        QSignalSpy logged(&panel, &CLoginCir::sig_LoginSuccess);
        Type(panel.lineUserName, QStringLiteral("cir@example.com"));
        Type(panel.linePassword, QStringLiteral("pw"));
        QTest::mouseClick(panel.butLogin, Qt::LeftButton);
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted[0].code, InnerMsgCode::kCirrusLogin);
        QCOMPARE(Block(m_posted[0].block1), QStringLiteral("cir@example.com"));
        QCOMPARE(Block(m_posted[0].block2), QStringLiteral("pw"));
        // The nuvola results are not the CirrusCloud panel's.
        emit m_signals.sig_NuvoResult(19, 0);
        QVERIFY(panel.IsWaiting());
        emit m_signals.sig_CirLoginResult(loggedIn, error);
        QVERIFY(!panel.IsWaiting());
        QCOMPARE(logged.count(), loggedIn ? 1 : 0);
        QCOMPARE(m_told, shown.isEmpty() ? QStringList() : QStringList{Tr(shown.toUtf8().constData())});
    }

    // Config.ini after logins with the boxes ticked and not, and what the next panel shows.
    void rememberOnAndOff_data()
    {
        QTest::addColumn<bool>("cirrus");
        QTest::newRow("nuvola") << false;
        QTest::newRow("CirrusCloud") << true;
    }
    void rememberOnAndOff()
    {
        QFETCH(bool, cirrus);
        const QString group = cirrus ? QStringLiteral("CirP2P") : QStringLiteral("NuvoP2P");
        const QString otherGroup = cirrus ? QStringLiteral("NuvoP2P") : QStringLiteral("CirP2P");
        // Makes a new panel that reads Config.ini as the previous one left it. Each use sits in
        // its own block, so the old panel is destroyed before the file is examined or the next
        // panel is made.
        auto make = [&] {
            return std::unique_ptr<CCloudLoginPanel>(cirrus
                                                         ? static_cast<CCloudLoginPanel*>(new CLoginCir(nullptr, Env()))
                                                         : new CLoginnuvola(nullptr, Env()));
        };
        const QString secret = QStringLiteral("Very-Secret-42");
        {
            auto panel = make();
            QVERIFY(panel->lineUserName->text().isEmpty());
            QVERIFY(!panel->checkRemember->isChecked() && !panel->checkAutoLogin->isChecked());
            Type(panel->lineUserName, QStringLiteral("me@example.com"));
            Type(panel->linePassword, secret);
            panel->checkRemember->setChecked(true);
            panel->checkAutoLogin->setChecked(true);
            // No result is emitted in this test: the settings are stored without waiting for the
            // login to succeed.
            QTest::mouseClick(panel->butLogin, Qt::LeftButton);
        }
        QFile file(ConfigPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads the raw bytes and not the parsed settings, so the password would be found wherever
        // in the file it stood as plain text.
        const QByteArray ticked = file.readAll();
        file.close();
        QVERIFY2(!ticked.contains(secret.toUtf8()), ticked.constData());
        // The two panels keep their accounts in separate groups; a login in one must not create
        // the other's group.
        QVERIFY(!ticked.contains(otherGroup.toUtf8()));
        {
            const QSettings ini(ConfigPath(), QSettings::IniFormat);
            QString clear;
            // The account name takes part in the decryption, so the stored value has to be read
            // with the same user name it was saved under.
            QVERIFY(DecryptPasswordFromHex(ini.value(group + QStringLiteral("/StrRememberPass")).toString(), clear,
                                           QStringLiteral("me@example.com")));
            QCOMPARE(clear, secret);
        }
        {
            auto panel = make();
            QVERIFY(panel->checkRemember->isChecked() && panel->checkAutoLogin->isChecked());
            QCOMPARE(panel->lineUserName->text(), QStringLiteral("me@example.com"));
            QCOMPARE(panel->linePassword->text(), secret);
            // Unticked: the password leaves the file.
            panel->checkAutoLogin->setChecked(false);
            // Both fields were filled from the file, so this login passes the checks for empty
            // fields without typing anything.
            QTest::mouseClick(panel->butLogin, Qt::LeftButton);
        }
        {
            const QSettings ini(ConfigPath(), QSettings::IniFormat);
            // User name and password are remembered independently: unticking the password sets its
            // flag to 0 and removes the stored value, while the user flag stays 1.
            QCOMPARE(ini.value(group + QStringLiteral("/IsRememberPass")).toInt(), 0);
            QVERIFY(!ini.contains(group + QStringLiteral("/StrRememberPass")));
            QCOMPARE(ini.value(group + QStringLiteral("/IsRememberUser")).toInt(), 1);
        }
        {
            auto panel = make();
            QCOMPARE(panel->lineUserName->text(), QStringLiteral("me@example.com"));
            QVERIFY(panel->linePassword->text().isEmpty());
            QVERIFY(!panel->checkAutoLogin->isChecked());
            panel->checkRemember->setChecked(false);
            // The password is no longer remembered, and an empty one would stop the login before
            // the settings are stored, so something has to be typed.
            Type(panel->linePassword, QStringLiteral("x"));
            QTest::mouseClick(panel->butLogin, Qt::LeftButton);
        }
        {
            auto panel = make();
            QVERIFY(panel->lineUserName->text().isEmpty());
            QVERIFY(!panel->checkRemember->isChecked());
        }
        // One request for each of the three logins. Making a panel with remembered data, even with
        // the password box ticked, sends nothing by itself.
        QCOMPARE(m_posted.size(), 3);
    }

    void panelLooks()
    {
        CLoginnuvola panel(nullptr, Env());
        QCOMPARE(panel.objectName(), QStringLiteral("CLoginnuvola"));
        QCOMPARE(panel.widget->minimumSize(), QSize(511, 331));
        // The indicator lies inside the same widget that is disabled during a wait, so its
        // position is relative to that widget and not to the panel.
        QCOMPARE(panel.m_pWaiting->parentWidget(), panel.widget);
        QCOMPARE(panel.m_pWaiting->geometry(), QRect(200, 130, 80, 80));
        QCOMPARE(panel.butLogin->text(), Tr("Login.Login"));
        QCOMPARE(panel.butInitialization->text(), Tr("Device.Registered"));
        QCOMPARE(panel.butForget->text(), Tr("Device.Forget"));
        QCOMPARE(panel.checkRemember->text(), Tr("Device.Remember Username"));
        QCOMPARE(panel.checkAutoLogin->text(), Tr("Device.Remember Password"));
        QCOMPARE(panel.linePassword->echoMode(), QLineEdit::Password);
        // The margin equals the width of the user name icon checked below, 41 pixels, so changing
        // the icon's size means changing the margin too.
        QCOMPARE(panel.lineUserName->textMargins().left(), 41);
        QVERIFY(!panel.labUserName->pixmap().isNull());
        QCOMPARE(panel.labUserName->pixmap().width(), 41);
        // init() removed Config.ini, so this is the name used when no device user is stored.
        QVERIFY(panel.labDeviceLogin->text().endsWith(QStringLiteral(" admin")));
        // The temporary QSettings is destroyed at the end of the statement, which writes the value
        // out before the next panel is made.
        QSettings(ConfigPath(), QSettings::IniFormat)
            .setValue(QStringLiteral("Cloud/DeviceUserName"), QStringLiteral("viewer"));
        CLoginCir cir(nullptr, Env());
        QCOMPARE(cir.objectName(), QStringLiteral("CLoginCir"));
        QVERIFY(cir.labDeviceLogin->text().endsWith(QStringLiteral(" viewer")));
    }

    // Registration through the nuvola panel's button: the code request, its answer bringing the
    // button back (sent or failed), and OK sending everything and closing at once.
    void registration()
    {
        CLoginnuvola panel(nullptr, Env());
        // Becomes null by itself when the dialog is destroyed, which lets the test check its
        // lifetime without touching a dead object.
        QPointer<QDialog> seen;
        // Runs inside the click on butInitialization below, while the dialog exists. A failing
        // QVERIFY or QCOMPARE in here leaves only the callback; the test is marked as failed, but
        // the code after the click still runs.
        m_duringRun = [&](QDialog* d) {
            seen = d;
            auto* dialog = qobject_cast<CRegistered*>(d);
            QVERIFY(dialog);
            QVERIFY(dialog->btnGetcode->isEnabled());
            QCOMPARE(dialog->btnOK->text(), Tr("Device.Regisered"));
            QCOMPARE(dialog->Title(), Tr("Device.User Registered"));
            QTest::mouseClick(dialog->btnGetcode, Qt::LeftButton);
            QCOMPARE(m_told, QStringList{Tr("phone/email can not be empty")});
            QVERIFY(m_posted.isEmpty());
            Type(dialog->linePhone, QStringLiteral("new@example.com"));
            QTest::mouseClick(dialog->btnGetcode, Qt::LeftButton);
            QCOMPARE(m_posted.size(), 1);
            QCOMPARE(m_posted[0].code, InnerMsgCode::kCloudRegister);
            QCOMPARE(Block(m_posted[0].block1), QStringLiteral("new@example.com"));
            // A code request carries only the address; the password and the code follow with OK.
            QCOMPARE(Block(m_posted[0].block2), QString());
            // The button stays disabled until an answer comes, so one request can't be sent twice
            // by repeated clicks.
            QVERIFY(!dialog->btnGetcode->isEnabled());
            // A failed request gives the button back, with the platform's text.
            emit m_signals.sig_NuvoResult(20, 2101);
            QVERIFY(dialog->btnGetcode->isEnabled());
            QCOMPARE(m_told.last(), QStringLiteral("Incorrect email format"));
            QTest::mouseClick(dialog->btnGetcode, Qt::LeftButton);
            QVERIFY(!dialog->btnGetcode->isEnabled());
            emit m_signals.sig_NuvoResult(20, 0);
            QVERIFY(dialog->btnGetcode->isEnabled());
            m_told.clear();
            // The checks of OK, in order; each keeps the dialog open with its fields.
            Type(dialog->lineCode, QStringLiteral("123456"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            QCOMPARE(m_told, QStringList{Tr("password can not be empty")});
            Type(dialog->linePassword, QStringLiteral("secret1"));
            Type(dialog->lineConfirm, QStringLiteral("secret2"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            QCOMPARE(m_told.last(), Tr("Device.The two passwords do not match."));
            // Still the two code requests: the click without an address and both refused OK clicks
            // sent nothing.
            QCOMPARE(m_posted.size(), 2);
            QCOMPARE(dialog->result(), 0);
            Type(dialog->lineConfirm, QStringLiteral("secret1"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            // OK accepts the dialog as soon as the request is sent, before any result has arrived.
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
        };
        QTest::mouseClick(panel.butInitialization, Qt::LeftButton);
        QCOMPARE(m_runs, 1);
        QVERIFY(seen.isNull()); // destroyed once the run ended
        // Two code requests and the final registration.
        QCOMPARE(m_posted.size(), 3);
        const Inner_Msg_t& ok = m_posted.last();
        QCOMPARE(ok.code, InnerMsgCode::kCloudRegisterCheck);
        QCOMPARE(Block(ok.block1), QStringLiteral("new@example.com"));
        QCOMPARE(Block(ok.block2), QStringLiteral("secret1"));
        QCOMPARE(Block(ok.block3), QStringLiteral("123456"));
        // The answer arrives after the dialog is gone: the panel shows it.
        m_told.clear();
        emit m_signals.sig_NuvoResult(21, 0);
        emit m_signals.sig_NuvoResult(20, 0);
        // Type 20 with error 0 shows no text, so only the answer to the registration is in the
        // list.
        QCOMPARE(m_told, QStringList{Tr("Device.User Registered success")});
    }

    void recovery()
    {
        CLoginnuvola panel(nullptr, Env());
        m_duringRun = [&](QDialog* d) {
            auto* dialog = qobject_cast<CForget*>(d);
            QVERIFY(dialog);
            QVERIFY(dialog->lineConfirm);
            QCOMPARE(dialog->labPassword->text(), Tr("Device.new password:"));
            // A phone number is taken here, where the registration test uses a mail address; the
            // same field serves for both.
            Type(dialog->linePhone, QStringLiteral("+4912345678"));
            QTest::mouseClick(dialog->btnGetcode, Qt::LeftButton);
            QCOMPARE(m_posted.last().code, InnerMsgCode::kCloudForgetPassword);
            // Recovery codes are answered with type 22, not with 20 as in the registration.
            emit m_signals.sig_NuvoResult(22, 0);
            QVERIFY(dialog->btnGetcode->isEnabled());
            // The blanks in the code and in the password must reach the request unchanged, as the
            // checks on block2 and block3 show.
            Type(dialog->lineCode, QStringLiteral(" 1 "));
            Type(dialog->linePassword, QStringLiteral("new pw"));
            Type(dialog->lineConfirm, QStringLiteral("new pq"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            QCOMPARE(m_told, QStringList{Tr("Device.The two passwords do not match.")});
            // A mismatch leaves the dialog open, so the user only has to correct the confirmation.
            QCOMPARE(dialog->result(), 0);
            m_told.clear();
            Type(dialog->lineConfirm, QStringLiteral("new pw"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        };
        QTest::mouseClick(panel.butForget, Qt::LeftButton);
        QCOMPARE(m_runs, 1);
        // The code request and the accepted OK; the OK refused for the mismatch posted nothing.
        QCOMPARE(m_posted.size(), 2);
        QCOMPARE(m_posted[1].code, InnerMsgCode::kCloudForgetPasswordCheck);
        QCOMPARE(Block(m_posted[1].block1), QStringLiteral("+4912345678"));
        QCOMPARE(Block(m_posted[1].block2), QStringLiteral("new pw"));
        QCOMPARE(Block(m_posted[1].block3), QStringLiteral(" 1 "));
        QVERIFY(m_told.isEmpty());
    }

    // A code request nobody answers gives its button back after a minute on the clock.
    void codeButtonCooldown()
    {
        // Made directly and not through a panel, so the dialog must run its cooldown on its own.
        CRegistered dialog(nullptr, Env());
        Type(dialog.linePhone, QStringLiteral("a@b.example"));
        QTest::mouseClick(dialog.btnGetcode, Qt::LeftButton);
        QVERIFY(!dialog.btnGetcode->isEnabled());
        m_now += 59999;
        // The dialog has looked at the clock at 59999 ms and must still hold the button back. One
        // more millisecond makes 60000, which already counts as the full minute.
        QVERIFY(PollsPass(&dialog, "codeTimer"));
        QVERIFY(!dialog.btnGetcode->isEnabled());
        m_now += 1;
        QTRY_VERIFY_WITH_TIMEOUT(dialog.btnGetcode->isEnabled(), 10000);
        // Giving the button back doesn't repeat the request; asking again is left to the user.
        QCOMPARE(m_posted.size(), 1);
    }

    void cancelClosesWithoutSending()
    {
        CForget dialog(nullptr, Env());
        // Shown directly and not through env.run, so that closing can be seen as a change of
        // visibility. QTRY_VERIFY allows for a close that needs the event loop.
        dialog.show();
        Type(dialog.linePhone, QStringLiteral("a@b.example"));
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY(m_posted.isEmpty());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCloudPanels)
#include "test_cloudpanels.moc"
