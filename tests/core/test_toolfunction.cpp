/*
 * Checks the small conversion helpers: numbers, hosts and sizes read from text, error and device
 * codes mapped, times, disk space, display names and UTF-8 bytes. Most tests come in pairs, where
 * the _data() slot fills a table and Qt Test runs the slot of the same name once per row. Helpers
 * that answer through reference arguments get these preset to a telling value, so a test can see
 * whether they were written or left alone. The disk test asks the real file system, with a
 * temporary folder; the others need nothing outside the process.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "core/toolfunction.h"

class TestToolFunction : public QObject
{
    Q_OBJECT
private slots:
    void leadingInt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("12abc") << QByteArray("12abc") << 12;
        QTest::newRow("blanks") << QByteArray("  7 days") << 7;
        QTest::newRow("sign") << QByteArray("-15x") << -15;
        QTest::newRow("none") << QByteArray("abc") << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("sign only") << QByteArray("-") << 0;
        // Too large for an int: the value stops at INT_MAX instead of wrapping round.
        QTest::newRow("huge") << QByteArray("99999999999999") << INT_MAX;
        // Reading stops at the x, which leaves the leading 0; a conversion that guesses the base
        // would give 16.
        QTest::newRow("hex is not read") << QByteArray("0x10") << 0;
    }

    void leadingInt()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(LeadingInt(text), value);
        QCOMPARE(LeadingInt(QString::fromUtf8(text)), value);
    }

    void sdkErrorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("arg");
        QTest::addColumn<QString>("text");
        // Codes 16 and 403 choose their text by the result, and arg stays 0 in their rows. The
        // expected texts are lookup keys and must match letter for letter, the prefix included.
        QTest::newRow("capture -2") << 16 << -2 << 0 << "toolFuction.Capture error:Disk full!";
        QTest::newRow("capture -8") << 16 << -8 << 0 << "toolFuction.Capture error:No power!";
        QTest::newRow("capture -3 default") << 16 << -3 << 0 << "toolFuction.Capture error:Unknown error!";
        QTest::newRow("open -10") << 403 << -10 << 0 << "toolFuction.The channel is opened!";
        QTest::newRow("open -7") << 403 << -7 << 0 << "toolFuction.The device is removed!";
        QTest::newRow("open default") << 403 << -1 << 0 << "toolFuction.Unknown error!";
        QTest::newRow("playback") << 9 << 5 << 5 << "toolFuction.Playback or download error!";
        // With code 3 the arg is the detail and goes before the result: -13 picks the text
        // although the result is -5.
        QTest::newRow("live by second arg") << 3 << -5 << -13 << "toolFuction.The digi channel has not connected!";
        // A failure without its detail is told by its result, never as a success.
        QTest::newRow("live failed, no detail") << 3 << -11 << 0 << "toolFuction.Error Happens When Open Channel";
        QTest::newRow("live failed, unknown result") << 3 << -1 << 0 << "toolFuction.Unknown error!";
        QTest::newRow("live 0") << 3 << 0 << 0 << "toolFuction.Success!";
        // A result of 0 alone is no success for code 3: the arg -14 still names a failure.
        QTest::newRow("live -14") << 3 << 0 << -14 << "toolFuction.Camera Is Opened";
        QTest::newRow("live -2 default") << 3 << 0 << -2 << "toolFuction.Unknown error!";
        QTest::newRow("rtsp -1") << 6 << 0 << -1 << "toolFuction.Rtsp error!";
        // Code 6 goes by the arg: the same -1 given as the result does not bring the Rtsp text.
        QTest::newRow("rtsp other") << 6 << -1 << 0 << "toolFuction.Unknown error!";
        // A code without texts of its own gives an empty string, not the "Unknown error!" that
        // known codes fall back to.
        QTest::newRow("other code") << 5 << -1 << -1 << "";
    }

    void sdkErrorTexts()
    {
        QFETCH(int, code);
        QFETCH(int, result);
        QFETCH(int, arg);
        QFETCH(QString, text);
        // No language file is loaded here, so the key itself is shown.
        QCOMPARE(GetSdkErrorText(code, result, arg), text);
    }

    void codeMappings()
    {
        // The last two pairs are codes without a mapping of their own; they fall to -1, the value
        // -10009 has too.
        const QList<QPair<int, int>> sdk = {{0, 0},        {-10005, -5},  {-10009, -1}, {-11200, -11},
                                            {-11202, -12}, {-11204, -13}, {7, -1},      {-10006, -1}};
        for (const auto& p : sdk) {
            // 99 is none of the expected values, so a code that left out unwritten would be
            // noticed.
            int out = 99;
            MapSdkErrorCode(p.first, out);
            QCOMPARE(out, p.second);
        }
        // The range goes past both ends of 1 to 6: 0 and 7 must already give -2, while 1 and 6
        // still give -1.
        for (int status = -1; status <= 8; ++status) {
            int out = 0;
            MapSdkStatusCode(status, out);
            QCOMPARE(out, (status >= 1 && status <= 6) ? -1 : -2);
        }
        // The index is the kind. The last two are not in rising order: kind 2 has code 17 and kind
        // 3 has 16, so the code cannot be worked out by adding to the kind.
        const int withFlag[] = {11, 12, 17, 16};
        for (int type = 0; type < 4; ++type) {
            int out = -9;
            MapKindToDeviceCode(type, out, true);
            QCOMPARE(out, withFlag[type]);
            int back = -9;
            MapDeviceCodeToKind(out, back);
            QCOMPARE(back, type);
        }
        int out = 11;
        MapKindToDeviceCode(4, out, true);
        QCOMPARE(out, 11); // preset stays
        out = 0;
        // Without the flag kind 1 becomes 2 instead of 12. Kind 2 has no code without the flag, so
        // the 7 set before the next call must stay.
        MapKindToDeviceCode(1, out, false);
        QCOMPARE(out, 2);
        out = 7;
        MapKindToDeviceCode(2, out, false);
        QCOMPARE(out, 7);
        // Codes with and without the flag lead to the same kind, 1 and 11 both to 0, so the way
        // back does not tell whether the flag was set.
        const QList<QPair<int, int>> toKind = {{1, 0}, {11, 0}, {2, 1}, {12, 1}, {17, 2}, {16, 3}};
        for (const auto& p : toKind) {
            int kind = -5;
            MapDeviceCodeToKind(p.first, kind);
            QCOMPARE(kind, p.second);
        }
        // An unknown code leaves the caller's value as it was, so a caller has to set a default
        // before the call.
        int kind = 42;
        MapDeviceCodeToKind(5, kind);
        QCOMPARE(kind, 42);
    }

    void splitHostPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("ip") << "192.168.1.10:8000" << 0 << "192.168.1.10"
                            << "8000";
        // The split is at the first colon; everything after it, further colons too, is the port
        // text.
        QTest::newRow("more colons") << "a:b:c" << 0 << "a"
                                     << "b:c";
        // An empty port still counts as a success, so a result of 0 does not promise a usable
        // port.
        QTest::newRow("empty port") << "host:" << 0 << "host"
                                    << "";
        // An empty host is refused, and on -1 both outputs keep what they held: the "h" and "p"
        // set by the test.
        QTest::newRow("leading colon") << ":80" << -1 << "h"
                                       << "p";
        QTest::newRow("no colon") << "host" << -1 << "h"
                                  << "p";
        QTest::newRow("empty") << "" << -1 << "h"
                               << "p";
    }

    void splitHostPort()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QString h = "h", p = "p";
        QCOMPARE(SplitHostPort(text, h, p), result);
        QCOMPARE(h, host);
        QCOMPARE(p, port);
    }

    void parseSizeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("plain") << "1920*1080" << 1920 << 1080;
        QTest::newRow("spaces") << " 704 * 576 " << 704 << 576;
        // The star is there, so both sides are converted, and text that is no number becomes 0.
        // The rows below have no star, or nothing in front of it, and leave the outputs untouched.
        QTest::newRow("not numbers") << "a*b" << 0 << 0;
        QTest::newRow("star first") << "*576" << -1 << -1;
        QTest::newRow("no star") << "704x576" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }

    void parseSizeText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, height);
        // The preset is -1 because 0 is a real outcome here and would not show whether the outputs
        // were written.
        int w = -1, h = -1;
        ParseSizeText(text, w, h);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
    }

    void dateFields()
    {
        DATE_TIME_FIELDS f{};
        TimeToDateFields(f, 0);
        // The fields are in local time, so the expected values come from Qt's own conversion and
        // the test holds in any time zone.
        const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0).toLocalTime();
        QCOMPARE(f.year, epoch.date().year());
        QCOMPARE(f.month, epoch.date().month());
        QCOMPARE(f.day, epoch.date().day());
        QCOMPARE(f.hour, epoch.time().hour());
        QCOMPARE(f.minute, epoch.time().minute());
        QCOMPARE(f.second, 0);
        QCOMPARE(DateFieldsToTime(f), qint64(0));

        // Beyond 2147483647, the largest signed 32-bit count of seconds. The 3723 adds 1 hour, 2
        // minutes and 3 seconds, so a lost minute or second shows in the way back.
        const qint64 later = 4102444800LL + 3723; // after 2038
        TimeToDateFields(f, later);
        QCOMPARE(DateFieldsToTime(f), later);
    }

    void diskSpace()
    {
        QTemporaryDir dir;
        quint32 freeMb = 0, totalGb = 0, other = 7;
        QVERIFY(GetDiskFreeSpace(freeMb, dir.path(), 1));
        QVERIFY(GetDiskFreeSpace(totalGb, dir.path(), 0));
        // A kind that is neither 0 nor 1 still succeeds but gives 0; the preset 7 shows that the
        // output is written.
        QVERIFY(GetDiskFreeSpace(other, dir.path(), 5));
        QCOMPARE(other, 0u);
        const QStorageInfo info(dir.path());
        // Other programs may write to the disk between the two measurements, so a difference of up
        // to 64 MB is accepted.
        QVERIFY(qAbs(qint64(freeMb) - info.bytesAvailable() / (1024 * 1024)) <= 64);
        QCOMPARE(CheckDiskFreeSpace(dir.path(), int(freeMb) + 100000), -2);
        // The free space must be more than what is asked for, not equal to it: with 0 MB free,
        // even a need of 0 gives -2.
        QCOMPARE(CheckDiskFreeSpace(dir.path(), 0), freeMb > 0 ? 0 : -2);
        quint32 none = 5;
        QVERIFY(!GetDiskFreeSpace(none, dir.path() + "/no/such/folder", 1));
        QCOMPARE(none, 0u);
        // A folder that cannot be measured gives -1, apart from the -2 for too little space.
        QCOMPARE(CheckDiskFreeSpace(dir.path() + "/no/such/folder", 10), -1);
        QCOMPARE(GetDriveName("D:/record"), QString("d"));
        QCOMPARE(GetDriveName("/home/op"), QString());
    }

    // Device, user and role names: what lists, logs and the login show and compare; whether the
    // text held a character that shows as nothing (a typed user or role name is then refused), and
    // how a message writes the text out.
    void cleanDisplayName_data()
    {
        // Each row holds the raw text, its cleaned form, whether it has hidden characters, and the
        // form for messages, where a hidden or control character is written out as its code point.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Gate 1") << QStringLiteral("Gate 1") << false
                               << QStringLiteral("Gate 1");
        QTest::newRow("right-to-left override")
            << QStringLiteral("\u202Enimda") << QStringLiteral("nimda") << true << QStringLiteral("<U+202E>nimda");
        QTest::newRow("every embedding and override")
            << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee") << QStringLiteral("abcde") << true
            << QStringLiteral("<U+202A>a<U+202B>b<U+202C>c<U+202D>d<U+202E>e");
        QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069") << QStringLiteral("abc") << true
                                  << QStringLiteral("<U+2066>a<U+2067>b<U+2068>c<U+2069>");
        QTest::newRow("marks") << QStringLiteral("a\u200Ed\u200Fm\u061Cin") << QStringLiteral("admin") << true
                               << QStringLiteral("a<U+200E>d<U+200F>m<U+061C>in");
        QTest::newRow("zero-width space")
            << QStringLiteral("ad\u200Bmin") << QStringLiteral("admin") << true << QStringLiteral("ad<U+200B>min");
        QTest::newRow("zero-width non-joiner and joiner")
            << QStringLiteral("a\u200Cd\u200Dmin") << QStringLiteral("admin") << true
            << QStringLiteral("a<U+200C>d<U+200D>min");
        QTest::newRow("word joiner") << QStringLiteral("ad\u2060min") << QStringLiteral("admin") << true
                                     << QStringLiteral("ad<U+2060>min");
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFadmin\uFEFF") << QStringLiteral("admin") << true
                                         << QStringLiteral("<U+FEFF>admin<U+FEFF>");
        QTest::newRow("soft hyphen") << QStringLiteral("ad\u00ADmin") << QStringLiteral("admin") << true
                                     << QStringLiteral("ad<U+00AD>min");
        // These lie far apart in Unicode and share only their category, format character, so a
        // check of a few ranges would miss some.
        QTest::newRow("other format characters")
            << QStringLiteral("a\u180Ed\u2061m\uFFF9i\u0600n") << QStringLiteral("admin") << true
            << QStringLiteral("a<U+180E>d<U+2061>m<U+FFF9>i<U+0600>n");
        // The four bytes are U+E0061, which a QString holds as two surrogates. The pair has to be
        // joined before it is judged, and its code is written with five digits.
        QTest::newRow("tag characters beyond 16 bits")
            << QString::fromUtf8("ad\xF3\xA0\x81\xA1min") << QStringLiteral("admin") << true
            << QStringLiteral("ad<U+E0061>min");
        // None of these is a format character by category: two are marks and the filler counts as
        // a letter. They have to be recognised one by one.
        QTest::newRow("variation selector, grapheme joiner and filler")
            << QStringLiteral("a\uFE0Fd\u034Fmin\u3164") << QStringLiteral("admin") << true
            << QStringLiteral("a<U+FE0F>d<U+034F>min<U+3164>");
        QTest::newRow("unpaired surrogate") << QStringLiteral("ad") + QChar(0xD800) + QStringLiteral("min")
                                            << QStringLiteral("admin") << true << QStringLiteral("ad<U+D800>min");
        // Controls turn into blanks so that the words stay apart, and they do not count as hidden.
        // The literal is split after \x01 because the 3 would otherwise be read as part of the
        // escape.
        QTest::newRow("controls become blanks")
            << QStringLiteral("op\t1\n2\x01"
                              "3")
            << QStringLiteral("op 1 2 3") << false << QStringLiteral("op<U+0009>1<U+000A>2<U+0001>3");
        // Only the cleaned form folds and trims blanks; the form for messages keeps each one.
        QTest::newRow("blank runs and ends")
            << QStringLiteral("  a   b  ") << QStringLiteral("a b") << false << QStringLiteral("  a   b  ");
        QTest::newRow("nothing left") << QStringLiteral(" \u202E\t") << QString() << true
                                      << QStringLiteral(" <U+202E><U+0009>");
        QTest::newRow("other scripts kept")
            << QStringLiteral("J\u00F6rg \u5F20 \u05D0") << QStringLiteral("J\u00F6rg \u5F20 \u05D0") << false
            << QStringLiteral("J\u00F6rg \u5F20 \u05D0");
        // A complete surrogate pair is an ordinary character and stays, unlike the single half
        // above.
        QTest::newRow("characters beyond 16 bits kept")
            << QString::fromUtf8("op \xF0\x9F\x98\x80") << QString::fromUtf8("op \xF0\x9F\x98\x80") << false
            << QString::fromUtf8("op \xF0\x9F\x98\x80");
    }

    void cleanDisplayName()
    {
        QFETCH(QString, text);
        QFETCH(QString, clean);
        QFETCH(bool, hidden);
        QFETCH(QString, shown);
        QCOMPARE(CleanDisplayName(text), clean);
        // Cleaning twice must change nothing, or a name cleaned before could differ from itself
        // when compared again.
        QCOMPARE(CleanDisplayName(clean), clean);
        // Empty text equals its cleaned form but is still no clean name.
        QCOMPARE(IsCleanDisplayName(text), !text.isEmpty() && text == clean);
        QCOMPARE(HasInvisibleChars(text), hidden);
        QVERIFY(!HasInvisibleChars(clean));
        QCOMPARE(ShowHiddenChars(text), shown);
    }

    void utf8ToLocal8Bit_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("ascii") << QByteArray("abc") << QByteArray("abc");
        // Expecting the same bytes back holds where the local 8-bit encoding is UTF-8.
        QTest::newRow("two and three bytes")
            << QByteArray("\xc3\xa9\xe4\xb8\xad") << QByteArray("\xc3\xa9\xe4\xb8\xad");
        QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                          "b")
                                            << QByteArray("ab");
        QTest::newRow("FE FF") << QByteArray("\xfe"
                                             "a\xff")
                               << QByteArray("a");
        // The byte E4 announces three bytes and only two are there, so the whole unfinished
        // character is dropped.
        QTest::newRow("cut short at end") << QByteArray("ab\xe4\xb8") << QByteArray("ab");
        // The lead byte is dropped alone: the "a" after it is no continuation and must not be
        // swallowed with it.
        QTest::newRow("lead without continuation") << QByteArray("\xc3"
                                                                 "a")
                                                   << QByteArray("a");
        // The length 5 is given so that the zero byte and what follows are part of the input;
        // without it the array would end at the zero.
        QTest::newRow("stops at terminator") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        // The search for continuation bytes must stop at the zero; the two behind it would
        // otherwise complete the character.
        QTest::newRow("lead before terminator") << QByteArray("a\xe4\0\xb8\xad", 5) << QByteArray("a");
    }

    void utf8ToLocal8Bit()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        const QByteArray result = Utf8ToLocal8Bit(in);
        QCOMPARE(result, out);
        QVERIFY(result.size() <= in.size());
    }
};

QTEST_GUILESS_MAIN(TestToolFunction)
#include "test_toolfunction.moc"
