// The login dialog, the first-run wizard, the password reset and the logging-in notice,
// offscreen and driven by the keyboard.
#include "loginfixture.h"

#include "core/startup.h"

#include "mainwindow/fathertabwidget.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/forgotpwd.h"
#include "pages/login/initialization.h"
#include "pages/login/login.h"
#include "pages/login/logincheck.h"
#include "pages/login/logining.h"
#include "widgets/messageseam.h"
#include "widgets/waitingdialog.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

using namespace loginfixture;

// Most tests hand a modal dialog to RunModal together with a script that types into it, then check
// the exec result, the stored users, Config.ini and CAppContext. Texts the program would show in a
// message box land in m_messages through CMessageSeam. Both the seam and the application style
// sheet are global to the process, so a test that changes either has to put it back for the ones
// after it.
class TestLoginDialogs : public QObject
{
    Q_OBJECT

    QStringList m_messages;

    // Looks a child up at any depth by type and object name. The object names of the dialogs are
    // thus part of what these tests rely on, and a renamed widget or one of another type shows up
    // as this warning.
    template <class T>
    static T* Child(QWidget* dialog, const char* name)
    {
        T* child = dialog->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qWarning("no child %s", name);
        return child;
    }

    static void Type(QWidget* dialog, const QString& text)
    {
        // The focus widget is asked for again at each character, so text follows the focus if a
        // key moves it. QWidget::focusWidget() also answers for a window that is not active, which
        // keeps this working offscreen.
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(dialog->focusWidget(), char(c.unicode()));
                continue;
            }
            // QTest only knows ASCII keys; a non-ASCII character arrives as the text of a key.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(dialog->focusWidget(), &press);
        }
    }

    static void Key(QWidget* dialog, Qt::Key key) { QTest::keyClick(dialog->focusWidget(), key); }

    // The user name, Tab to the password field, the password: as an operator types them.
    static void TypeLogin(QWidget* dialog, const QString& user, const QString& password)
    {
        Type(dialog, user);
        Key(dialog, Qt::Key_Tab);
        Type(dialog, password);
    }

    // Runs a modal step of the dialog; the script runs once the dialog's event loop turns (never,
    // when the step does not run one). A watchdog ends every modal window after 30 s so that a
    // failing script cannot hang the test.
    static int RunModal(QWidget* dialog, const std::function<int()>& exec, const std::function<void()>& script)
    {
        // A zero timer started before exec() fires on the first turn of the event loop that exec()
        // runs. The dialog is its context object, so a script that never got its turn is dropped
        // when the dialog is destroyed.
        QTimer::singleShot(0, dialog, script);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // A failed check inside a script returns from the lambda only, which leaves the dialog
        // open and exec() waiting. The loop then closes the modal windows one after the other, so
        // a nested dialog goes before the one that opened it.
        QObject::connect(&watchdog, &QTimer::timeout, []() {
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        watchdog.start(30000);
        // The watchdog lives on this stack frame and so cannot fire into a later test.
        return exec();
    }

    static QString Sheet(QWidget* dialog, const char* label) { return Child<QLabel>(dialog, label)->styleSheet(); }

    // Relative luminance and contrast ratio of two colours, as readers' guidelines count them.
    static double Luminance(QRgb c)
    {
        // Turns an 8-bit colour value into linear light: nearly black values are divided, the
        // others follow the power curve. The three weights below add up to 1, so black gives 0 and
        // white gives 1.
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    }
    static double Contrast(QRgb a, QRgb b)
    {
        // The lighter colour goes on top whichever argument it came in, so the ratio never falls
        // below 1. Equal colours give 1; black against white gives 1.05 / 0.05 = 21.
        const double la = Luminance(a), lb = Luminance(b);
        return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
    }
    // How far an unticked check box's edge stands out from what lies beside it: the strongest
    // contrast of the indicator's outer ring against the pixel three to its left.
    static double IndicatorContrast(QWidget* window, QCheckBox* box)
    {
        // The style says where the indicator lies inside the check box. That rectangle is then
        // moved to window coordinates, because the picture is taken of the whole window. Widget
        // coordinates are used as image coordinates, which holds at a device pixel ratio of 1.
        QStyleOptionButton opt;
        opt.initFrom(box);
        const QRect local = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
        const QRect ring(box->mapTo(window, local.topLeft()), local.size());
        const QImage shot = window->grab().toImage();
        const QRgb beside = shot.pixel(ring.left() - 3, ring.center().y());
        double best = 0;
        // Top and bottom rows first, then the left and right columns. The corners are looked at
        // twice, which does not matter for a maximum.
        for (int x = ring.left(); x <= ring.right(); ++x)
            for (int y : {ring.top(), ring.bottom()})
                best = qMax(best, Contrast(shot.pixel(x, y), beside));
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x : {ring.left(), ring.right()})
                best = qMax(best, Contrast(shot.pixel(x, y), beside));
        return best;
    }
    // Skin 1 dark, 2 light, applied as the program does; the old one comes back at the end.
    struct SkinScope
    {
        // The members are initialised in the order they are declared and before the constructor
        // body runs. ctx must therefore stay first, and style, resources and qss already hold the
        // old values when the body overwrites them.
        CAppContext* ctx = CAppContext::GetInstance();
        int style = ctx->nStyle;
        QString resources = ctx->strResourceFolder, qss = ctx->strQssFolder;
        explicit SkinScope(const QString& folder)
        {
            // The skins are taken from the folder that the environment variable LUMORA_DIST names,
            // not from the source tree.
            const QString skinFolder = qEnvironmentVariable("LUMORA_DIST") + "/" + folder;
            ctx->nStyle = folder == QLatin1String("ResourcesBlank") ? 1 : 2;
            ctx->strResourceFolder = skinFolder;
            ctx->strQssFolder = skinFolder + "/Qss";
            qApp->setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder));
        }
        // Runs on an early return from a failed check too. Tests declare the scope before their
        // dialogs, so the dialogs are destroyed first and the skin changes back after them. The
        // application style sheet is emptied, not set to an earlier one.
        ~SkinScope()
        {
            ctx->nStyle = style;
            ctx->strResourceFolder = resources;
            ctx->strQssFolder = qss;
            qApp->setStyleSheet(QString());
        }
    };

    // Shared by the _data slots of the tests that run once in each skin; the folder name is all
    // that SkinScope needs.
    static void Skins()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("dark") << "ResourcesBlank";
        QTest::newRow("light") << "ResourcesWhite";
    }

    // Where the fields and boxes of a form lie, by name.
    static QMap<QString, QRect> Places(QWidget* form)
    {
        // Keyed by object name, so fields without a name would share one entry. Hidden widgets are
        // left out, which makes a field that appears or vanishes change the map just as a moved
        // one does. Labels are not collected, so a message may show without counting as a change.
        QMap<QString, QRect> places;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w->isVisible()
                && (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w)
                    || qobject_cast<QPushButton*>(w)))
                places.insert(w->objectName(), QRect(w->mapTo(form, QPoint(0, 0)), w->size()));
        }
        return places;
    }

