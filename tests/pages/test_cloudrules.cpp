// The cloud-account rules without widgets: the platform's result texts, the requests the panels
// and dialogs send, their field checks, what each result makes the nuvola panel do, and what a
// login leaves in Config.ini.
#include <QtTest>

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "pages/cloud/cloudremember.h"
#include "pages/cloud/cloudrules.h"

#include <QSettings>
#include <QTemporaryDir>

#include <climits>
#include <cstring>

namespace {

// Qt Test cases that hold CAppContext, CCloudRules and CCloudRemember to literal expected values.
// Slots with a _data partner run once per row that the partner adds; the others walk a table or a
// fixed sequence of calls. Messages are compared byte by byte, and remembered logins go through a
// Config.ini in a temporary directory that is read back both with QSettings and with
// CCloudRemember. The language state reached through GetInstance() is shared by the slots, so
// order matters: shippedEnglishTexts loads a language and stands last, because earlier slots
// expect built-in texts such as "Unknow error(1007)".
struct Row
{
    int code;
    // Points at a string literal, so a row owns nothing and the table needs no cleanup.
    const char* text;
};

// The platform's table as its documentation gives it.
const Row kPlatformTable[] = {
    {0, "Success"},
    {99, "SDK already expired, Please get a new one"},
    {201, "Open log file failed"},
    {1001, "Authentication error,please log in again"},
    {1002, "User not exist"},
    {1003, "Your computer time gravely deviates from the standard time, please retry after adjustment"},
    {1004, "The username and password do not match, please try again"},
    {1005, "Logged in elsewhere"},
    {1006, "App type error"},
    {1100, "Password could not be less than 6 letters"},
    {2000, "Incorrect data type"},
    {2001, "Command parameter error"},
    {2002, "Body parameter error"},
    {2003, "Body to array error"},
    {2004, "Lack ID parameter"},
    {2005, "Lack page parameter"},
    {2006, "Page parameter must be bigger than 0"},
    {2007, "Lack page size parameter"},
    {2008, "Page size parameter must be bigger than 0"},
    {2009, "Page or page size parameter must be bigger than 0"},
    {2010, "Lack port parameter"},
    {2011, "Platform data error"},
    {2012, "Code type error"},
    {2100, "Core code error"},
    {2101, "Incorrect email format"},
    {2102, "Invalid mobile number"},
    {2103, "Fail to send activate email, please check email address again"},
    {2104, "Fail to send activate message,please try again later"},
    {2105, "Already activated"},
    {2150, "Incorrect verification code"},
    {2151, "Edit error"},
    {2152, "Already registered"},
    {2200, "User not exist"},
    {2201, "Submit failed"},
    {2222, "cloud_info service is expired"},
    {2250, "Incorrect verification code"},
    {2251, "Verification code expired, please request again"},
    {2300, "Platform error,please try again later"},
    {2350, "Account not exist"},
    {2351, "Account not valid"},
    {2352, "Incorrect password"},
    {2400, "Lack necessary parameter in share"},
    {2450, "Lack necessary parameter in service"},
    {2500, "Agent user name and password not match"},
    {2501, "Agent status invalid"},
    {2502, "Chip code error"},
    {2503, "Scheme code error"},
    {2504, "Product code error"},
    {2505, "Agent not exist"},
    {2550, "Fail to obtain device, cannot check ROM"},
    {2600, "Agent user not exist"},
    {2601, "Agent status invalid"},
    {2650, "Latest version already"},
    {2700, "Message push setting"},
    {2750, "Corresponding order not found"},
    {2751, "Already solved"},
    {2752, "Service expired"},
    {2800, "Price not obtained"},
    {2850, "Device info not match"},
    {2851, "Cloud storage can not open"},
    {2852, "Corresponding service not found"},
    {2853, "Service degraded"},
    {2854, "currency conflict"},
    {2890, "Cloud storage can not open"},
    {2891, "Order not found"},
    {2892, "Service not found"},
    {5001, "Device ID not exist"},
    {5002, "No service information"},
    {5003, "Fail to follow"},
    {5004, "Already followed"},
    {5005, "Not followed,cannot cancel"},
    {5006, "Already added"},
    {5007, "Failed as you are not device owner"},
    {5008, "Not shared, cannot cancel"},
    {5009, "Already public shared"},
    {5010, "Already shared"},
    {5011, "Service not opened,cannot close"},
    {5012, "No device yet, cannot check ROM"},
    {5013, "Fail to obtain device information,cannot check ROM"},
    {5014, "Fail to obtain product code, cannot check ROM"},
    {5015, "Latest ROM already"},
    {5016, "No product information"},
    {5017, "No manufacturer information"},
    {5018, "Fail to obtain device information,cannot check ROM"},
    {5019, "Fail to set device active time"},
    {7006, "Device ID not exist"},
    {7007, "Centre device ID not exist"},
    {7008, "Query error"},
    {7012, "This Scenario not exist"},
    {7013, "Device info not found"},
    {7016, "New scenario device error"},
    {7018, "Scenario device replacement error"},
    {7022, "Pushing message not exist"},
    {7023, "Specified scenarios not exist"},
    {7024, "Incorrect message pushing value"},
    {7025, "Bell reporting query error"},
    {7026, "Corresponding scenarios query error"},
    {7027, "Scenarios replacement error"},
    {7036, "Specified scenarios not exist"},
    {7037, "Device status error"},
    {7043, "Status query error"},
    {7044, "Device IDS request error"},
    {7045, "Request scenarios error"},
    {7062, "Parameter transmission error"},
    {7082, "Parameter transmission error"},
    {8000, "Invalid access parameter"},
    {8001, "Fail to resolute domain name,please check network"},
    {8002, "Unsupported operation"},
    {8003, "Unknown error"},
    {8004, "Fail to connect server, please log in again"},
    {8005, "Fail to connect network"},
    {8006, "Test error,please check network"},
    {8007, "Invalid test data"},
    {8008, "Fail to upload test data"},
    {8009, "Connection time-out,please try again"},
    {8010, "Network error-8010"},
    {8011, "Network error-8011"},
    {8012, "Network error-8012"},
    {8013, "Network error-8013"},
    {8014, "Network error-8014"},
    {8015, "Network error-8015"},
    {8016, "Incorrect username/password"},
    {8017, "Network error-8017"},
    {8018, "Network error-8018"},
    {8019, "Network error-8019"},
    {8020, "Network error-8020"},
    {80022, "User account or password wrong"},
    {100032, "Safe guard plan not exist"},
};

// Copies the message's whole memory, sizeof m bytes, so gaps and unused tails take part in the
// comparison as well as the texts. If the struct's size ever differed from kSize, the comparison
// with a kSize-long expectation would fail on length alone.
QByteArray Bytes(const Inner_Msg_t& m)
{
    return QByteArray(reinterpret_cast<const char*>(&m), int(sizeof m));
}

// Reads the file raw, past QSettings, so that a test can search what is really on disk. A file
// that cannot be opened gives an empty array, the same result as an empty file.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot named like another
// plus _data supplies that one's rows instead of running as a test. A new slot that needs the
// built-in texts has to go before shippedEnglishTexts, since nothing here unloads the language
// again.
class TestCloudRules : public QObject
{
    Q_OBJECT
private slots:
    // No language file selected: the English texts stand as they are.
    void everyPlatformCodeHasItsText()
    {
        const CAppContext* ctx = CAppContext::GetInstance();
        QSet<int> codes;
        for (const Row& row : kPlatformTable) {
            // A code listed twice is caught before it is inserted; the message names the code,
            // because the bare condition would not show which row failed.
            QVERIFY2(!codes.contains(row.code), qPrintable(QString::number(row.code)));
            codes.insert(row.code);
            // The two lookups are compared separately: CloudResultKey gives the raw key,
            // GetCloudErrorText the text shown for it. They agree here only while no language file
            // replaces the key with its own wording.
            QCOMPARE(QString::fromUtf8(CAppContext::CloudResultKey(row.code)), QString::fromUtf8(row.text));
            QCOMPARE(ctx->GetCloudErrorText(row.code), QString::fromUtf8(row.text));
        }
        // Pins the table's length, so a row dropped by accident fails here even though the
        // remaining rows still match. Adding a platform code means raising this number too.
        QCOMPARE(codes.size(), 128);
    }

