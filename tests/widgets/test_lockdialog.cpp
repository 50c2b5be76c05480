/*
 * Exercises the screen lock dialog: what unlocks it, what it refuses, and how long it makes the
 * user wait after a wrong password. The dialog gets its stored password from a callback and the
 * time from a fake clock, so a test can count password lookups and end a wait by moving the clock.
 * Dialogs run with exec block the test, so those tests queue their input on a timer before the
 * call. One test instead goes through LockUntilUnlocked and the real user store.
 */
#include "widgetfixture.h"

#include "core/blowfish.h"
#include "data/xmluserinfo.h"
#include "mainwindow/lockdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

class TestLockDialog : public QObject
{
    Q_OBJECT
    widgetfixture::FakeClock m_clock;
    // Encrypted form of "s3cret!" for the user "operator". It is made once in initTestCase, before
    // the data tables that use it are built.
    QString m_stored;
    // Lookups of the stored password, added up over all dialogs of the run, so only differences
    // between two readings mean something.
    int m_reads = 0;

    CLockDialog* MakeDialog()
    {
        // The dialog has no parent, so the caller must own it; the tests wrap it in a unique_ptr.
        // For a user other than "operator" the callback returns an empty string, meaning no stored
        // password.
        auto* dialog = new CLockDialog(
            nullptr,
            [this](const QString& user) {
                ++m_reads;
                return user == "operator" ? m_stored : QString();
            },
            m_clock.Fn());
        dialog->resize(325, 169);
        return dialog;
    }

    void Type(CLockDialog* dialog, const QString& password)
    {
        // The text is replaced, not appended, and then confirmed with a real mouse click, which
        // has no effect while the button is disabled.
        auto* edit = dialog->findChild<QLineEdit*>("linePassword");
        edit->setText(password);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        CAppContext::GetInstance()->strUserName = "operator";
        // Here 1 means success. The user name goes into the encryption, so it has to be the name
        // the dialog looks up.
        QCOMPARE(EncryptPasswordToHex("s3cret!", m_stored, "operator"), 1);
    }

    void rightPasswordUnlocks()
    {
        std::unique_ptr<CLockDialog> dialog(MakeDialog());
        QCOMPARE(dialog->Title(), QString("Screen Locked"));
        QVERIFY(dialog->findChild<QToolButton*>("close")->isHidden());
        QVERIFY(dialog->findChild<QLineEdit*>("linePassword")->echoMode() == QLineEdit::Password);
        int result = -1;
        // exec does not return until the dialog ends, so the typing is queued first and runs
        // inside the dialog's own event loop.
        QTimer::singleShot(0, dialog.get(), [&] { Type(dialog.get(), "s3cret!"); });
        result = dialog->exec();
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(dialog->IsUnlocked());
    }