private slots:
    void initTestCase()
    {
        Setup();
        // From here on message texts are collected, so that no box has to be closed and a script
        // can compare the text right after the key that caused it.
        CMessageSeam::Install([this](const QString& text) { m_messages << text; });
    }
    void init()
    {
        Reset();
        // Counts such as m_messages.size() in the tests are per row, so the list must start empty
        // each time.
        m_messages.clear();
    }
    void cleanupTestCase()
    {
        // The handler holds a pointer to this object and must not stay installed after it.
        CMessageSeam::Install(nullptr);
        COrganizationData::DestroyInstance();
    }

    void loginByKeyboardOpensTheMainWindow()
    {
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        CLogin login;
        // The reset button is hidden from the start; only a failed login can bring it up, as
        // forgetPasswordAfterAFailedLogin checks.
        QVERIFY(Child<QPushButton>(&login, "butForget")->isHidden());
        const int result = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                // With no remembered user the focus starts in the name field, so an operator can
                // type at once. Tab then has to lead straight to the password.
                QCOMPARE(login.focusWidget(), Child<QLineEdit>(&login, "lineUserName"));
                Type(&login, "admin");
                Key(&login, Qt::Key_Tab);
                QCOMPARE(login.focusWidget(), Child<QLineEdit>(&login, "linePassword"));
                Type(&login, "Secret12");
                // Return in the password field logs in. The dialog ends, and exec() gives back 1
                // to RunModal.
                Key(&login, Qt::Key_Return);
            });
        QCOMPARE(result, 1);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(CAppContext::GetInstance()->strUserName, QStringLiteral("admin"));
        QCOMPARE(IniValue("Login/User"), QStringLiteral("admin"));
        QVERIFY(!IniHas("Login/PW"));

        // The main window is built on the session state that the login has just left in
        // CAppContext, and it must at least come up on the screen.
        FatherTabWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void wrongPasswordKeepsTheDialogAndItsFields()
    {
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        CLogin login;
        const int result = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                // The stored password is Secret12, so a lower case s alone has to be enough for a
                // refusal.
                TypeLogin(&login, "admin", "secret12");
                Key(&login, Qt::Key_Return);
                // Key events are delivered before keyClick returns, so the message is already in
                // the list here and no waiting is needed.
                QCOMPARE(m_messages, QStringList{QStringLiteral("Login failed: invalid user name or password.")});
                QVERIFY(login.isVisible());
                QCOMPARE(Child<QLineEdit>(&login, "lineUserName")->text(), QStringLiteral("admin"));
                QCOMPARE(Child<QLineEdit>(&login, "linePassword")->text(), QStringLiteral("secret12"));
                // Escape is how the operator gives up: exec() returns 0, and the name that was
                // typed has not been written to Config.ini.
                Key(&login, Qt::Key_Escape);
            });
        QCOMPARE(result, 0);
        QVERIFY(!IniHas("Login/User"));
    }

    // The reset shows after a failed login of "admin" once the wizard stored the answers, goes
    // with the next change of the user name and opens the reset dialog.
    void forgetPasswordAfterAFailedLogin_data()
    {
        QTest::addColumn<bool>("answersStored");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("offered");
        QTest::newRow("admin, wrong password") << true << "admin"
                                               << "Admin-2025" << true;
        QTest::newRow("admin, no answers stored") << false << "admin"
                                                  << "Admin-2025" << false;
        // Admin with a capital A is another name than admin. The password typed here is the right
        // one for admin, and still no reset is offered.
        QTest::newRow("another user") << true << "Admin"
                                      << "Admin-2024" << false;
        QTest::newRow("unknown user") << true << "nobody"
                                      << "x" << false;
    }
    void forgetPasswordAfterAFailedLogin()
    {
        QFETCH(bool, answersStored);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, offered);
        if (answersStored) {
            // The first-run setup stores the admin user together with the answers and returns an
            // empty text on success. The other branch stores the same user and password without
            // answers, so the rows differ only in what the reset would need.
            FIRST_RUN_INPUT in;
            in.password = QStringLiteral("Admin-2024");
            in.answers[0] = in.answers[1] = in.answers[2] = QStringLiteral("x");
            QCOMPARE(CFirstRunSetup::Run(in), QString());
        } else {
            AddUser(QStringLiteral("admin"), QStringLiteral("Admin-2024"));
        }
        CLogin login;
        auto* forget = Child<QPushButton>(&login, "butForget");
        QString opened;
        const int result = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                QVERIFY(forget->isHidden());
                Type(&login, user);
                Key(&login, Qt::Key_Tab);
                Type(&login, password);
                Key(&login, Qt::Key_Return);
                QCOMPARE(m_messages.size(), 1);
                QCOMPARE(forget->isVisible(), offered);
                if (offered) {
                    // The click opens the reset with its own event loop and does not return until
                    // that ends. The probe must therefore be queued before the click; it runs
                    // inside that loop, notes the class of the dialog and closes it.
                    QTimer::singleShot(0, [&] {
                        QWidget* modal = QApplication::activeModalWidget();
                        opened = modal ? QString::fromLatin1(modal->metaObject()->className()) : QString();
                        if (modal)
                            modal->close();
                    });
                    QTest::mouseClick(forget, Qt::LeftButton);
                    QCOMPARE(opened, QStringLiteral("CForgotpwd"));
                    QVERIFY(login.isVisible());
                    // Back from the reset, the operator can type the password straight away, and
                    // the offer stays because the name has not changed.
                    QCOMPARE(login.focusWidget(), Child<QLineEdit>(&login, "linePassword"));
                    QVERIFY(forget->isVisible());
                    // Enter in the password field tries the login again; it does not reopen the reset.
                    opened.clear();
                    QTimer::singleShot(0, [&] {
                        QWidget* modal = QApplication::activeModalWidget();
                        // If Return opened a dialog, its event loop would run this probe. The
                        // login dialog is itself the active modal window when nothing else is
                        // open, so it has to be excluded or the probe would close it.
                        if (modal && modal != &login) {
                            opened = QString::fromLatin1(modal->metaObject()->className());
                            modal->close();
                        }
                    });
                    Key(&login, Qt::Key_Return);
                    QCOMPARE(opened, QString());
                    QCOMPARE(m_messages.size(), 2);
                    // Any edit of the name withdraws the offer; one Backspace turns admin into
                    // admi.
                    Child<QLineEdit>(&login, "lineUserName")->setFocus();
                    Key(&login, Qt::Key_Backspace);
                    QVERIFY(forget->isHidden());
                }
                Key(&login, Qt::Key_Escape);
            });
        QCOMPARE(result, 0);
        // Opening the reset and closing it again must not have changed the password of admin,
        // whichever row ran.
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Admin-2024")));
    }

    // The automatic login logs in without the dialog, unless the start is told to ask (a user
    // switch that could not turn it off in Config.ini): then the dialog shows all the same.
    void automaticLoginDoesNotShowTheDialog_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("automatic") << true;
        QTest::newRow("asked for after a user switch") << false;
    }
    void automaticLoginDoesNotShowTheDialog()
    {
        QFETCH(bool, automatic);
        Reset("[System]\nLanguage=English\n[Login]\nUser=admin\nRemeberPW=true\nAutoLogin=true\nPW="
              + Cipher("Secret12", "admin").toLatin1() + "\n");
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        // Emptied so that the last comparison can tell a login made by this row from a name left
        // by an earlier one.
        CAppContext::GetInstance()->strUserName.clear();
        CLogin login;
        bool shown = false;
        // In the automatic row the login is done before any event loop of the dialog runs, so the
        // script never gets its turn and shown stays false. In the other row the argument false
        // makes the same settings lead to the dialog.
        const int result = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(automatic); },
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(login.isVisible() || !automatic, 5000);
                shown = login.isVisible();
                // The box is shown unticked although Config.ini says AutoLogin=true, so the
                // operator who was asked does not turn it on again by simply logging in.
                if (shown)
                    QVERIFY(!Child<QCheckBox>(&login, "checkAutoLogin")->isChecked());
                login.reject();
            });
        QCOMPARE(result, automatic ? 1 : 0);
        QCOMPARE(shown, !automatic);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(CAppContext::GetInstance()->strUserName, automatic ? QStringLiteral("admin") : QString());
    }

    // A remembered password never reaches the field: the eye has nothing to show until the
    // operator types a password of their own, and the remembered one still logs in.
    void rememberedPasswordIsNeverShown_data()
    {
        QTest::addColumn<QString>("typed"); // empty: log in with the remembered password
        QTest::addColumn<int>("result");
        // An empty field with a remembered password logs in with that password. Anything typed
        // replaces it: x is refused even though the remembered password is right.
        QTest::newRow("remembered") << QString() << 1;
        QTest::newRow("typed over it, wrong") << QStringLiteral("x") << 0;
        QTest::newRow("typed over it, right") << QStringLiteral("Secret12") << 1;
    }

    void rememberedPasswordIsNeverShown()
    {
        QFETCH(QString, typed);
        QFETCH(int, result);
        Reset("[System]\nLanguage=English\n[Login]\nUser=admin\nRemeberPW=true\nPW="
              + Cipher("Secret12", "admin").toLatin1() + "\n");
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        CLogin login;
        // The script is not needed for these checks: the constructor has already read Config.ini,
        // ticked the box and put the hint into the placeholder, leaving the text itself empty.
        auto* password = Child<QLineEdit>(&login, "linePassword");
        auto* see = Child<QPushButton>(&login, "btnSee");
        QVERIFY(Child<QCheckBox>(&login, "checkRemember")->isChecked());
        QCOMPARE(password->text(), QString());
        QCOMPARE(password->placeholderText(), QStringLiteral("Remembered password"));
        QVERIFY(!see->isEnabled());
        see->click(); // even a click that gets through reveals nothing
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QString());

        bool seeAfterTyping = false;
        const int got = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                if (!typed.isEmpty()) {
                    password->setFocus();
                    Type(&login, typed);
                    // Once the operator has typed something of their own, the eye has something to
                    // show and may be used.
                    seeAfterTyping = see->isEnabled();
                }
                Key(&login, Qt::Key_Return);
                // In the row with the wrong password the dialog is still open after Return and has
                // to be ended by hand, which gives the expected 0.
                if (login.isVisible())
                    login.reject();
            });
        QCOMPARE(got, result);
        QCOMPARE(seeAfterTyping, !typed.isEmpty());
    }

    // After the free failures the button rests and the dialog says how long; Return in the wait
    // costs no attempt, and the button comes back by itself.
    void throttledLoginSaysHowLongToWait()
    {
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        CLogin login;
        auto* wait = Child<QLabel>(&login, "labWait");
        auto* button = Child<QPushButton>(&login, "butLogin");
        // Starts at -1, a value the script cannot leave behind when it gets through: a script that
        // stops early fails the comparison with 0.
        int failuresAfterReturn = -1;
        QString waitText;
        const int result = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                TypeLogin(&login, "admin", "wrong");
                // Runs once more than there are free failures. The label is checked before each
                // Return, so the free ones are shown to leave it empty, and the last Return is the
                // one that starts the wait.
                for (int i = 0; i <= CAttemptThrottle::kFreeFailures; ++i) {
                    QVERIFY(wait->text().isEmpty());
                    Key(&login, Qt::Key_Return);
                }
                QVERIFY(!button->isEnabled());
                waitText = wait->text();
                // The count is taken before and after a Return during the wait. If that Return
                // were counted, an operator hitting the key again would make their own wait
                // longer.
                const int failures = login.Check().Throttle().Failures();
                Key(&login, Qt::Key_Return);
                failuresAfterReturn = login.Check().Throttle().Failures() - failures;
                QVERIFY(!wait->text().isEmpty());
                // This test runs on the real clock, so the wait of one second really passes. The
                // 10 s limit leaves room for a slow machine.
                QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
                QVERIFY(wait->text().isEmpty());
                login.reject();
            });
        QCOMPARE(result, 0);
        QCOMPARE(waitText, QStringLiteral("Too many failed attempts. Please wait 1 seconds and try again."));
        QCOMPARE(failuresAfterReturn, 0);
    }

    // On a fake clock: from the moment a wait starts (while the error box is still up) the dialog
    // says how long, counts down, and the button rests until the wait is over.
    void waitCountsDownFromItsStart()
    {
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        qint64 now = 1000000;
        CLogin login(nullptr, [&now] { return now; });
        auto* wait = Child<QLabel>(&login, "labWait");
        auto* button = Child<QPushButton>(&login, "butLogin");
        // What the dialog shows at the moment a message comes up, which the operator would see
        // behind the error box.
        struct AtBox
        {
            QString wait;
            bool enabled;
        };
        QList<AtBox> boxes;
        // Takes the place of the collecting handler from initTestCase() for this test. It refers
        // to local variables, so it must not outlive them.
        CMessageSeam::Install([&](const QString&) { boxes.append({wait->text(), button->isEnabled()}); });
        const QString seconds = QStringLiteral("Too many failed attempts. Please wait %1 seconds and try again.");
        QStringList countdown;
        const int result = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                TypeLogin(&login, "admin", "wrong");
                for (int i = 0; i <= CAttemptThrottle::kFreeFailures; ++i)
                    Key(&login, Qt::Key_Return);
                // The dialog learns of the moved clock only when its event loop runs again, so the
                // checks that follow poll with QTRY instead of comparing at once.
                now += 1000; // the 1 s wait of the fourth failure is over
                QTRY_VERIFY(button->isEnabled());
                Key(&login, Qt::Key_Return); // the fifth failure waits 2 s
                QVERIFY(!button->isEnabled());
                countdown << wait->text();
                // Half of the two seconds: the text must go down from 2 to 1 while the button
                // still rests.
                now += 1000;
                QTRY_COMPARE(wait->text(), seconds.arg(1));
                QVERIFY(!button->isEnabled());
                countdown << wait->text();
                // Now the wait is over; the button comes back and the text is emptied together
                // with it.
                now += 1000;
                QTRY_VERIFY(button->isEnabled());
                countdown << wait->text();
                login.reject();
            });
        // Put back before the first check in the test body, since a failing check returns and
        // would leave the local handler installed for the tests that follow.
        CMessageSeam::Install([this](const QString& text) { m_messages << text; });
        QCOMPARE(result, 0);
        // One box for each failure: the free ones, the one that starts the 1 s wait and the one
        // that starts the 2 s wait.
        QCOMPARE(boxes.size(), CAttemptThrottle::kFreeFailures + 2);
        for (int i = 0; i < CAttemptThrottle::kFreeFailures; ++i) {
            QVERIFY(boxes.at(i).wait.isEmpty());
            QVERIFY(boxes.at(i).enabled);
        }
        // While the error box of a failure that starts a wait is up, the dialog already says it.
        QCOMPARE(boxes.at(CAttemptThrottle::kFreeFailures).wait, seconds.arg(1));
        QVERIFY(!boxes.at(CAttemptThrottle::kFreeFailures).enabled);
        QCOMPARE(boxes.at(CAttemptThrottle::kFreeFailures + 1).wait, seconds.arg(2));
        QVERIFY(!boxes.at(CAttemptThrottle::kFreeFailures + 1).enabled);
        QCOMPARE(countdown, (QStringList{seconds.arg(2), seconds.arg(1), QString()}));
    }

    void failedAutomaticLoginShowsTheDialog()
    {
        // Auto ticked but the password was not remembered.
        Reset("[System]\nLanguage=English\n[Login]\nUser=admin\nRemeberPW=flase\nAutoLogin=true\n");
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        CLogin login;
        // The dialog shows the two boxes as Config.ini has them, even in this uneven state;
        // boxesAreCoupled covers what clicks do to them.
        QVERIFY(Child<QCheckBox>(&login, "checkAutoLogin")->isChecked());
        QVERIFY(!Child<QCheckBox>(&login, "checkRemember")->isChecked());
        const int result = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                // The automatic attempt had no password to use and failed, which gave one message.
                // The dialog then opens with the focus in the password field, since the name is
                // already filled in.
                QCOMPARE(m_messages.size(), 1);
                QCOMPARE(login.focusWidget(), Child<QLineEdit>(&login, "linePassword"));
                Type(&login, "Secret12");
                Key(&login, Qt::Key_Return);
            });
        QCOMPARE(result, 1);
        // Auto ticked without Remember: the password is still not kept.
        QVERIFY(!IniHas("Login/PW"));
    }

    void boxesAreCoupled()
    {
        CLogin login;
        auto* remember = Child<QCheckBox>(&login, "checkRemember");
        auto* autoLogin = Child<QCheckBox>(&login, "checkAutoLogin");
        login.show();
        // Automatic login needs a remembered password, so ticking it ticks both boxes, and
        // unticking Remember clears both. The other way round nothing is pulled along: Remember
        // can be ticked alone and stays ticked when the automatic login is switched off again.
        QTest::mouseClick(autoLogin, Qt::LeftButton);
        QVERIFY(autoLogin->isChecked() && remember->isChecked());
        QTest::mouseClick(remember, Qt::LeftButton);
        QVERIFY(!autoLogin->isChecked() && !remember->isChecked());
        QTest::mouseClick(remember, Qt::LeftButton);
        QVERIFY(remember->isChecked() && !autoLogin->isChecked());
        QTest::mouseClick(autoLogin, Qt::LeftButton);
        QTest::mouseClick(autoLogin, Qt::LeftButton);
        QVERIFY(remember->isChecked() && !autoLogin->isChecked());

        // With no remembered password the eye is usable from the start, and each click switches
        // between dots and plain text.
        auto* see = Child<QPushButton>(&login, "btnSee");
        auto* password = Child<QLineEdit>(&login, "linePassword");
        QTest::mouseClick(see, Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(see, Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        auto* forget = Child<QPushButton>(&login, "butForget");
        Child<QLineEdit>(&login, "lineUserName")->setText(QStringLiteral("x"));
        QVERIFY(forget->isHidden());
    }

    void wizardThenLoginThenMainWindow()
    {
        // The wizard creates the first user, so the test starts by making sure that there is none.
        QVERIFY(!CFirstRunSetup::UsersExist());
        CInitialization wizard;
        auto* stack = Child<QStackedWidget>(&wizard, "stackedWidget");
        const int wizardResult = RunModal(
            &wizard, [&] { return wizard.exec(); },
            [&] {
                QTRY_VERIFY(wizard.isVisible());
                QCOMPARE(wizard.focusWidget(), Child<QLineEdit>(&wizard, "linePassword"));
                // Characters the filter refuses change nothing.
                Type(&wizard, QString::fromUtf8("Adm in\\[ä2024"));
                // Space, backslash, bracket and the umlaut are dropped one by one while the
                // letters and digits around them stay, which leaves the nine characters of
                // Admin2024.
                QCOMPARE(Child<QLineEdit>(&wizard, "linePassword")->text(), QStringLiteral("Admin2024"));
                // Refused characters are said under the field; three kinds light two orange bars.
                Type(&wizard, "[");
                QVERIFY(!Child<QLabel>(&wizard, "labError1")->isHidden());
                QCOMPARE(
                    Child<QLabel>(&wizard, "labError1")->text(),
                    QStringLiteral("Spaces, backslashes, square brackets and letters outside A-Z cannot be used."));
                // Admin2024 has upper case, lower case and digits. Three kinds light the second
                // bar but not the third, and the grade reads Medium.
                QCOMPARE(Sheet(&wizard, "labGrade2"), QStringLiteral("background-color:rgb(237,140,2);"));
                QVERIFY(!Sheet(&wizard, "labGrade3").contains(QStringLiteral("237,140,2")));
                QCOMPARE(Child<QLabel>(&wizard, "labGradeText")->text(), QStringLiteral("Medium"));
                Key(&wizard, Qt::Key_Tab);
                Type(&wizard, "Admin2024");
                // Return in the confirmation field goes on to the questions, page 1 of the stack,
                // with the focus already in the first answer.
                Key(&wizard, Qt::Key_Return);
                QCOMPARE(stack->currentIndex(), 1);
                QCOMPARE(wizard.focusWidget(), Child<QLineEdit>(&wizard, "lineAnswer1"));
                Type(&wizard, "Moby Dick");
                Key(&wizard, Qt::Key_Tab); // second question list
                // Picks another entry than the one preselected, so that the check of
                // Login/Question2 below proves that the choice is stored and not the default.
                Key(&wizard, Qt::Key_Down);
                Key(&wizard, Qt::Key_Tab);
                Type(&wizard, "Frau Meier");
                // Two Tabs, because the third question list lies between the second and the third
                // answer.
                Key(&wizard, Qt::Key_Tab);
                Key(&wizard, Qt::Key_Tab);
                Type(&wizard, "Paris");
                Key(&wizard, Qt::Key_Return);
            });
        QCOMPARE(wizardResult, 1);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(CAppContext::GetInstance()->bLoginAfterWizard);
        QCOMPARE(IniValue("Login/Question2"), QStringLiteral("When is your father's birthday?"));
        // This key holds the plain word false, unlike RemeberPW and AutoLogin, whose unticked
        // value is spelled flase.
        QCOMPARE(IniValue("Login/First"), QStringLiteral("false"));

        CLogin login;
        // The wizard does not leave a user name for the login dialog, so the operator types admin
        // and the new password in full.
        QCOMPARE(Child<QLineEdit>(&login, "lineUserName")->text(), QString());
        const int loginResult = RunModal(
            &login, [&] { return login.ExecWithAutoLogin(); },
            [&] {
                QTRY_VERIFY(login.isVisible());
                TypeLogin(&login, "admin", "Admin2024");
                Key(&login, Qt::Key_Return);
            });
        QCOMPARE(loginResult, 1);
        FatherTabWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void wizardRefusalsStayOnTheirPage()
    {
        CInitialization wizard;
        // Shown without exec(): keys and clicks reach the widgets directly, so the steps can stand
        // in the test body one after the other and no script is needed.
        wizard.show();
        auto* stack = Child<QStackedWidget>(&wizard, "stackedWidget");
        auto* error1 = Child<QLabel>(&wizard, "labError1");
        auto* error2 = Child<QLabel>(&wizard, "labError2");
        QVERIFY(error1->isHidden() && error2->isHidden());
        Child<QLineEdit>(&wizard, "linePassword")->setFocus();
        // An empty password is refused before anything else is looked at, and the message stands
        // under the first field.
        Key(&wizard, Qt::Key_Return);
        QCOMPARE(error1->text(), QStringLiteral("The password must not be empty."));
        QVERIFY(!error1->isHidden());
        // The stale message goes with the first character typed.
        Type(&wizard, "a");
        QVERIFY(error1->isHidden());
        Type(&wizard, "bcdefgh");
        Key(&wizard, Qt::Key_Tab);
        // The confirmation matches, so the refusal that follows can only be about the password
        // itself: abcdefgh is long enough but has lower case letters only.
        Type(&wizard, "abcdefgh");
        Key(&wizard, Qt::Key_Return);
        // One kind of character is the password's fault: said under the password.
        QVERIFY(error2->isHidden());
        QVERIFY(!error1->isHidden());
        QCOMPARE(
            error1->text(),
            QStringLiteral("Please use at least two kinds of characters (lower case, upper case, digits, symbols)."));
        QCOMPARE(Child<QLabel>(&wizard, "labGradeText")->text(), QStringLiteral("Weak"));
        // The bars really take those colours: one red, the others not.
        QCOMPARE(Child<QLabel>(&wizard, "labGrade1")->grab().toImage().pixelColor(10, 3), QColor(222, 58, 48));
        // The colour is read from the drawn picture and not from the style text, so a style sheet
        // that is set but has no effect would be noticed. The second bar must show neither the red
        // nor the orange.
        const QColor unlit = Child<QLabel>(&wizard, "labGrade2")->grab().toImage().pixelColor(10, 3);
        QVERIFY(unlit != QColor(222, 58, 48) && unlit != QColor(237, 140, 2));
        QCOMPARE(stack->currentIndex(), 0);
        // One more character is enough to clear the messages of both fields.
        Type(&wizard, "x");
        QVERIFY(error1->isHidden() && error2->isHidden());

        // Lower case letters and one digit make two kinds, the least that the wizard accepts.
        Child<QLineEdit>(&wizard, "linePassword")->setText(QStringLiteral("abcdefg1"));
        Child<QLineEdit>(&wizard, "lineConfirm")->setText(QStringLiteral("abcdefg1"));
        QTest::mouseClick(Child<QPushButton>(&wizard, "btnNext"), Qt::LeftButton);
        QCOMPARE(stack->currentIndex(), 1);
        // Back to the password and forward again; the password is kept.
        QTest::mouseClick(Child<QPushButton>(&wizard, "btnBack"), Qt::LeftButton);
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(Child<QLineEdit>(&wizard, "linePassword")->text(), QStringLiteral("abcdefg1"));
        QTest::mouseClick(Child<QPushButton>(&wizard, "btnNext"), Qt::LeftButton);
        QCOMPARE(stack->currentIndex(), 1);

        // Answers 1 and 3 only: just the second message shows.
        Child<QLineEdit>(&wizard, "lineAnswer1")->setText(QStringLiteral("a"));
        Child<QLineEdit>(&wizard, "lineAnswer3")->setText(QStringLiteral("c"));
        QTest::mouseClick(Child<QPushButton>(&wizard, "btnOk"), Qt::LeftButton);
        QVERIFY(Child<QLabel>(&wizard, "labError3")->isHidden());
        QVERIFY(!Child<QLabel>(&wizard, "labError4")->isHidden());
        QVERIFY(Child<QLabel>(&wizard, "labError5")->isHidden());
        QCOMPARE(Child<QLabel>(&wizard, "labError4")->text(), QStringLiteral("Please fill in the answer."));

        // A write that fails: the wizard says so and stays.
        QVERIFY(QFile::remove(ConfigPath()));
        // A folder now stands where the file belongs, so the file cannot be opened for writing.
        // Unlike a read-only file, this also stops a user who may write everywhere.
        QVERIFY(QDir().mkpath(ConfigPath()));
        Child<QLineEdit>(&wizard, "lineAnswer2")->setText(QStringLiteral("b"));
        QTest::mouseClick(Child<QPushButton>(&wizard, "btnOk"), Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().startsWith(QStringLiteral("The setup could not write this file:")),
                 qPrintable(m_messages.first()));
        QVERIFY(wizard.isVisible());
        // The wizard has not ended, it is still on the questions page, and no user exists: the
        // failed attempt must not leave an admin behind while the settings are missing.
        QCOMPARE(wizard.result(), 0);
        QCOMPARE(stack->currentIndex(), 1);
        QVERIFY(!CFirstRunSetup::UsersExist());
        // With the folder gone, the same button on the same wizard succeeds, so the operator can
        // remove the cause and try again without typing anything twice.
        QVERIFY(QDir(ConfigPath()).removeRecursively());
        QTest::mouseClick(Child<QPushButton>(&wizard, "btnOk"), Qt::LeftButton);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("abcdefg1")));
    }

    void wizardCancelWritesNothing()
    {
        CInitialization wizard;
        const int result = RunModal(
            &wizard, [&] { return wizard.exec(); },
            [&] {
                QTRY_VERIFY(wizard.isVisible());
                // The cancel button ends the wizard with 0 before anything is stored, neither the
                // user nor the Login/First key.
                QTest::mouseClick(Child<QPushButton>(&wizard, "butCancel"), Qt::LeftButton);
            });
        QCOMPARE(result, 0);
        QVERIFY(!CFirstRunSetup::UsersExist());
        QVERIFY(!IniHas("Login/First"));
    }

    void resetByKeyboard()
    {
        // Questions of the test's own make it visible that the dialog shows the stored ones and
        // not its defaults.
        FIRST_RUN_INPUT in;
        in.password = QStringLiteral("Admin-2024");
        in.questions[0] = QStringLiteral("Q one");
        in.questions[1] = QStringLiteral("Q two");
        in.questions[2] = QStringLiteral("Q three");
        in.answers[0] = QStringLiteral("a1");
        in.answers[1] = QStringLiteral("a2");
        in.answers[2] = QStringLiteral("a3");
        QCOMPARE(CFirstRunSetup::Run(in), QString());

        CForgotpwd reset;
        reset.resize(541, 377);
        auto* stack = Child<QStackedWidget>(&reset, "stackedWidget");
        // The pages lie in the reverse of the order they are used: index 1 asks the questions and
        // comes first, index 0 takes the new password.
        QCOMPARE(stack->currentIndex(), 1);
        QCOMPARE(Child<QLabel>(&reset, "labQuestion22")->text(), QStringLiteral("Q two"));
        QCOMPARE(Child<QLabel>(&reset, "labError")->text(), QString());
        const int result = RunModal(
            &reset, [&] { return reset.exec(); },
            [&] {
                QTRY_VERIFY(reset.isVisible());
                QCOMPARE(reset.focusWidget(), Child<QLineEdit>(&reset, "lineAnswer1"));
                Type(&reset, "a1");
                Key(&reset, Qt::Key_Tab);
                Type(&reset, "a2");
                Key(&reset, Qt::Key_Tab);
                // The stored answer is a3. The capital letter must be refused, so answers are
                // compared with their letter case, and the message does not say which one was
                // wrong.
                Type(&reset, "A3");
                Key(&reset, Qt::Key_Return);
                QCOMPARE(Child<QLabel>(&reset, "labError")->text(),
                         QStringLiteral("The answers are not correct. Please enter them again."));
                QCOMPARE(stack->currentIndex(), 1);
                // Two Backspaces take out the wrong A3. This works without a Tab because the
                // refusal has left the focus in the third answer and the other two answers as they
                // were.
                Key(&reset, Qt::Key_Backspace);
                Key(&reset, Qt::Key_Backspace);
                Type(&reset, "a3");
                Key(&reset, Qt::Key_Return);
                QCOMPARE(stack->currentIndex(), 0);
                QCOMPARE(reset.focusWidget(), Child<QLineEdit>(&reset, "linePassword"));
                Type(&reset, "New#Pass99");
                Key(&reset, Qt::Key_Tab);
                // One character short of the new password. After the refusal a single 9 completes
                // it, which shows that both fields keep their text and the focus stays in the
                // confirmation.
                Type(&reset, "New#Pass9");
                Key(&reset, Qt::Key_Return);
                QCOMPARE(Child<QLabel>(&reset, "labError2")->text(), QStringLiteral("The passwords do not match."));
                Type(&reset, "9");
                Key(&reset, Qt::Key_Return);
            });
        // The dialog ends with 0 even when the password was changed, so the result says nothing
        // about success; the two calls of Verify do.
        QCOMPARE(result, 0);
        QVERIFY(!reset.isVisible());
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("New#Pass99")));
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Admin-2024")));
    }

    void closingTheResetKeepsThePassword()
    {
        FIRST_RUN_INPUT in;
        in.password = QStringLiteral("Admin-2024");
        in.answers[0] = in.answers[1] = in.answers[2] = QStringLiteral("x");
        QCOMPARE(CFirstRunSetup::Run(in), QString());
        CForgotpwd reset;
        reset.show();
        for (const char* name : {"lineAnswer1", "lineAnswer2", "lineAnswer3"})
            Child<QLineEdit>(&reset, name)->setText(QStringLiteral("x"));
        // Right answers lead to the new password page and no further: passing the questions alone
        // must not touch the stored password.
        QTest::mouseClick(Child<QPushButton>(&reset, "btnNext"), Qt::LeftButton);
        QCOMPARE(Child<QStackedWidget>(&reset, "stackedWidget")->currentIndex(), 0);
        // The slot behind the dialog's own close button is called directly, with the new password
        // page open and nothing entered.
        reset.slot_Closewindow();
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Admin-2024")));
    }

    // The password reset opens as tall as its pages need. On the questions page the three pairs of
    // question and answer stand one even gap apart, wider than the gap within a pair; on the new
    // password page the strength meter stands right under the password. Neither page leaves a
    // band wider than a pair above its buttons.
    void resetPagesStandEvenly()
    {
        // No setup has run, so no questions are stored. Only the layout is measured here.
        CForgotpwd reset;
        reset.resize(541, reset.sizeHint().height()); // as the login dialog opens it
        reset.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reset));
        auto* stack = Child<QStackedWidget>(&reset, "stackedWidget");
        // Gives a child's rectangle in dialog coordinates, so that widgets with different parents
        // can be compared.
        auto at = [&reset](const char* name) {
            auto* w = Child<QWidget>(&reset, name);
            return QRect(w->mapTo(&reset, QPoint(0, 0)), w->size());
        };
        QCOMPARE(stack->currentIndex(), 1);
        // QRect::bottom() is the last row inside the rectangle, so each of these differences is
        // one more than the number of empty rows: a label on rows 10 to 29 with a field from row
        // 30 gives 1. All gaps are counted alike, so the comparisons hold.
        const int within = at("lineAnswer1").top() - at("labQuestion11").bottom();
        const int between1 = at("labQuestion22").top() - at("lineAnswer1").bottom();
        const int between2 = at("labQuestion33").top() - at("lineAnswer2").bottom();
        QCOMPARE(between1, between2);
        QVERIFY2(between1 > within, qPrintable(QStringLiteral("pairs %1 apart, %2 within").arg(between1).arg(within)));
        // From the top of one question to the top of the next: a question, its answer and the gap
        // after them. The empty band above the button must stay below this height.
        const int pair = at("labQuestion22").top() - at("labQuestion11").top();
        const int band = at("btnNext").top() - at("labError").bottom();
        QVERIFY2(band < pair,
                 qPrintable(QStringLiteral("%1 empty pixels above Next, a pair is %2").arg(band).arg(pair)));

        // Switches the page directly instead of answering the questions, since only the positions
        // matter. The layout of the page is ready once its fields are visible.
        stack->setCurrentIndex(0);
        QTRY_VERIFY(Child<QWidget>(&reset, "linePassword")->isVisible());
        const int meter = at("labGrade1").top() - at("linePassword").bottom();
        // The distance from one password field to the next, with the meter and the messages
        // between them, is the measure for the band on this page.
        const int rowPitch = at("lineConfirm").top() - at("linePassword").top();
        QVERIFY2(meter <= 10, qPrintable(QStringLiteral("the meter is %1 pixels under the password").arg(meter)));
        const int passwordBand = at("btnOk").top() - at("labError2").bottom();
        QVERIFY2(passwordBand < rowPitch,
                 qPrintable(QStringLiteral("%1 empty pixels above OK, a row is %2").arg(passwordBand).arg(rowPitch)));
    }

    // The login dialog opens in the middle of its screen: Qt's own placement allows for a window
    // manager's frame, which the frameless dialog does not have.
    void loginOpensInTheMiddleOfTheScreen()
    {
        CLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        // The available area leaves out panels and task bars, so the middle is that of the space a
        // window can really use.
        const QRect area = login.screen()->availableGeometry();
        const QRect shown = login.frameGeometry();
        QCOMPARE(shown.center().x() - area.center().x(), 0);
        QCOMPARE(shown.center().y() - area.center().y(), 0);
    }

    // Each dialog in both skins draws its pictures and style: the login background, the
    // accent-coloured login button and the current step mark of the wizard. With
    // LUMORA_SCREENSHOTS set to a folder the pictures are kept there for a look.
    void looksFinishedInBothSkins_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QColor>("accent");
        // The number is the value for nStyle and has to go with the folder, as in SkinScope. The
        // accent is the exact colour that the skin gives to its login button and step mark.
        QTest::newRow("dark") << 1 << "ResourcesBlank" << QColor(0x2f, 0x6d, 0xb5);
        QTest::newRow("light") << 2 << "ResourcesWhite" << QColor(0x00, 0x78, 0xd7);
    }

    void looksFinishedInBothSkins()
    {
        QFETCH(int, skin);
        QFETCH(QString, folder);
        QFETCH(QColor, accent);
        CAppContext* ctx = CAppContext::GetInstance();
        const int oldStyle = ctx->nStyle;
        const QString oldResources = ctx->strResourceFolder, oldQss = ctx->strQssFolder;
        const QString skinFolder = qEnvironmentVariable("LUMORA_DIST") + "/" + folder;
        // Fails early and with a clear expression when LUMORA_DIST is not set or the skin is not
        // there; otherwise the pixel comparisons below would fail without telling why.
        QVERIFY(QFileInfo::exists(skinFolder + "/Qss/loginsheet.qss"));
        ctx->nStyle = skin;
        ctx->strResourceFolder = skinFolder;
        ctx->strQssFolder = skinFolder + "/Qss";
        qApp->setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder));
        const QString shots = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        // Draws the widget in any case and returns the picture for the pixel checks. A file such
        // as ResourcesWhite-login.png is written only when a folder for the pictures is given.
        auto keep = [&](QWidget* w, const char* name) {
            const QImage image = w->grab().toImage();
            if (!shots.isEmpty())
                image.save(shots + "/" + folder + "-" + name + ".png");
            return image;
        };
        {
            CLogin login;
            // The fixed pixel positions below hold for this size only. If the login form is laid
            // out anew, they have to be moved with it.
            login.resize(754, 478);
            login.show();
            QVERIFY(QTest::qWaitForWindowExposed(&login));
            const QImage image = keep(&login, "login");
            const QImage bg(skinFolder + "/TabImages/bg.png");
            QVERIFY(!bg.isNull());
            // The same position is read in the window and in the picture file, so the background
            // must be drawn from the top left corner and without scaling.
            QCOMPARE(image.pixelColor(60, 300).rgb(), bg.pixelColor(60, 300).rgb());
            QCOMPARE(image.pixelColor(300, 340).rgb(), accent.rgb()); // inside the login button
            QVERIFY(!Child<QLabel>(&login, "labUserName")->pixmap().isNull());
            // Compares two truth values: in the light skin the close button must be at this place,
            // in the dark skin it must not.
            QCOMPARE(skin == 2, Child<QPushButton>(&login, "butclose")->pos() == QPoint(710, 20));
            QCOMPARE(Child<QLineEdit>(&login, "linePassword")->fontInfo().pixelSize(), 15);
            // Fields and buttons stand on one middle line, the form's.
            const int middle = 754 / 2;
            for (const char* name : {"lineUserName", "linePassword", "butLogin", "butForget", "labWait"}) {
                const QWidget* w = Child<QWidget>(&login, name);
                // Half of the width is taken as a fraction, so an odd width does not fail by
                // rounding: a left edge of 227 and a width of 301 give 377.5, half a pixel from
                // the middle at 377.
                const double centre = w->geometry().left() + w->width() / 2.0;
                QVERIFY2(qAbs(centre - middle) <= 1.0,
                         qPrintable(QStringLiteral("%1 centred at %2").arg(name).arg(centre)));
            }
        }
        {
            CInitialization wizard;
            wizard.resize(568, 376);
            wizard.show();
            QVERIFY(QTest::qWaitForWindowExposed(&wizard));
            const QImage image = keep(&wizard, "wizard");
            // The two password fields show their dots alike.
            QCOMPARE(Child<QLineEdit>(&wizard, "linePassword")->fontInfo().pixelSize(),
                     Child<QLineEdit>(&wizard, "lineConfirm")->fontInfo().pixelSize());
            auto* mark = Child<QLabel>(&wizard, "labSetting1");
            // A point 20 pixels into the step mark at half its height, moved to wizard
            // coordinates, since the picture shows the whole wizard.
            const QPoint inMark = mark->mapTo(&wizard, QPoint(20, mark->height() / 2));
            QCOMPARE(image.pixelColor(inMark).rgb(), accent.rgb());
        }
        {
            CForgotpwd reset;
            reset.resize(541, 377);
            reset.show();
            QVERIFY(QTest::qWaitForWindowExposed(&reset));
            keep(&reset, "reset");
        }
        {
            // As with the reset above, the notice only has to open and be drawn in this skin; its
            // picture is for looking at.
            CLogining notice;
            notice.resize(754, 478);
            notice.show();
            QVERIFY(QTest::qWaitForWindowExposed(&notice));
            keep(&notice, "logining");
        }
        ctx->nStyle = oldStyle;
        ctx->strResourceFolder = oldResources;
        ctx->strQssFolder = oldQss;
        qApp->setStyleSheet(QString());
    }

    // A message under a field takes room kept for it: nothing below moves when it shows (a click
    // meant for a field must not land on the box that moved there), and an answer's message goes
    // as soon as the answer is typed.
    void wizardMessagesKeepTheFormStill_data()
    {
        // The page decides how far the wizard is taken and which button is pressed, Next on page 0
        // and OK on page 1.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");   // left empty, then typed into
        QTest::addColumn<QString>("message"); // shown under it
        QTest::newRow("password") << 0 << "linePassword"
                                  << "labError1";
        QTest::newRow("confirmation") << 0 << "lineConfirm"
                                      << "labError2";
        QTest::newRow("answer 1") << 1 << "lineAnswer1"
                                  << "labError3";
        QTest::newRow("answer 2") << 1 << "lineAnswer2"
                                  << "labError4";
        QTest::newRow("answer 3") << 1 << "lineAnswer3"
                                  << "labError5";
    }

    void wizardMessagesKeepTheFormStill()
    {
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(QString, message);
        CInitialization wizard;
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        auto* stack = Child<QStackedWidget>(&wizard, "stackedWidget");
        auto* password = Child<QLineEdit>(&wizard, "linePassword");
        auto* confirm = Child<QLineEdit>(&wizard, "lineConfirm");
        // The questions can only be reached with a valid password. All three answers are then
        // filled, so that clearing one below leaves exactly one thing to complain about.
        if (page == 1) {
            password->setText(QStringLiteral("Abcdef12"));
            confirm->setText(QStringLiteral("Abcdef12"));
            Child<QPushButton>(&wizard, "btnNext")->click();
            QCOMPARE(stack->currentIndex(), 1);
            for (const char* name : {"lineAnswer1", "lineAnswer2", "lineAnswer3"})
                Child<QLineEdit>(&wizard, name)->setText(QStringLiteral("Rex"));
        } else if (field == "lineConfirm") {
            // With a password but no confirmation the complaint moves to the second field. In the
            // password row both fields stay empty, and the first one is named.
            password->setText(QStringLiteral("Abcdef12"));
        }
        auto* edit = Child<QLineEdit>(&wizard, field.toLatin1().constData());
        auto* label = Child<QLabel>(&wizard, message.toLatin1().constData());
        edit->clear();
        QWidget* form = stack->currentWidget();
        QTRY_VERIFY(form->isVisible());
        // Taken after the field has been emptied and the page is visible, so the only thing that
        // changes before the comparison is the message.
        const QMap<QString, QRect> before = Places(form);
        QVERIFY(before.contains(field));

        Child<QPushButton>(&wizard, page == 0 ? "btnNext" : "btnOk")->click();
        QCOMPARE(stack->currentIndex(), page);
        QVERIFY2(!label->isHidden() && !label->text().isEmpty(), qPrintable(message));
        // Layout changes are carried out by posted events. Without this call the comparison could
        // pass simply because nothing had moved yet.
        QApplication::processEvents(); // the layout answers a shown label at once, or never
        QCOMPARE(Places(form), before);
        // The whole message is readable in its room.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));

        edit->setFocus();
        Type(&wizard, "x");
        QVERIFY2(label->isHidden(), qPrintable(label->text()));
        // The way back is checked too: the hidden message must keep its room, or the fields below
        // would jump up while the operator is typing.
        QApplication::processEvents();
        QCOMPARE(Places(form), before);
    }

    // In both skins an unticked check box of the login forms stands out from its background.
    void uncheckedBoxesStandOut_data() { Skins(); }
    void uncheckedBoxesStandOut()
    {
        QFETCH(QString, folder);
        // Set before the dialogs are built and dropped after they are gone, because they are
        // declared later in this function.
        SkinScope skin(folder);
        {
            CInitialization wizard;
            wizard.resize(568, 376);
            wizard.show();
            QVERIFY(QTest::qWaitForWindowExposed(&wizard));
            auto* box = Child<QCheckBox>(&wizard, "checkLogin");
            QVERIFY(!box->isChecked());
            const double contrast = IndicatorContrast(&wizard, box);
            // A ratio of 3 to 1 is what accessibility guidelines ask of the parts of a control
            // that one has to see. The measured value is printed when it falls short.
            QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
        }
        CLogin login;
        login.resize(754, 478);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto* box = Child<QCheckBox>(&login, "checkAutoLogin");
        QVERIFY(!box->isChecked());
        const double contrast = IndicatorContrast(&login, box);
        QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
    }

    // In both skins the placeholder of a remembered password fits before the eye in the field.
    void rememberedPlaceholderFitsBeforeTheEye_data() { Skins(); }
    void rememberedPlaceholderFitsBeforeTheEye()
    {
        QFETCH(QString, folder);
        SkinScope skin(folder);
        // Without AutoLogin the dialog can simply be shown. The remembered password is what brings
        // up the placeholder that is measured.
        Reset("[System]\nLanguage=English\n[Login]\nUser=admin\nRemeberPW=true\nPW="
              + Cipher("Secret12", "admin").toLatin1() + "\n");
        CLogin login;
        login.resize(754, 478);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto* password = Child<QLineEdit>(&login, "linePassword");
        auto* see = Child<QPushButton>(&login, "btnSee");
        QCOMPARE(password->placeholderText(), QStringLiteral("Remembered password"));
        // QLineEdit does not tell where it draws its text, so the option is filled in the way the
        // field does it for itself, and the style is asked for the contents rectangle.
        QStyleOptionFrame opt;
        opt.initFrom(password);
        opt.rect = password->rect();
        opt.lineWidth = password->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, password);
        // Where the field draws its text: its contents less the text margins and the field's own
        // two pixels on each side.
        QRect room = password->style()->subElementRect(QStyle::SE_LineEditContents, &opt, password);
        room = room.marginsRemoved(password->textMargins()).adjusted(2, 0, -2, 0);
        // Moved to dialog coordinates, because the eye is measured there as well and the two
        // rectangles are tested for overlap.
        room.moveTopLeft(password->mapTo(&login, room.topLeft()));
        const QRect eye(see->mapTo(&login, QPoint(0, 0)), see->size());
        // Measured with the font the field has at this moment, which is the smaller one used for
        // the placeholder.
        const int need = password->fontMetrics().horizontalAdvance(password->placeholderText());
        const QString seen = QStringLiteral("text room %1..%2, eye from %3, placeholder %4 px")
                                 .arg(room.left())
                                 .arg(room.right())
                                 .arg(eye.left())
                                 .arg(need);
        // Two conditions are needed: the text area must end before the eye, and the placeholder
        // must fit into that area. Either one alone would let the eye cover the text or the field
        // cut it off.
        QVERIFY2(!room.intersects(eye), qPrintable(seen));
        QVERIFY2(need <= room.width(), qPrintable(seen));
        // Typed text goes back to the field's own, larger size.
        const int placeholderSize = password->fontInfo().pixelSize();
        password->setFocus();
        Type(&login, "x");
        // The first character typed ends the remembered state: the placeholder is taken away and
        // the font grows back.
        QVERIFY(password->placeholderText().isEmpty());
        QVERIFY2(password->fontInfo().pixelSize() > placeholderSize,
                 qPrintable(QStringLiteral("%1 / %2").arg(password->fontInfo().pixelSize()).arg(placeholderSize)));
    }

    void loggingInNoticeSpins()
    {
        CLogining notice;
        CWaitingDialog* spinner = notice.Spinner();
        QCOMPARE(spinner->geometry(), QRect(320, 180, 100, 100));
        // The spinner already turns after construction, before the notice is shown.
        QVERIFY(spinner->IsSpinning());
        QVERIFY(spinner->ShowWhenStopped());
        QCOMPARE(notice.cursor().shape(), Qt::WaitCursor);
        const int before = spinner->Angle();
        // The angle moves with a timer, so the event loop has to run for a while before another
        // value can be seen.
        QTRY_VERIFY(spinner->Angle() != before);
        const int result = RunModal(
            &notice, [&] { return notice.exec(); },
            [&] {
                QTRY_VERIFY(notice.isVisible());
                // The key goes to the notice itself, as it has no field to hold the focus. Escape
                // ends it with 0.
                QTest::keyClick(&notice, Qt::Key_Escape);
            });
        QCOMPARE(result, 0);
    }
};

// These tests build widgets, so this main function creates a full QApplication, unlike the one for
// the credential check.
QTEST_MAIN(TestLoginDialogs)
#include "test_logindialogs.moc"
