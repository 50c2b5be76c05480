/*
 * Types into a four-part IP address editor with simulated keys and checks where the focus ends up,
 * which address text results, and which texts the validator of a single octet accepts. The
 * table-driven tests come in pairs: a _data method fills rows, and Qt Test runs the method of the
 * same base name once per row. Tests that depend on focus first show the window and wait until it
 * is active, because a widget gets keyboard focus only in an active window.
 */
#include "widgetfixture.h"

#include "widgets/iplineedit.h"
#include "widgets/oneiplineedit.h"

#include <QValidator>

class TestIPLineEdit : public QObject
{
    Q_OBJECT

    int FocusedOctet(const CIPLineEdit& ip)
    {
        // Octets count from 0 at the left. The -1 for "no octet focused" matches no expected
        // index, so a comparison made too early cannot pass by chance.
        for (int i = 0; i < 4; ++i)
            if (ip.Octet(i)->hasFocus())
                return i;
        return -1;
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    void octetJump_data()
    {
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("focus");
        QTest::newRow("192 moves on") << 0 << ""
                                      << "192"
                                      << "192..." << 1;
        QTest::newRow("35 moves on") << 0 << ""
                                     << "35"
                                     << "35..." << 1;
        QTest::newRow("26 moves on") << 0 << ""
                                     << "26"
                                     << "26..." << 1;
        // 25 can still grow to 250..255, so the focus stays. With 26 or 35 a third digit gives at
        // least 260 or 350, both above 255, so those octets are complete after two digits.
        QTest::newRow("25 waits") << 0 << ""
                                  << "25"
                                  << "25..." << 0;
        QTest::newRow("19 waits") << 0 << ""
                                  << "19"
                                  << "19..." << 0;
        // The 6 would make 256, so it is dropped: the text stays 25 and the focus does not move.
        QTest::newRow("256 refused after 25") << 0 << ""
                                              << "256"
                                              << "25..." << 0;
        // After "30" the focus is already in octet 1, so the last 0 lands there and the address
        // reads 30.0 with two empty octets.
        QTest::newRow("300: 30 moves on, 0 goes to the next") << 0 << ""
                                                              << "300"
                                                              << "30.0.." << 1;
        QTest::newRow("lone zero replaced") << 1 << "0"
                                            << "7"
                                            << ".7.." << 1;
        QTest::newRow("last octet never moves") << 3 << ""
                                                << "254"
                                                << "...254" << 3;
        QTest::newRow("0 then 5 gives 5") << 2 << ""
                                          << "05"
                                          << "..5." << 2;
    }

    void octetJump()
    {
        QFETCH(int, octet);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, address);
        QFETCH(int, focus);
        CIPLineEdit ip;
        ip.resize(160, 24);
        ip.show();
        QVERIFY(QTest::qWaitForWindowActive(&ip));
        ip.Octet(octet)->setText(start);
        ip.Octet(octet)->setFocus();
        // The key loop sends to whichever widget has the focus, so typing must not start until the
        // wanted octet really holds it.
        QTRY_COMPARE(FocusedOctet(ip), octet);
        // The focus widget is looked up again for each key, so digits typed after a jump go to the
        // next octet, as they would for a user.
        for (const QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QCOMPARE(FocusedOctet(ip), focus);
        QCOMPARE(ip.GetIPText(), address);
    }

    void anyKeyReleaseOnThreeDigitsMovesOn()
    {
        CIPLineEdit ip;
        ip.show();
        QVERIFY(QTest::qWaitForWindowActive(&ip));
        // SetOctet takes the value first and the index second: this puts 10 into octet 1.
        ip.SetOctet(10, 1);
        ip.SetOctet(192, 0);
        ip.Octet(0)->setFocus();
        QTRY_COMPARE(FocusedOctet(ip), 0);
        // The left arrow changes no text. The move comes from the key release finding three digits
        // in the octet.
        QTest::keyClick(ip.Octet(0), Qt::Key_Left);
        QCOMPARE(FocusedOctet(ip), 1);
        // The next octet's text is selected, so typing replaces it.
        QCOMPARE(ip.Octet(1)->selectedText(), QString("10"));
    }

    void focusOnTheFieldGoesToTheFirstOctet()
    {
        QWidget host;
        // A second focusable widget takes the focus first, so that focusing the IP field
        // afterwards is a real change.
        auto* before = new QLineEdit(&host);
        auto* ip = new CIPLineEdit(&host);
        ip->move(0, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        before->setFocus();
        ip->setFocus();
        QTRY_VERIFY(ip->Octet(0)->hasFocus());
    }

    void validatorRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("0") << "0" << true;
        QTest::newRow("05 pasted") << "05" << true;
        QTest::newRow("99") << "99" << true;
        QTest::newRow("199") << "199" << true;
        QTest::newRow("249") << "249" << true;
        QTest::newRow("255") << "255" << true;
        QTest::newRow("256") << "256" << false;
        QTest::newRow("300") << "300" << false;
        QTest::newRow("999") << "999" << false;
        QTest::newRow("012") << "012" << false;
    }

    void validatorRules()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        COneIPLineEdit octet;
        int pos = 0;
        // Only Acceptable counts as a yes; Intermediate and Invalid both compare as false.
        QCOMPARE(octet.validator()->validate(text, pos) == QValidator::Acceptable, acceptable);
    }

    void octetAccess()
    {
        CIPLineEdit ip;
        QVERIFY(ip.HasEmptyOctet());
        QCOMPARE(ip.GetIPText(), QString("..."));
        QVERIFY(ip.SetOctet(192, 0));
        QVERIFY(ip.SetOctet(168, 1));
        QVERIFY(ip.SetOctet(0, 2));
        // The value 5 would fit an octet, so these two refusals come from the index alone, which
        // must be 0 to 3.
        QVERIFY(!ip.SetOctet(5, 4));
        QVERIFY(!ip.SetOctet(5, -1));
        QCOMPARE(ip.GetOctet(0), qint64(192));
        QCOMPARE(ip.GetOctet(3), qint64(0)); // empty reads 0
        // An index out of range reads -1, which differs from the 0 of an empty octet. To tell an
        // empty octet from a typed 0, use HasEmptyOctet or the text.
        QCOMPARE(ip.GetOctet(7), qint64(-1));
        QCOMPARE(ip.GetIPText(), QString("192.168.0."));
        QVERIFY(ip.HasEmptyOctet());
        ip.SetOctet(1, 3);
        QVERIFY(!ip.HasEmptyOctet());
        QCOMPARE(ip.Octet(2)->text(), QString("0"));
    }
};

QTEST_MAIN(TestIPLineEdit)
#include "test_iplineedit.moc"
