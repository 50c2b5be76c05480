/*
 * Tests the Blowfish cipher, its hex helpers and the functions that turn a password into hex text
 * and back. The cipher tests compare known vectors, then check chaining, partial blocks and key
 * length, while the password tests check the layout, the refusals and the key in use. That
 * password key is shared by the whole process, so it has to be put back to its default between
 * tests. Refusal tests fill the output beforehand and check that a failed call leaves it alone.
 */
#include <QtTest>

#include "core/blowfish.h"

namespace {
// Takes the key as raw bytes, not hex, and writes into a second buffer, so the overload with
// separate input and output is covered here. The callers pass plain texts of one whole 8-byte
// block.
QByteArray EcbEncrypt(const QByteArray& key, const QByteArray& plain)
{
    CBlowfish bf(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
    QByteArray out(plain.size(), '\0');
    bf.Encrypt(reinterpret_cast<const unsigned char*>(plain.constData()), reinterpret_cast<unsigned char*>(out.data()),
               plain.size(), BlowfishEcb);
    return out;
}
} // namespace

class TestBlowfish : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, but only after
    // the matching _data function has run.
    void init() { SetPasswordCipherKey(DefaultPasswordCipherKey()); }

    // Eric Young's published ECB vectors and two of his variable-key-length ones.
    void publishedVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("zero") << QByteArray("0000000000000000") << QByteArray("0000000000000000")
                              << QByteArray("4EF997456198DD78");
        QTest::newRow("ones") << QByteArray("FFFFFFFFFFFFFFFF") << QByteArray("FFFFFFFFFFFFFFFF")
                              << QByteArray("51866FD5B85ECB8A");
        QTest::newRow("3000") << QByteArray("3000000000000000") << QByteArray("1000000000000001")
                              << QByteArray("7D856F9A613063F2");
        QTest::newRow("1111") << QByteArray("1111111111111111") << QByteArray("1111111111111111")
                              << QByteArray("2466DD878B963C9D");
        QTest::newRow("0123") << QByteArray("0123456789ABCDEF") << QByteArray("1111111111111111")
                              << QByteArray("61F9C3802281B096");
        QTest::newRow("1111b") << QByteArray("1111111111111111") << QByteArray("0123456789ABCDEF")
                               << QByteArray("7D0CC630AFDA1EC7");
        QTest::newRow("FEDC") << QByteArray("FEDCBA9876543210") << QByteArray("0123456789ABCDEF")
                              << QByteArray("0ACEAB0FC6A0A28D");
        QTest::newRow("7CA1") << QByteArray("7CA110454A1A6E57") << QByteArray("01A1D6D039776742")
                              << QByteArray("59C68245EB05282B");
        // The last two rows use the same plain text with keys of 1 byte and 24 bytes, while the
        // rows above use 8-byte keys.
        QTest::newRow("key1") << QByteArray("F0") << QByteArray("FEDCBA9876543210") << QByteArray("F9AD597C49DB005E");
        QTest::newRow("key24") << QByteArray("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677")
                               << QByteArray("FEDCBA9876543210") << QByteArray("05044B62FA52D080");
    }

    void publishedVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        const QByteArray k = QByteArray::fromHex(key);
        const QByteArray c = EcbEncrypt(k, QByteArray::fromHex(plain));
        // The comparison is on hex text, so the vectors in the table must be in upper case, as
        // BytesToHex writes them.
        QCOMPARE(BytesToHex(c), cipher);

        // The way back goes through a single block instead of a buffer call. This also checks that
        // BytesToBlock and BlockToBytes agree on byte order with Encrypt.
        CBlowfish bf(reinterpret_cast<const unsigned char*>(k.constData()), k.size());
        BlowfishBlock block = BytesToBlock(reinterpret_cast<const unsigned char*>(c.constData()));
        bf.DecryptBlock(block);
        unsigned char back[8];
        BlockToBytes(block, back);
        QCOMPARE(BytesToHex(QByteArray(reinterpret_cast<const char*>(back), 8)), plain);
    }

    void chainedModesRoundTripAndDiffer()
    {
        const QByteArray key = QByteArray::fromHex("0123456789ABCDEF");
        CBlowfish bf(reinterpret_cast<const unsigned char*>(key.constData()), key.size(), BlowfishBlock(1, 2));
        const QByteArray plain(32, 'x'); // equal blocks: ECB repeats, CBC/CFB must not
        QByteArray results[3];
        // The mode number is also the index into results, where 0 is ECB. Encrypt and Decrypt work
        // in place here, so the cipher text is stored before buf is deciphered.
        for (int mode = 0; mode < 3; ++mode) {
            QByteArray buf = plain;
            bf.Encrypt(reinterpret_cast<unsigned char*>(buf.data()), buf.size(), mode);
            results[mode] = buf;
            QByteArray again = plain; // the chain restarts on every call
            bf.Encrypt(reinterpret_cast<unsigned char*>(again.data()), again.size(), mode);
            QCOMPARE(again, buf);
            bf.Decrypt(reinterpret_cast<unsigned char*>(buf.data()), buf.size(), mode);
            QCOMPARE(buf, plain);
        }
        // Bytes 0 to 7 and 8 to 15 are the first two cipher blocks, made from equal plain blocks.
        QCOMPARE(results[0].mid(0, 8), results[0].mid(8, 8));
        QVERIFY(results[1].mid(0, 8) != results[1].mid(8, 8));
        QVERIFY(results[2].mid(0, 8) != results[2].mid(8, 8));
    }

    void oddLengthsAndLongKeys()
    {
        const QByteArray key = QByteArray::fromHex("0123456789ABCDEF");
        CBlowfish bf(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
        // Twelve bytes are one whole block and a half. Encrypt must leave the entire buffer as it
        // was, the first whole block included.
        QByteArray twelve(12, 'a');
        bf.Encrypt(reinterpret_cast<unsigned char*>(twelve.data()), twelve.size(), BlowfishEcb);
        QCOMPARE(twelve, QByteArray(12, 'a'));

        // Only the first 56 bytes of a key count. The 70 bytes made here all differ, because steps
        // of 7 do not repeat within 256 values, so the 14 dropped bytes are not a copy of earlier
        // ones.
        QByteArray longKey;
        for (int i = 0; i < 70; ++i)
            longKey.append(char(i * 7 + 1));
        QCOMPARE(EcbEncrypt(longKey, QByteArray(8, 'p')), EcbEncrypt(longKey.left(56), QByteArray(8, 'p')));
    }

    void hexRules_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<bool>("ok");
        QTest::newRow("upper") << QByteArray("00FF7A") << true;
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("lower") << QByteArray("00ff") << false;
        QTest::newRow("odd") << QByteArray("ABC") << false;
        QTest::newRow("other") << QByteArray("0G") << false;
    }

    void hexRules()
    {
        QFETCH(QByteArray, hex);
        QFETCH(bool, ok);
        // The preset text serves both outcomes: a refusal must keep it, and the empty row must
        // clear it, since no digits are a valid text for no bytes.
        QByteArray bytes("unchanged");
        QCOMPARE(HexToBytes(hex, bytes), ok);
        if (ok)
            QCOMPARE(BytesToHex(bytes), hex);
        else
            QCOMPARE(bytes, QByteArray("unchanged"));
    }

    void passwordTextLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("digits");
        // The digits follow from the UTF-8 bytes of text and suffix plus at least one zero byte,
        // rounded up to 8, with two digits a byte. "abc" and "admi" make 7 bytes, so 8 and 16
        // digits; "abc" and "admin" make 8, so 16 and 32 digits; 90 and 5 make 95, so 96 and 192
        // digits.
        QTest::newRow("empty") << QString() << QString() << 16;
        QTest::newRow("7 bytes") << "abc"
                                 << "admi" << 16;
        QTest::newRow("8 bytes gain a zero block") << "abc"
                                                   << "admin" << 32;
        QTest::newRow("95 bytes") << QString(90, 'p') << "admin" << 192;
        QTest::newRow("utf-8 counts bytes") << QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9") << "a" << 16;
    }

    void passwordTextLength()
    {
        QFETCH(QString, text);
        QFETCH(QString, suffix);
        QFETCH(int, digits);
        QString hex;
        QCOMPARE(EncryptPasswordToHex(text, hex, suffix), 1);
        QCOMPARE(hex.size(), digits);
        QVERIFY(QRegularExpression("^[0-9A-F]+$").match(hex).hasMatch());
        QString again;
        QCOMPARE(EncryptPasswordToHex(text, again, suffix), 1);
        QCOMPARE(again, hex); // same text and suffix, same cipher text
        QString back;
        // Deciphering takes the same suffix and strips it, so back holds the text alone.
        QCOMPARE(DecryptPasswordFromHex(hex, back, suffix), 1);
        QCOMPARE(back, text);
        QVERIFY(PasswordMatchesHex(text, hex, suffix));
    }

    void tooLongSecretIsRefusedWhenEnciphering()
    {
        // With the suffix, 91 characters make 96 bytes, which would pad to 104 bytes or 208
        // digits, above the 192 digits that deciphering accepts. The refusal returns 0 and keeps
        // hex.
        QString hex = "kept";
        QCOMPARE(EncryptPasswordToHex(QString(91, 'p'), hex, "admin"), 0); // 96 bytes would not read back
        QCOMPARE(hex, QString("kept"));
        QCOMPARE(EncryptPasswordToHex(QString(2000, 'p'), hex, "admin"), 0);
        QCOMPARE(hex, QString("kept"));
    }

    void badCipherTextsAreRefused_data()
    {
        // This runs before init, so good is made with the key the preceding test left. A test that
        // changes the key must therefore stay below this one, or the rows would be refused because
        // of the key and not for the cause they name.
        QString good;
        EncryptPasswordToHex("abc", good, "admin");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("lower case") << good.toLower() << "admin";
        QTest::newRow("15 digits") << good.left(15) << "admin";
        QTest::newRow("20 digits") << good.left(20) << "admin";
        QTest::newRow("empty") << QString() << "";
        QTest::newRow("over 192 digits") << QString(208, 'A') << "";
        // "guest" is as long as "admin", so only comparing the characters can tell them apart.
        // "administrator" has 13 bytes, more than the 8 bytes of text and suffix in good.
        QTest::newRow("other suffix, same length") << good << "guest";
        QTest::newRow("shorter suffix") << good << "admi";
        QTest::newRow("suffix longer than text") << good << "administrator";
        // Sixteen upper-case digits and no suffix pass the checks on form, so the refusal has to
        // come from the deciphered bytes.
        QTest::newRow("not ours") << QString("0123456789ABCDEF") << "";
    }

    void badCipherTextsAreRefused()
    {
        QFETCH(QString, hex);
        QFETCH(QString, suffix);
        QString out = "kept";
        QCOMPARE(DecryptPasswordFromHex(hex, out, suffix), 0);
        QCOMPARE(out, QString("kept"));
        // A text that does not decipher equals no password, the empty one included.
        QVERIFY(!PasswordMatchesHex(QString(), hex, suffix));
        QVERIFY(!PasswordMatchesHex("abc", hex, suffix));
    }

    void keyIsASetting()
    {
        QString withDefault;
        QVERIFY(EncryptPasswordToHex("secret", withDefault, "admin"));
        // A refused key leaves the one in force unchanged.
        QVERIFY(!SetPasswordCipherKey("short"));
        QCOMPARE(PasswordCipherKey(), DefaultPasswordCipherKey());
        QCOMPARE(DefaultPasswordCipherKey(), QByteArray::fromHex("7d78fa3e833b1f5e"));

        QVERIFY(SetPasswordCipherKey(QByteArray::fromHex("0011223344556677")));
        QString withOther;
        QVERIFY(EncryptPasswordToHex("secret", withOther, "admin"));
        QVERIFY(withOther != withDefault);
        // Changing the key makes texts enciphered under the earlier one stop matching, even for
        // the right password.
        QVERIFY(!PasswordMatchesHex("secret", withDefault, "admin"));
        QVERIFY(PasswordMatchesHex("secret", withOther, "admin"));
    }
};

QTEST_GUILESS_MAIN(TestBlowfish)
#include "test_blowfish.moc"