    // The codes sit in gaps and at the edges of the table, such as 1007 just after 1006 or 80021
    // just before 80022, where a lookup by range or by nearest entry would go wrong. INT_MIN and
    // INT_MAX show that the number is printed in full with its sign.
    void codesOutsideTheTableGetTheFallback_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("between 1006 and 1100") << 1007 << "Unknow error(1007)";
        QTest::newRow("after 2012") << 2013 << "Unknow error(2013)";
        QTest::newRow("after 5019") << 5020 << "Unknow error(5020)";
        QTest::newRow("between 0 and 99") << 1 << "Unknow error(1)";
        QTest::newRow("between 8020 and 80022") << 8021 << "Unknow error(8021)";
        QTest::newRow("next to 80022") << 80021 << "Unknow error(80021)";
        QTest::newRow("above the last") << 100033 << "Unknow error(100033)";
        QTest::newRow("largest") << INT_MAX << "Unknow error(2147483647)";
        QTest::newRow("negative") << -5 << "Unknow error(-5)";
        QTest::newRow("smallest") << INT_MIN << "Unknow error(-2147483648)";
        QTest::newRow("12345") << 12345 << "Unknow error(12345)";
    }
    void codesOutsideTheTableGetTheFallback()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        // An unknown code has no key at all, signalled by a null pointer, so a caller must check
        // before making a string of it. GetCloudErrorText is the one that turns this into the
        // fallback with the number in brackets.
        QVERIFY(CAppContext::CloudResultKey(code) == nullptr);
        QCOMPARE(CAppContext::GetInstance()->GetCloudErrorText(code), text);
    }

    // Each row holds a request code and up to three texts; an empty text means that its place in
    // the message must stay zero.
    void requestsCarryTheirTextsAtTheirOffsets_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third");
        QTest::newRow("nuvola login") << 207 << "user@example.com"
                                      << "secret 1"
                                      << "";
        QTest::newRow("code request") << 208 << "+4912345678"
                                      << ""
                                      << "";
        // Two letters of the password take two bytes each in UTF-8, so its 8 characters fill 10
        // bytes, 316 to 325. Counting characters instead of bytes would cut the text short.
        QTest::newRow("registration") << 209 << "a@b.example"
                                      << "pässwört"
                                      << "123456";
        // Blanks are sent as typed. Trimming them would leave zeros where the expected message has
        // 0x20 bytes.
        QTest::newRow("blanks") << 211 << "  "
                                << " "
                                << "   ";
        QTest::newRow("CirrusCloud login") << 218 << "c"
                                           << "p"
                                           << "";
    }
    void requestsCarryTheirTextsAtTheirOffsets()
    {
        QFETCH(int, code);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, third);
        const Inner_Msg_t m = CCloudRules::Request(code, first, second, third);
        // Starts from zeros, so the test also demands that Request clears the parts it does not
        // fill, among them bytes 8 to 59 between the head and the first text.
        QByteArray expected(Inner_Msg_t::kSize, '\0');
        // The head is two 32-bit integers in the machine's own byte order: the request code in
        // bytes 0 to 3 and the message kind in bytes 4 to 7.
        const qint32 head[2] = {code, MSG_KIND_NOTIFY};
        std::memcpy(expected.data(), head, sizeof head);
        // Replacing n bytes by n bytes keeps the array's length, so the later offsets stay right;
        // an empty text replaces nothing. The places start 256 bytes apart, at 60, 316 and 572,
        // which is why a text of 255 bytes still leaves a zero byte before the next one begins.
        expected.replace(60, first.toUtf8().size(), first.toUtf8());
        expected.replace(316, second.toUtf8().size(), second.toUtf8());
        expected.replace(572, third.toUtf8().size(), third.toUtf8());
        // Compared as hex, two digits per byte, so that a failure prints readable text although
        // most of the message is zero bytes.
        QCOMPARE(Bytes(m).toHex(), expected.toHex());
    }

    // The rows fix which problem is reported when several apply, as well as the length limit,
    // which counts UTF-8 bytes and not characters. An empty problem means that the input may be
    // sent.
    void fieldChecksInOrder_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm"); // "-": the dialog does not ask again
        QTest::addColumn<QString>("problem");
        const QString longest(255, QLatin1Char('x'));
        const QString tooLong(256, QLatin1Char('x'));
        // 128 characters would pass a limit on characters, but at two bytes each they come to 256
        // bytes, one more than the 255 that fit.
        const QString wide = QString(128, QChar(0xe9)); // 256 bytes in UTF-8
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "phone/email can not be empty";
        QTest::newRow("no code") << "a@b.c"
                                 << ""
                                 << ""
                                 << "-"
                                 << "verification code can not be empty";
        QTest::newRow("no password") << "a@b.c"
                                     << "1"
                                     << ""
                                     << "-"
                                     << "password can not be empty";
        // A blank counts as filled in, because the checks look for empty strings and do not trim.
        // This matches the requests, which send blanks unchanged.
        QTest::newRow("blanks pass") << " "
                                     << " "
                                     << " "
                                     << "-"
                                     << "";
        QTest::newRow("confirmed") << "a@b.c"
                                   << "1"
                                   << "pw1234"
                                   << "pw1234"
                                   << "";
        QTest::newRow("confirm differs") << "a@b.c"
                                         << "1"
                                         << "pw1234"
                                         << "pw1235"
                                         << "Device.The two passwords do not match.";
        // An empty repeat is a mismatch, not the same as a dialog without a repeat field. The
        // first passes a pointer to an empty string, the second a null pointer.
        QTest::newRow("confirm empty") << "a@b.c"
                                       << "1"
                                       << "pw1234"
                                       << ""
                                       << "Device.The two passwords do not match.";
        QTest::newRow("255 bytes fit") << longest << longest << longest << "-"
                                       << "";
        QTest::newRow("256 bytes") << "a"
                                   << "1" << tooLong << "-"
                                   << "Device.A field is too long.";
        QTest::newRow("wide characters") << wide << "1"
                                         << "p"
                                         << "-"
                                         << "Device.A field is too long.";
        // The phone is too long and the code is empty, yet the empty code is what gets reported.
        // So the tests for empty fields run over the fields before any length is looked at.
        QTest::newRow("empty before long") << tooLong << ""
                                           << "p"
                                           << "-"
                                           << "verification code can not be empty";
    }
    void fieldChecksInOrder()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, problem);
        // The "-" stands in for a null pointer, which a QString column cannot hold. With null,
        // SubmitProblem skips the comparison of the two passwords.
        const bool asks = confirm != QLatin1String("-");
        QCOMPARE(CCloudRules::SubmitProblem(phone, code, password, asks ? &confirm : nullptr), problem);
    }

    // The same rules for the shorter forms: the account is checked before the password, so with
    // both empty the account is named. An empty result means no problem, and a single blank is
    // accepted.
    void loginAndCodeChecks()
    {
        QCOMPARE(CCloudRules::LoginProblem(QString(), QStringLiteral("p")),
                 QStringLiteral("Account cannot be empty, please enter"));
        QCOMPARE(CCloudRules::LoginProblem(QString(), QString()),
                 QStringLiteral("Account cannot be empty, please enter"));
        QCOMPARE(CCloudRules::LoginProblem(QStringLiteral("a"), QString()),
                 QStringLiteral("Password cannot be empty, please enter"));
        QCOMPARE(CCloudRules::LoginProblem(QStringLiteral(" "), QStringLiteral(" ")), QString());
        QCOMPARE(CCloudRules::LoginProblem(QString(256, QLatin1Char('a')), QStringLiteral("p")),
                 QStringLiteral("Device.A field is too long."));
        QCOMPARE(CCloudRules::CodeRequestProblem(QString()), QStringLiteral("phone/email can not be empty"));
        QCOMPARE(CCloudRules::CodeRequestProblem(QStringLiteral("  ")), QString());
        // The euro sign takes three bytes in UTF-8: 86 of them make 258 bytes and are refused,
        // while the 85 in the next check make exactly 255 and pass.
        QCOMPARE(CCloudRules::CodeRequestProblem(QString(86, QChar(0x20ac))),
                 QStringLiteral("Device.A field is too long."));
        QCOMPARE(CCloudRules::CodeRequestProblem(QString(85, QChar(0x20ac))), QString());
    }

    // Each row gives a result type, its error code and the expected reaction as six characters, a
    // letter where a flag is set and a dot where it is not. "E....X" for type 19 with error 1004
    // thus means that the wait ends and an error is shown, but no login success is reported.
    void nuvolaReactions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("error");
        // ends the wait, login success, code sent, code answered, update table, error shown
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("successKey");
        QTest::newRow("login ok") << 19 << 0 << "EL...."
                                  << "";
        QTest::newRow("login refused") << 19 << 1004 << "E....X"
                                       << "";
        QTest::newRow("registration code sent") << 20 << 0 << "..CA.."
                                                << "";
        // A refused code request still counts as answered, so A is set without C. The panel can
        // therefore tell that the reply has come without treating the code as sent; success, in
        // the row before, sets both.
        QTest::newRow("registration code refused") << 20 << 2152 << "...A.X"
                                                   << "";
        QTest::newRow("registered") << 21 << 0 << "......"
                                    << "Device.User Registered success";
        QTest::newRow("registration refused") << 21 << 2250 << ".....X"
                                              << "";
        QTest::newRow("recovery code sent") << 22 << 0 << "..CA.."
                                            << "";
        QTest::newRow("recovery code refused") << 22 << 2350 << "...A.X"
                                               << "";
        QTest::newRow("password reset") << 23 << 0 << "......"
                                        << "Device.Retrieve password success";
        // Types 24 and 25 ask for a new table on success, whereas the successful edit and share
        // rows, 26 and 27, leave it alone. A refusal, as with 24 and 5007, shows the error and
        // does not update the table.
        QTest::newRow("device added") << 24 << 0 << "....U."
                                      << "";
        QTest::newRow("device removed") << 25 << 0 << "....U."
                                        << "";
        QTest::newRow("add refused") << 24 << 5007 << ".....X"
                                     << "";
        QTest::newRow("edited") << 26 << 0 << "......"
                                << "";
        QTest::newRow("edit refused") << 26 << 5001 << ".....X"
                                      << "";
        QTest::newRow("shared") << 27 << 0 << "......"
                                << "";
        QTest::newRow("share refused") << 27 << 5010 << ".....X"
                                       << "";
        // A type without a rule of its own is silent on success, but a nonzero error is still
        // shown, as the last row does with type 5 and -1.
        QTest::newRow("other kind ok") << 28 << 0 << "......"
                                       << "";
        QTest::newRow("other kind failed") << 5 << -1 << ".....X"
                                           << "";
    }
    void nuvolaReactions()
    {
        QFETCH(int, type);
        QFETCH(int, error);
        QFETCH(QString, flags);
        QFETCH(QString, successKey);
        const CCloudRules::NuvoReaction r = CCloudRules::ForNuvoResult(type, error);
        // Builds the string in the fixed order E, L, C, A, U, X that the rows use. Comparing it
        // whole also catches a flag that is set when it should not be, and a failure shows the six
        // flags at once.
        QString got;
        got += r.endsWait ? 'E' : '.';
        got += r.loginSuccess ? 'L' : '.';
        got += r.codeSent ? 'C' : '.';
        got += r.codeAnswered ? 'A' : '.';
        got += r.updateTable ? 'U' : '.';
        got += r.showError ? 'X' : '.';
        QCOMPARE(got, flags);
        QCOMPARE(r.successKey, successKey);
    }

    // Here the error number does not choose a detailed text: 1004 and 8009 give the same login
    // message as 1 and -1, although the platform table has its own wording for both. Error 0 gives
    // "Network error" and not the table's "Success", because this function is asked about a login
    // that has failed.
    void cirrusFailureTexts()
    {
        const QString invalid = QStringLiteral("Login.Login failed-invalid user name or password!");
        for (int error : {1, -1, 1004, 8009})
            QCOMPARE(CCloudRules::CirFailureKey(error), invalid);
        QCOMPARE(CCloudRules::CirFailureKey(0), QStringLiteral("Network error"));
    }

    // The remembered settings: the account as typed, the password enciphered and only when its
    // box is ticked, removed when it is not; the other panel's group untouched.
    void rememberedSettings()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        {
            // The inner block matters: QSettings writes its changes out when it is destroyed, so
            // the file is complete before CCloudRemember opens it. The later blocks in this test
            // rely on the same thing.
            QSettings other(path, QSettings::IniFormat);
            other.setValue(QStringLiteral("CirP2P/StrRememberUser"), QStringLiteral("cir-user"));
            other.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        }
        const QString secret = QStringLiteral("Cloud-Secret-77");

        // The file exists by now but has no NuvoP2P group, and reading it must give an empty
        // account and not the one stored under CirP2P.
        QCOMPARE(CCloudRemember::Read(path, QStringLiteral("NuvoP2P")).user, QString());
        CLOUD_REMEMBER typed{true, QStringLiteral("me@example.com"), true, secret};
        QVERIFY(CCloudRemember::Write(path, QStringLiteral("NuvoP2P"), typed));
        // Searches the raw file for the clear password, so a copy under an unexpected key would be
        // found as well.
        QVERIFY(!FileBytes(path).contains(secret.toUtf8()));
        // After Write, neither the group nor others may have read permission on the file; the mask
        // keeps just those two bits, and both must be off.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        {
            const QSettings ini(path, QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("NuvoP2P/IsRememberUser")).toInt(), 1);
            QCOMPARE(ini.value(QStringLiteral("NuvoP2P/StrRememberUser")).toString(), typed.user);
            QCOMPARE(ini.value(QStringLiteral("NuvoP2P/IsRememberPass")).toInt(), 1);
            QString clear;
            // The account name goes into the deciphering too, so the stored password belongs to
            // the account it was saved with. Changing the one without writing the other again
            // makes the password unreadable.
            QVERIFY(DecryptPasswordFromHex(ini.value(QStringLiteral("NuvoP2P/StrRememberPass")).toString(), clear,
                                           typed.user));
            QCOMPARE(clear, secret);
            QCOMPARE(ini.value(QStringLiteral("CirP2P/StrRememberUser")).toString(), QStringLiteral("cir-user"));
            QVERIFY(!ini.contains(QStringLiteral("CirP2P/StrRememberPass")));
            QCOMPARE(ini.value(QStringLiteral("Login/User")).toString(), QStringLiteral("admin"));
        }
        CLOUD_REMEMBER back = CCloudRemember::Read(path, QStringLiteral("NuvoP2P"));
        QVERIFY(back.rememberUser && back.rememberPass);
        QCOMPARE(back.user, typed.user);
        QCOMPARE(back.password, secret);

        // Unticked: the account stays as typed, the password is gone from the file.
        typed.rememberPass = false;
        // Unticking the account does not erase it: Write still stores the name and sets the flag
        // to 0. It is Read that holds the name back while the flag is 0, as the check on the empty
        // user further down shows.
        typed.rememberUser = false;
        QVERIFY(CCloudRemember::Write(path, QStringLiteral("NuvoP2P"), typed));
        {
            const QSettings ini(path, QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("NuvoP2P/IsRememberPass")).toInt(), 0);
            QCOMPARE(ini.value(QStringLiteral("NuvoP2P/IsRememberUser")).toInt(), 0);
            QCOMPARE(ini.value(QStringLiteral("NuvoP2P/StrRememberUser")).toString(), typed.user);
            QVERIFY(!ini.contains(QStringLiteral("NuvoP2P/StrRememberPass")));
        }
        back = CCloudRemember::Read(path, QStringLiteral("NuvoP2P"));
        QVERIFY(!back.rememberUser && !back.rememberPass);
        QVERIFY(back.user.isEmpty() && back.password.isEmpty());

        // A stored text that does not decipher with the remembered account is not shown.
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue(QStringLiteral("NuvoP2P/IsRememberPass"), 1);
            ini.setValue(QStringLiteral("NuvoP2P/StrRememberPass"), QStringLiteral("plain-old-password"));
        }
        back = CCloudRemember::Read(path, QStringLiteral("NuvoP2P"));
        // The flag is reported as stored even though the text is no valid cipher, so a caller can
        // meet rememberPass set together with an empty password and has to cope with both at once.
        QVERIFY(back.rememberPass);
        QCOMPARE(back.password, QString());
        QString other;
        QVERIFY(EncryptPasswordToHex(secret, other, QStringLiteral("someone@else")));
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue(QStringLiteral("NuvoP2P/StrRememberPass"), other);
        }
        QCOMPARE(CCloudRemember::Read(path, QStringLiteral("NuvoP2P")).password, QString());

        // Ticked, but too long to be enciphered and read back: nothing is kept.
        typed.rememberPass = true;
        // Write reports success although it keeps no password, so its result says nothing about
        // whether the password was stored. The text left from the step before must go as well;
        // otherwise the old entry would outlive a newer login.
        typed.password = QString(200, QLatin1Char('p'));
        QVERIFY(CCloudRemember::Write(path, QStringLiteral("NuvoP2P"), typed));
        QVERIFY(!QSettings(path, QSettings::IniFormat).contains(QStringLiteral("NuvoP2P/StrRememberPass")));
    }

    // Without a Config.ini the name falls back to "admin"; once Cloud/DeviceUserName is set, that
    // value wins.
    void cloudDeviceUserForReview()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QCOMPARE(CCloudRemember::CloudDeviceUser(path), QStringLiteral("admin"));
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // value to the file before the next line reads it.
        QSettings(path, QSettings::IniFormat)
            .setValue(QStringLiteral("Cloud/DeviceUserName"), QStringLiteral("viewer"));
        QCOMPARE(CCloudRemember::CloudDeviceUser(path), QStringLiteral("viewer"));
    }

    // With the shipped English file: texts come from it, the fallback too.
    void shippedEnglishTexts()
    {
        QTemporaryDir dir;
        // The folder with the shipped language files comes from the environment. Without
        // LUMORA_DIST the test fails at once and is not skipped, so a runner has to set it.
        const QString dist = qEnvironmentVariable("LUMORA_DIST");
        QVERIFY(!dist.isEmpty());
        QFile config(dir.filePath(QStringLiteral("Config.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        // Closing flushes the buffered text; SelectLanguage is given the file's name and would
        // otherwise find it empty or incomplete.
        config.close();
        CInitLanguage* lang = CInitLanguage::GetInstance();
        // Init comes first, with the bin folder of the distribution, and SelectLanguage then takes
        // the choice of language from the Config.ini written above.
        QVERIFY(lang->Init(dist + QStringLiteral("/bin")));
        QVERIFY(lang->SelectLanguage(config.fileName()));
        const CAppContext* ctx = CAppContext::GetInstance();
        // The language file has its own wording for the fallback, "Unknown" where the built-in
        // text says "Unknow", so this result proves that the file was used. Code 1001 shows the
        // same through the blank after its comma.
        QCOMPARE(ctx->GetCloudErrorText(12345), QStringLiteral("Unknown error(12345)"));
        QCOMPARE(ctx->GetCloudErrorText(0), QStringLiteral("Success"));
        QCOMPARE(ctx->GetCloudErrorText(1001), QStringLiteral("Authentication error, please log in again"));
        QCOMPARE(ctx->GetCloudErrorText(8016), QStringLiteral("Incorrect username/password"));
        // Both codes share the key "User not exist", so one translation has to serve both.
        QCOMPARE(ctx->GetCloudErrorText(1002), ctx->GetCloudErrorText(2200));
    }
};

// The tests need no widgets, so the program runs on QCoreApplication and works without a display.
// The moc file included next holds the meta-object code for the class, which has to be included
// here because the class is declared in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestCloudRules)
#include "test_cloudrules.moc"