    void emptyAndWrongPasswordsKeepItLocked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << ""
                               << "Please enter the password.";
        QTest::newRow("wrong") << "guess"
                               << "Wrong password.";
        QTest::newRow("case differs") << "S3CRET!"
                                      << "Wrong password.";
        // This row fails if the typed text is ever compared directly with what is stored, which
        // would make the cipher text a working password.
        QTest::newRow("the stored cipher text itself") << m_stored << "Wrong password.";
    }

    void emptyAndWrongPasswordsKeepItLocked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        std::unique_ptr<CLockDialog> dialog(MakeDialog());
        dialog->show();
        Type(dialog.get(), typed);
        QVERIFY(!dialog->IsUnlocked());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>("labError")->text(), error);
        QCOMPARE(dialog->findChild<QLineEdit*>("linePassword")->text(), typed); // the typed text stays
    }

    void wrongPasswordDelaysTheNextTry()
    {
        std::unique_ptr<CLockDialog> dialog(MakeDialog());
        dialog->show();
        auto* ok = dialog->findChild<QPushButton*>("btnOk");
        Type(dialog.get(), "guess");
        // The button comes back only after the fake clock has moved past the wait, so this state
        // is stable however slowly the test runs.
        QVERIFY(!ok->isEnabled());
        // Even a direct call during the wait is refused, right password or not.
        const int reads = m_reads;
        // The slot is invoked by name to get round the disabled button. The unchanged lookup count
        // shows that the refusal comes before the password is even read.
        dialog->findChild<QLineEdit*>("linePassword")->setText("s3cret!");
        QMetaObject::invokeMethod(dialog.get(), "slo_btnOk_click");
        QVERIFY(!dialog->IsUnlocked());
        QCOMPARE(m_reads, reads);

        m_clock.now += CLockDialog::RetryDelayMs(1);
        // Moving the fake clock is not enough by itself: the dialog notices it at its next timer
        // tick, which runs in real time.
        QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 5000);
        Type(dialog.get(), "guess again");
        QVERIFY(!ok->isEnabled());
        // Two failures in a row cost 2000 ms, so these 1000 ms cover only half of the wait.
        m_clock.now += CLockDialog::RetryDelayMs(1);
        // The second wait is longer: the dialog's next look at the clock keeps the button off.
        auto* wait = dialog->findChild<QTimer*>(QStringLiteral("retryWait"));
        QVERIFY(wait && wait->isActive());
        // One real tick has to pass first; without it the button would be off merely because the
        // dialog had not looked at the clock yet.
        QVERIFY(QSignalSpy(wait, &QTimer::timeout).wait(5000));
        QVERIFY(!ok->isEnabled());
        m_clock.now += CLockDialog::RetryDelayMs(2);
        QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 5000);
        // The right password now unlocks, without clearing the error first.
        Type(dialog.get(), "s3cret!");
        QVERIFY(dialog->IsUnlocked());
    }

    void retryDelays_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("ms");
        // The delay starts at 1000 ms and doubles per failure: the fifth gives 1000 * 16 = 16000,
        // and the sixth would give 32000 but is held at 30000. The row for 100 shows that a large
        // count stays at the limit and does not overflow.
        QTest::newRow("none") << 0 << qint64(0);
        QTest::newRow("1") << 1 << qint64(1000);
        QTest::newRow("2") << 2 << qint64(2000);
        QTest::newRow("3") << 3 << qint64(4000);
        QTest::newRow("5") << 5 << qint64(16000);
        QTest::newRow("6 capped") << 6 << qint64(30000);
        QTest::newRow("100 capped") << 100 << qint64(30000);
    }

    void retryDelays()
    {
        QFETCH(int, failures);
        QFETCH(qint64, ms);
        QCOMPARE(CLockDialog::RetryDelayMs(failures), ms);
    }

    void escapeAndCloseRequestsAreRefused()
    {
        std::unique_ptr<CLockDialog> dialog(MakeDialog());
        bool stillOpen = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
            dialog->close(); // what the window manager's close asks for
            dialog->reject();
            // Visibility is noted before the right password is typed, because by the time exec
            // returns the dialog is hidden in any case.
            stillOpen = dialog->isVisible();
            Type(dialog.get(), "s3cret!");
        });
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        QVERIFY(stillOpen);
    }

    // Esc where the operator types (the password field inside the content form) leaves the whole
    // lock shown and working: the form stays, and the right password still unlocks.
    void escapeInThePasswordFieldKeepsTheLockWhole()
    {
        std::unique_ptr<CLockDialog> dialog(MakeDialog());
        // The content form is a QDialog of its own, and a QDialog hides itself on Esc by default.
        // That would leave the lock up with no password field in it.
        auto* form = dialog->findChild<QDialog*>("CLockDialogClass");
        QVERIFY(form);
        bool formVisible = false;
        bool dialogVisible = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            auto* edit = dialog->findChild<QLineEdit*>("linePassword");
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Escape);
            QTest::keyClick(edit, Qt::Key_Escape);
            formVisible = form->isVisible();
            dialogVisible = dialog->isVisible();
            Type(dialog.get(), "s3cret!");
        });
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        QVERIFY(formVisible);
        QVERIFY(dialogVisible);
        QVERIFY(dialog->IsUnlocked());
    }

    // The user document's stored password; the lock runs again when it is ended any other way.
    void lockRunsUntilTheStoredPasswordIsTyped()
    {
        XMLUserInfo store;
        USER_INFO user;
        user.name = "operator";
        QCOMPARE(EncryptPasswordToHex("from the store", user.pwd, user.name), 1);
        // 0 means the user was added. LockUntilUnlocked takes no callback, so the password has to
        // be in the user store before the lock starts.
        QCOMPARE(XMLUserInfo::AddUser(user), 0);

        int shown = 0;
        QTimer poll;
        // LockUntilUnlocked blocks, so this timer acts from inside its event loop: the first
        // dialog it sees is hidden, and the next one gets the right password.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<CLockDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            ++shown;
            if (shown == 1) {
                dialog->hide(); // ended from outside without the password
            } else {
                dialog->findChild<QLineEdit*>("linePassword")->setText("from the store");
                dialog->findChild<QPushButton*>("btnOk")->click();
            }
        });
        poll.start(20);
        CLockDialog::LockUntilUnlocked();
        // Exactly two: a lock that gave up after the first dialog would leave 1.
        QCOMPARE(shown, 2);
    }

    void noUserNeverUnlocks()
    {
        // With no user name the lookup gives an empty password. Typing nothing must not count as a
        // match for it.
        CAppContext::GetInstance()->strUserName.clear();
        std::unique_ptr<CLockDialog> dialog(MakeDialog());
        dialog->show();
        Type(dialog.get(), "");
        Type(dialog.get(), "s3cret!");
        QVERIFY(!dialog->IsUnlocked());
        CAppContext::GetInstance()->strUserName = "operator";
    }
};

QTEST_MAIN(TestLockDialog)
#include "test_lockdialog.moc"
