// The administrator password rules: character filter, strength grade and bars, the order of
// the checks, and the growing wait after failed attempts.
#include <QtTest>

#include "pages/login/attemptthrottle.h"
#include "pages/login/passwordrules.h"

#include <QValidator>

// Checks the password rules and the attempt throttle as plain logic, with no window. Grading,
// check order and filtering are table-driven: Qt Test calls each test function once per row of its
// _data partner, and the rows share no state. The throttle test is one continuous sequence
// instead, where every step builds on the failures and the clock left by the step before.
class TestPasswordRules : public QObject
{
    Q_OBJECT

private slots:
    // The grade is the number of character classes present: lower case, upper case, digits and
    // punctuation. Length plays no part, so the five characters of aB1#x still reach 4.
    void grade_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("grade");
        QTest::addColumn<int>("bars");
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("eight lower-case") << "abcdefgh" << 1 << 1;
        QTest::newRow("lower and a digit") << "abcdefg1" << 2 << 2;
        QTest::newRow("three classes light two bars") << "Abcdefg1" << 3 << 2;
        QTest::newRow("all four") << "Abcdef1!" << 4 << 3;
        QTest::newRow("short, all four") << "aB1#x" << 4 << 3;
        QTest::newRow("each class counts once") << "1111aaaa" << 2 << 2;
        QTest::newRow("punctuation only") << "!@#$%^&*" << 1 << 1;
    }

    void grade()
    {
        QFETCH(QString, password);
        QFETCH(int, grade);
        QFETCH(int, bars);
        QCOMPARE(CPasswordRules::Grade(password), grade);
        // Bars do not simply follow the grade: grades 0, 1, 2, 3 and 4 light 0, 1, 2, 2 and 3
        // bars.
        QCOMPARE(CPasswordRules::LitBars(grade), bars);
    }

    // The failed number tells which check stopped: 1 empty, 2 under eight characters, 3
    // confirmation empty, 4 confirmation different, 5 a single character class, 0 none. Field 1 is
    // the password and 2 the confirmation; the password's message is hidden just when the
    // confirmation is at fault.
    void checkOrder_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("hidesPasswordMessage");
        QTest::newRow("empty password") << ""
                                        << "" << 1 << 1 << false;
        QTest::newRow("empty password, confirm typed") << ""
                                                       << "abc" << 1 << 1 << false;
        QTest::newRow("seven characters") << "Abcde1!"
                                          << "Abcde1!" << 2 << 1 << false;
        QTest::newRow("short, all four classes") << "aB1#x"
                                                 << "" << 2 << 1 << false;
        // Sits on two limits at once: eight characters and two classes are just enough.
        QTest::newRow("exactly eight passes the length") << "abcdefg1"
                                                         << "abcdefg1" << 0 << 0 << false;
        QTest::newRow("confirm empty") << "abcdefg1"
                                       << "" << 3 << 2 << true;
        QTest::newRow("confirm differs in case") << "abcdefg1"
                                                 << "ABCDEFG1" << 4 << 2 << true;
        QTest::newRow("one class only") << "abcdefgh"
                                        << "abcdefgh" << 5 << 1 << false;
        QTest::newRow("length comes before confirm") << "abc"
                                                     << "" << 2 << 1 << false;
        // Breaks checks 4 and 5 together, so it fails if their order is swapped.
        QTest::newRow("confirm comes before the classes") << "abcdefgh"
                                                          << "abcdefgX" << 4 << 2 << true;
        QTest::newRow("all pass") << "Abcdef1!"
                                  << "Abcdef1!" << 0 << 0 << false;
    }

    void checkOrder()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(int, failed);
        QFETCH(int, field);
        QFETCH(bool, hidesPasswordMessage);
        const CPasswordRules::Result r = CPasswordRules::Check(password, confirm);
        QCOMPARE(r.failedCheck, failed);
        QCOMPARE(int(r.field), field);
        QCOMPARE(r.hideOther, hidesPasswordMessage);
        QCOMPARE(r.Passed(), failed == 0);
        QCOMPARE(r.key.isEmpty(), failed == 0);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters and digits") << "Abc123" << true;
        // These are 29 of the 32 ASCII punctuation characters; the other three, backslash and both
        // square brackets, are refused in the rows below.
        QTest::newRow("every listed punctuation") << "-`=;',./~!@#$%^&*()_+|{}:\"<>?" << true;
        QTest::newRow("space") << "abc def" << false;
        QTest::newRow("backslash") << "abc\\def" << false;
        QTest::newRow("left bracket") << "abc[" << false;
        QTest::newRow("right bracket") << "abc]" << false;
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("abcä") << false;
        QTest::newRow("tab") << "abc\tdef" << false;
        QTest::newRow("longest") << QString(CPasswordRules::kMaxPasswordLength, 'a') << true;
        QTest::newRow("one too long") << QString(CPasswordRules::kMaxPasswordLength + 1, 'a') << false;
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QObject owner;
        QValidator* validator = CPasswordRules::NewValidator(&owner);
        int pos = 0;
        QCOMPARE(validator->validate(text, pos) == QValidator::Acceptable, accepted);
        // Invalid is required, not Intermediate, because a line edit blocks input that is Invalid
        // but lets Intermediate text be typed.
        if (!accepted)
            QCOMPARE(validator->validate(text, pos), QValidator::Invalid);
    }

    void throttleGrowsAndResets()
    {
        qint64 now = 0;
        // The throttle reads the time through this lambda, which refers to the local variable, so
        // the test moves the clock without sleeping.
        CAttemptThrottle throttle([&now]() { return now; });
        // Three failures are free, the fourth costs 1000 ms, and the wait then doubles up to a cap
        // of 30000, where doubling 16000 would give 32000.
        const qint64 expected[] = {0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
        for (qint64 delay : expected) {
            throttle.RecordFailure();
            QCOMPARE(throttle.MsUntilAllowed(), delay);
            now += 500;
            QCOMPARE(throttle.MsUntilAllowed(), qMax<qint64>(0, delay - 500));
            // Together with the 500 above, the clock ends 500 ms past the wait. The fourth failure
            // comes at 1500 and blocks until 2500; the fifth comes at 3000.
            now += delay;
        }
        throttle.RecordSuccess();
        throttle.RecordFailure();
        // After a success the count starts over, so this failure is a free first one again instead
        // of costing 30000 ms.
        QCOMPARE(throttle.MsUntilAllowed(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPasswordRules)
#include "test_passwordrules.moc"
