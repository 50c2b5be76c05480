// The rights vocabulary without widgets: stored menu-right texts, channel-right tests, merging and
// restricting maps, and the labels of the menu-right boxes.
#include <QtTest>

#include "widgetfixture.h"

#include "core/blowfish.h"
#include "pages/users/rightsmodel.h"

// Rows from the _data functions feed the test of the same name, and the fixed bit values in them
// pin what stored rights mean. CRightsModel is used through static calls and the class has no
// members, so the tests share no data and can run in any order once initTestCase has set up the
// fixture.
class TestRightsModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgetfixture::Setup(); }

    void encodeDecode_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("owner");
        // 65535 is 0xFFFF, the widest mask of the sixteen menu bits.
        QTest::newRow("admin full") << 65535 << "admin";
        QTest::newRow("live only") << 0x8000 << "viewer";
        QTest::newRow("none") << 0 << "nobody";
        // The owner goes into the encryption as the key, so quotes and dashes must pass through as
        // plain characters.
        QTest::newRow("quoted owner") << 0x0101 << "o'brien\"--";
        QTest::newRow("non-ascii owner") << 0x4000 << QStringLiteral("Jürgen");
    }
    void encodeDecode()
    {
        QFETCH(int, mask);
        QFETCH(QString, owner);
        const QString hex = CRightsModel::EncodeMenuRight(mask, owner);
        QVERIFY(!hex.isEmpty());
        // The text must already be in upper case, since comparing it with its own toUpper() fails
        // on any lower-case hex digit.
        QCOMPARE(hex, hex.toUpper());
        QCOMPARE(CRightsModel::DecodeMenuRight(hex, owner), mask);
        // Another owner's text never grants anything.
        QCOMPARE(CRightsModel::DecodeMenuRight(hex, owner + QStringLiteral("x")), 0);
        // The stored form is the decimal text.
        QString plain;
        // Decrypting without CRightsModel pins the stored format itself. If Encode and Decode
        // changed together the round trip above would still pass, but this would not: 0x8000 has
        // to be stored as "32768".
        QVERIFY(DecryptPasswordFromHex(hex, plain, owner));
        QCOMPARE(plain, QString::number(mask));
    }

    void decodeRefuses_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("expected");
        QString digits;
        // Both texts are encrypted for "u", and their rows must name the same owner. With another
        // one the result would come from the wrong key and not from the content.
        EncryptPasswordToHex(QStringLiteral("abc"), digits, QStringLiteral("u"));
        QString leading;
        EncryptPasswordToHex(QStringLiteral("12abc"), leading, QStringLiteral("u"));
        QTest::newRow("empty") << QString() << "u" << 0;
        // Sixteen characters is the length of one whole block in hex, so it is the characters that
        // are refused here and not the length.
        QTest::newRow("not hex") << "ZZZZZZZZZZZZZZZZ"
                                 << "u" << 0;
        // Twelve hex digits are 6 bytes, while Blowfish works on blocks of 8.
        QTest::newRow("half block") << "0123456789AB"
                                    << "u" << 0;
        QTest::newRow("no digits") << digits << "u" << 0;
        // An empty owner gets no rights even from a text encoded for that same empty owner: 7 goes
        // in and 0 must come out.
        QTest::newRow("empty owner") << CRightsModel::EncodeMenuRight(7, QString()) << QString() << 0;
        // Decoding reads the digits at the front and stops at the first other character, so
        // "12abc" gives 12. QString::toInt would give 0 for it.
        QTest::newRow("leading digits") << leading << "u" << 12;
    }
    // A refused text gives 0, the same value as a stored mask without rights, so a caller can't
    // tell the two apart.
    void decodeRefuses()
    {
        QFETCH(QString, hex);
        QFETCH(QString, owner);
        QFETCH(int, expected);
        QCOMPARE(CRightsModel::DecodeMenuRight(hex, owner), expected);
    }

    void channelTest_data()
    {
        QTest::addColumn<ChannelRight>("map");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("granted");
        const ChannelRight both{{"admin", "admin"}, {"add", "add"}};
        // The key is device and channel, the value a decimal bit mask. "3" is 1 + 2, so bits 0x1
        // and 0x2 are granted and 0x4 is not. The key has to match as a whole: neither "12:1" nor
        // "1:0" gets anything from "12:0".
        const ChannelRight three{{"12:0", "3"}};
        QTest::newRow("all channels") << CRightsModel::AllChannels() << "5:9" << 0x10 << true;
        QTest::newRow("no channels") << CRightsModel::NoChannels() << "5:9" << 0x1 << false;
        // With both entries in one map the admin entry decides, and a channel that isn't listed is
        // still granted.
        QTest::newRow("admin before add") << both << "1:0" << 0x8 << true;
        QTest::newRow("3 preview") << three << "12:0" << 0x1 << true;
        QTest::newRow("3 playback") << three << "12:0" << 0x2 << true;
        QTest::newRow("3 backup") << three << "12:0" << 0x4 << false;
        QTest::newRow("3 other channel") << three << "12:1" << 0x1 << false;
        QTest::newRow("3 other device") << three << "1:0" << 0x1 << false;
        // A value that can't be read as a number grants nothing.
        QTest::newRow("not a number") << ChannelRight{{"12:0", "x"}} << "12:0" << 0x1 << false;
        QTest::newRow("empty map") << ChannelRight() << "12:0" << 0x1 << false;
    }
    void channelTest()
    {
        QFETCH(ChannelRight, map);
        QFETCH(QString, key);
        QFETCH(int, bit);
        QFETCH(bool, granted);
        QCOMPARE(CRightsModel::HasChannelRight(map, key, bit), granted);
    }

    void mergeAndRestrict()
    {
        ChannelRight target{{"12:0", "2"}, {"12:1", "2"}};
        // Values are joined key by key: 2 with 1 gives 3, while "12:1", absent from the second
        // map, keeps its 2.
        CRightsModel::MergeChannelRights(target, {{"12:0", "1"}});
        QCOMPARE(target, (ChannelRight{{"12:0", "3"}, {"12:1", "2"}}));
        // A key the target lacks is added with its value, and 2 with 16 gives 18.
        CRightsModel::MergeChannelRights(target, {{"13:4", "8"}, {"12:1", "16"}});
        QCOMPARE(target, (ChannelRight{{"12:0", "3"}, {"12:1", "18"}, {"13:4", "8"}}));

        ChannelRight user{{"12:0", "3"}, {"13:4", "1"}};
        // The second map is the upper limit: 3 limited by 1 leaves 1. A channel the limit doesn't
        // list stays in the map with "0" instead of being removed, and "99:0", which the user
        // never had, is not added.
        CRightsModel::RestrictChannelRights(user, {{"12:0", "1"}, {"99:0", "31"}});
        QCOMPARE(user, (ChannelRight{{"12:0", "1"}, {"13:4", "0"}}));
    }

    void offeredBits()
    {
        const QVector<int> admin = CRightsModel::OfferedBits(QStringLiteral("admin"));
        const QVector<int> other = CRightsModel::OfferedBits(QStringLiteral("operators"));
        // Sixteen bits less the four that are not offered leave 12. Any role but admin also loses
        // MENU_RIGHT_USER, which leaves 11.
        QCOMPARE(admin.size(), 12);
        QCOMPARE(other.size(), 11);
        QVERIFY(admin.contains(MENU_RIGHT_USER));
        QVERIFY(!other.contains(MENU_RIGHT_USER));
        for (int never : {MENU_RIGHT_ACCESS, MENU_RIGHT_INTERCOM, MENU_RIGHT_VIDEO_WALL, MENU_RIGHT_PEOPLE_COUNTING})
            QVERIFY(!admin.contains(never));
        // 0x1E00 covers four bits, 0x200 to 0x1000, so admin gets 0xE1FF. The empty role name
        // counts as a role other than admin and also loses 0x4, which gives 0xE1FB.
        QCOMPARE(CRightsModel::OfferedMask(QStringLiteral("admin")), 0xFFFF & ~0x1E00);
        QCOMPARE(CRightsModel::OfferedMask(QString()), 0xFFFF & ~0x1E00 & ~0x4);
        // Table order: highest bit first.
        for (int i = 1; i < admin.size(); ++i)
            QVERIFY(admin[i - 1] > admin[i]);
    }

    void labelToBit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bits");
        QTest::newRow("live") << "Live View" << 0x8000;
        QTest::newRow("devices") << "Devices" << 0x80;
        QTest::newRow("device setup") << "Device Setup" << 0x40;
        QTest::newRow("system") << "System settings" << 0x2;
        // LabelToBit still knows a right that is not offered: 0x1000 lies inside the 0x1E00 that
        // OfferedMask leaves out.
        QTest::newRow("hidden access") << "Access control" << 0x1000;
        // An unknown label gives 0, so adding its result to a mask changes nothing.
        QTest::newRow("unknown") << "Coffee" << 0;
    }
    void labelToBit()
    {
        QFETCH(QString, text);
        QFETCH(int, bits);
        QCOMPARE(CRightsModel::LabelToBit(text), bits);
    }

    void everyLabelTranslated()
    {
        for (const CRightsModel::MenuRightLabel& l : CRightsModel::MenuRightLabels()) {
            const QString key = QString::fromLatin1(l.key);
            // Translate giving back the key itself is taken as a missing text. The key is also the
            // failure message, which names the label at fault.
            QVERIFY2(CInitLanguage::GetInstance()->Translate(key) != key, l.key);
            // The way back from the shown text to the bit only works if no two rights share a
            // translation, so this also catches a duplicate text in the language data.
            QCOMPARE(CRightsModel::LabelToBit(CInitLanguage::GetInstance()->Translate(key)), l.bit);
        }
    }

    void names()
    {
        QVERIFY(CRightsModel::NameFits(QStringLiteral("o'brien\"--")));
        QVERIFY(CRightsModel::NameFits(QString(32, QLatin1Char('a'))));
        QVERIFY(!CRightsModel::NameFits(QString(33, QLatin1Char('a'))));
        // These are only 22 characters, but U+00FC takes two bytes in UTF-8: 22 + 11 = 33, one
        // more than fits. The limit counts bytes, not characters.
        QVERIFY(!CRightsModel::NameFits(QString(11, QChar(0x00FC)) + QStringLiteral("abcdefghijk"))); // 33 bytes
        QVERIFY(!CRightsModel::NameFits(QString()));
        // The longest name with the longest password still reads back.
        const QString name(CRightsModel::kMaxNameBytes, QLatin1Char('n'));
        // The name is the key for the password, so both limits are tried together at their full
        // length.
        const QString pwd(CRightsModel::kMaxPasswordBytes, QLatin1Char('p'));
        QString hex, back;
        QVERIFY(EncryptPasswordToHex(pwd, hex, name));
        QVERIFY(DecryptPasswordFromHex(hex, back, name));
        QCOMPARE(back, pwd);
    }

    void moveBetweenRoles()
    {
        // A user of a 0xC000 role moved to a 0x8000 role keeps only 0x8000.
        const int user = CRightsModel::DecodeMenuRight(CRightsModel::EncodeMenuRight(0xC000, "u"), "u");
        // Each mask is decoded with the name it was encoded for, since a text read under another
        // name gives 0. Only the decoded numbers can be combined.
        const int role = CRightsModel::DecodeMenuRight(CRightsModel::EncodeMenuRight(0x8000, "r"), "r");
        QCOMPARE(user & role, 0x8000);
    }
};

QTEST_MAIN(TestRightsModel)
#include "test_rightsmodel.moc"
