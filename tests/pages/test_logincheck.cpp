// The credential check, the Config.ini [Login] round trip, the state a login leaves and the
// automatic login, without widgets.
#include "loginfixture.h"

#include "data/processinfodb.h"
#include "pages/login/logincheck.h"

#include <QDateTime>

using namespace loginfixture;

// Qt Test calls init() before each test function and before each data row, so a row starts from
// what Reset() leaves and adds the users it needs itself. The slots talk to CLoginCheck directly
// and then look at what it left behind: the CAppContext singleton, the Config.ini at ConfigPath(),
// the operation records in COrganizationData and the log text.
class TestLoginCheck : public QObject
{
    Q_OBJECT

    static void AddRawUser(const QString& name, const QString& storedPassword)
    {
        // The password text is stored exactly as given, so a row can hold text that does not come
        // from Cipher for this name. The right is enciphered normally, which leaves the password
        // as the odd part of the user.
        USER_INFO user;
        user.name = name;
        user.pwd = storedPassword;
        user.roleID = 1;
        user.right = Cipher(QStringLiteral("1"), name);
        // QCOMPARE returns from this helper only; the calling test is marked failed but runs on.
        QCOMPARE(XMLUserInfo::AddUser(user), 0);
    }

    // Operation records of a user written in the last minute.
    static QStringList Operations(const QString& user)
    {
        OPERATION_ENTRY entries[16];
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The window also reaches a minute ahead, so a record stamped just after now was read is
        // still found. The array size goes along as the limit.
        const int n = COrganizationData::GetInstance()->ProcessInfoDb().QueryOperations(user, now - 60, now + 60,
                                                                                        entries, 16);
        QStringList texts;
        for (int i = 0; i < n; ++i)
            texts << QString::fromUtf8(entries[i].description);
        return texts;
    }

private slots:
    void initTestCase() { Setup(); }
    void init() { Reset(); }
    void cleanupTestCase() { COrganizationData::DestroyInstance(); }

    // All rows run against the same six users that verify() stores, so a row differs from the
    // others only in what is typed.
    void verify_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "admin"
                               << "Secret12" << true;
        QTest::newRow("wrong password") << "admin"
                                        << "Secret13" << false;
        QTest::newRow("letter case of the password") << "admin"
                                                     << "secret12" << false;
        QTest::newRow("letter case of the name") << "Admin"
                                                 << "Secret12" << false;
        QTest::newRow("unknown user") << "nobody"
                                      << "Secret12" << false;
        QTest::newRow("empty name") << ""
                                    << "Secret12" << false;
        QTest::newRow("empty password") << "admin"
                                        << "" << false;
        QTest::newRow("another user with a non-ASCII password") << "jürgen"
                                                                << "Grüße-1" << true;
        // In the next three rows a stored text that cannot be turned back into a password must not
        // count as an empty password, or an empty field would log in.
        QTest::newRow("stored text not hexadecimal, empty password") << "broken"
                                                                     << "" << false;
        QTest::newRow("stored text empty, empty password") << "blank"
                                                           << "" << false;
        QTest::newRow("stored text cut short, empty password") << "cut"
                                                               << "" << false;
        QTest::newRow("password of another user copied in") << "bobby"
                                                            << "Secret12" << false;
        // The text stored for bobby is the one made for admin, so Bobby123 is refused as well:
        // nothing derived from it was ever stored.
        QTest::newRow("that user's own password") << "bobby"
                                                  << "Bobby123" << false;
    }

    void verify()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // admin has to be added first, because the text for bobby is read back from the stored
        // entry of admin further down.
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        AddUser(QString::fromUtf8("jürgen"), QString::fromUtf8("Grüße-1"), QStringLiteral("12"));
        AddRawUser(QStringLiteral("broken"), QStringLiteral("NOT-HEX!"));
        AddRawUser(QStringLiteral("blank"), QString());
        AddRawUser(QStringLiteral("cut"), Cipher(QStringLiteral("Secret12"), QStringLiteral("cut")).left(16));
        // A name of the same length as "admin", with the administrator's stored text.
        AddRawUser(QStringLiteral("bobby"), XMLUserInfo::GetUserPassword(QStringLiteral("admin")));
        QCOMPARE(CLoginCheck::Verify(user, password), accepted);
    }

    void missingUserDocumentRefusesEveryone()
    {
        // Makes sure the precondition holds: init() has left no user document, so the refusals
        // below come from the missing file and not from a missing entry. The empty password is
        // tried too, since a failed lookup could look like an empty stored one.
        QVERIFY(!QFileInfo::exists(XMLUserInfo::FilePath()));
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Secret12")));
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), QString()));
    }

    void menuRight_data()
    {
        QTest::addColumn<QString>("storedRights");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("mask");
        // The right is kept as decimal text, enciphered with the user name, and comes back as a
        // bit mask: 65535 sets the lowest 16 bits, 12 sets bits 2 and 3. Text that is no number,
        // or that was enciphered for another name, gives 0, which is no right at all.
        QTest::newRow("all rights") << "65535"
                                    << "clerk" << 65535;
        QTest::newRow("some rights") << "12"
                                     << "clerk" << 12;
        QTest::newRow("letters") << "abc"
                                 << "clerk" << 0;
        QTest::newRow("rights of a user with another name") << "65535"
                                                            << "admin" << 0;
    }

    void menuRight()
    {
        QFETCH(QString, storedRights);
        QFETCH(QString, suffix);
        QFETCH(int, mask);
        USER_INFO user;
        user.name = QStringLiteral("clerk");
        user.pwd = Cipher(QStringLiteral("Clerk123"), user.name);
        // The suffix is a column of its own so that the last row can encipher with admin while the
        // user is still clerk.
        user.right = Cipher(storedRights, suffix);
        QCOMPARE(XMLUserInfo::AddUser(user), 0);
        QCOMPARE(CLoginCheck::MenuRightOf(user.name), mask);
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("neither") << false << false;
        QTest::newRow("remember") << true << false;
        QTest::newRow("remember and auto") << true << true;
        // This combination is kept as it is: AutoLogin is written and read back as true although
        // no password is stored with it.
        QTest::newRow("auto without remember") << false << true;
    }

    void settingsRoundTrip()
    {
        QFETCH(bool, remember);
        QFETCH(bool, autoLogin);
        // A password remembered earlier must not outlive an unticked box.
        Reset("[Login]\nUser=admin\nPW=" + Cipher("Old-pass1", "admin").toLatin1() + "\nRemeberPW=true\n");
        LOGIN_SETTINGS s;
        s.user = QString::fromUtf8("jürgen");
        s.password = QString::fromUtf8("Grüße-1");
        s.remember = remember;
        s.autoLogin = autoLogin;
        QVERIFY(CLoginCheck::WriteSettings(ConfigPath(), s));

        QCOMPARE(IniValue("Login/User"), s.user);
        // The key RemeberPW and the value flase are compared letter for letter. Config.ini files
        // are read by the same spelling, so another spelling in the writer fails here.
        QCOMPARE(IniValue("Login/RemeberPW"), remember ? QString("true") : QString("flase"));
        QCOMPARE(IniValue("Login/AutoLogin"), autoLogin ? QString("true") : QString("flase"));
        // Without the tick the PW key itself must be gone, including the Old-pass1 text that
        // Reset() put there; an emptied key would not do.
        QCOMPARE(IniHas("Login/PW"), remember);
        if (remember) {
            QVERIFY(IniValue("Login/PW") != s.password);
            QVERIFY(QRegularExpression("^[0-9A-F]+$").match(IniValue("Login/PW")).hasMatch());
        }
        // Masks out all but the read bits of group and others; none may be left on a file that can
        // hold a password.
        QCOMPARE(QFileInfo(ConfigPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());

        const LOGIN_SETTINGS back = CLoginCheck::ReadSettings(ConfigPath());
        QCOMPARE(back.user, s.user);
        QCOMPARE(back.remember, remember);
        QCOMPARE(back.autoLogin, autoLogin);
        QCOMPARE(back.password, remember ? s.password : QString());
    }

    void readSettings_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QString>("password");
        // The rows with an unticked RemeberPW carry this valid text too. Their empty expected
        // password shows that ReadSettings drops it because of the flag, not because it cannot be
        // read.
        const QByteArray pw = Cipher("Secret12", "admin").toLatin1();
        QTest::newRow("remembered") << "[Login]\nUser=admin\nRemeberPW=true\nAutoLogin=true\nPW=" + pw << true << true
                                    << "Secret12";
        QTest::newRow("flase") << "[Login]\nUser=admin\nRemeberPW=flase\nAutoLogin=flase\nPW=" + pw << false << false
                               << "";
        // Only the exact text true counts as ticked, so both True and 1 read as false.
        QTest::newRow("True is not true")
            << "[Login]\nUser=admin\nRemeberPW=True\nAutoLogin=1\nPW=" + pw << false << false << "";
        QTest::newRow("auto without remember")
            << "[Login]\nUser=admin\nRemeberPW=flase\nAutoLogin=true\nPW=" + pw << false << true << "";
        // A text that does not belong to the user leaves the password empty, but remember stays
        // true: the flag and the password are judged separately.
        QTest::newRow("PW of another user")
            << "[Login]\nUser=admin\nRemeberPW=true\nPW=" + Cipher("Secret12", "bobby").toLatin1() << true << false
            << "";
        QTest::newRow("PW not hexadecimal")
            << QByteArray("[Login]\nUser=admin\nRemeberPW=true\nPW=xyz\n") << true << false << "";
        QTest::newRow("no file") << QByteArray() << false << false << "";
    }

    void readSettings()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, remember);
        QFETCH(bool, autoLogin);
        QFETCH(QString, password);
        Reset(config);
        // An empty config column stands for no file at all, so whatever Reset() wrote is removed
        // before reading.
        if (config.isEmpty())
            QFile::remove(ConfigPath());
        const LOGIN_SETTINGS s = CLoginCheck::ReadSettings(ConfigPath());
        QCOMPARE(s.remember, remember);
        QCOMPARE(s.autoLogin, autoLogin);
        QCOMPARE(s.password, password);
    }

    void loginLeavesTheSessionState()
    {
        QMap<QString, QString> channels{{"7:0", "31"}, {"7:1", "3"}};
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        AddUser(QStringLiteral("clerk"), QStringLiteral("Clerk123"), QStringLiteral("12"), channels);
        CAppContext* ctx = CAppContext::GetInstance();
        // A right left over from an earlier session. The comparison of the whole map after the
        // login fails if the new rights are merged into the old ones instead of replacing them.
        ctx->mapChannelRight.insert(QStringLiteral("stale"), QStringLiteral("1"));

        CLoginCheck check;
        LOGIN_SETTINGS typed{QStringLiteral("clerk"), QStringLiteral("Clerk123"), false, false};
        // The second argument tells an operator's login (false) from the automatic one (true); the
        // record of an automatic login depends on it.
        QCOMPARE(check.Login(typed, false), CLoginCheck::Accepted);
        QCOMPARE(ctx->strUserName, QStringLiteral("clerk"));
        QCOMPARE(ctx->nMenuRight, 12);
        QCOMPARE(ctx->mapChannelRight, channels);
        QVERIFY(!ctx->bAutoLogin);
        COrganizationData* store = COrganizationData::GetInstance();
        QCOMPARE(store->CurrentUserName(), QStringLiteral("clerk"));
        QCOMPARE(store->ProcessInfoDb().CurrentUser(), QStringLiteral("clerk"));
        QVERIFY(store->LastDocumentLoads().recordDatabase);
        QVERIFY(!IniHas("Login/PW"));
        QCOMPARE(IniValue("Login/User"), QStringLiteral("clerk"));
        // An operator's own login is no automatic one.
        QVERIFY(Operations("clerk").isEmpty());

        // A second login on the same object, with no logout between. The values of clerk must be
        // replaced: the mask goes from 12 to 65535 and the two channel entries give way to the
        // single pair admin/admin.
        typed = {QStringLiteral("admin"), QStringLiteral("Secret12"), true, true};
        QCOMPARE(check.Login(typed, false), CLoginCheck::Accepted);
        QCOMPARE(ctx->nMenuRight, 65535);
        QCOMPARE(ctx->mapChannelRight, (QMap<QString, QString>{{"admin", "admin"}}));
        QVERIFY(ctx->bAutoLogin);
    }

    void automaticLoginWritesItsRecord()
    {
        Reset("[Login]\nUser=admin\nRemeberPW=true\nAutoLogin=true\nPW=" + Cipher("Secret12", "admin").toLatin1()
              + "\n");
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        const LOGIN_SETTINGS saved = CLoginCheck::ReadSettings(ConfigPath());
        CLoginCheck check;
        QCOMPARE(check.Login(saved, true), CLoginCheck::Accepted);
        const QStringList records = Operations("admin");
        // Compares the whole list, so a second record of the same login would fail as well.
        QCOMPARE(records, QStringList{QStringLiteral("[admin] Automatic login")});
        // The keys are written again with the same values.
        QCOMPARE(CLoginCheck::ReadSettings(ConfigPath()).password, QStringLiteral("Secret12"));
        QCOMPARE(IniValue("Login/AutoLogin"), QStringLiteral("true"));
    }

    void failuresWaitLongerAndAreLogged()
    {
        AddUser(QStringLiteral("admin"), QStringLiteral("Secret12"));
        // The clock is a plain variable caught by reference: raising now lets a wait pass without
        // any sleep.
        qint64 now = 1000;
        CLoginCheck check([&now]() { return now; });
        const LOGIN_SETTINGS wrong{QStringLiteral("admin"), QStringLiteral("Guess-123"), false, false};
        const LOGIN_SETTINGS right{QStringLiteral("admin"), QStringLiteral("Secret12"), false, false};
        // Three failures cost nothing. The fourth starts a wait of 1000 ms and the fifth one of
        // 2000 ms; after ten more, 15 in all, the wait stands at 30000 ms. The TooSoon attempt in
        // between is not counted, or the fifth failure would not give 2000.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(check.Login(wrong, false), CLoginCheck::Refused);
            QCOMPARE(check.MsUntilAllowed(), 0);
        }
        QCOMPARE(check.Login(wrong, false), CLoginCheck::Refused);
        QCOMPARE(check.MsUntilAllowed(), 1000);
        // While the wait runs even the right password is not checked.
        QCOMPARE(check.Login(right, false), CLoginCheck::TooSoon);
        QCOMPARE(ctx()->strUserName, QString());
        now += 1000;
        QCOMPARE(check.Login(wrong, false), CLoginCheck::Refused);
        QCOMPARE(check.MsUntilAllowed(), 2000);
        for (int i = 0; i < 10; ++i) {
            // Moves the clock by exactly the remaining wait. The attempt must then be Refused and
            // not TooSoon, so a wait is over at its last millisecond, not one later.
            now += check.MsUntilAllowed();
            QCOMPARE(check.Login(wrong, false), CLoginCheck::Refused);
        }
        QCOMPARE(check.MsUntilAllowed(), 30000);
        now += 30000;
        QCOMPARE(check.Login(right, false), CLoginCheck::Accepted);
        // A successful login sets the count back, so the next mistake is free again.
        QCOMPARE(check.Throttle().Failures(), 0);

        const QString log = FileLog();
        // The log names the user of a failed login but must hold neither the wrong password that
        // was typed nor the right one.
        QVERIFY2(log.contains(QStringLiteral("login failed for user \"admin\"")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("Guess-123")));
        QVERIFY(!log.contains(QStringLiteral("Secret12")));
    }

private:
    static CAppContext* ctx() { return CAppContext::GetInstance(); }
};

// Creates a QCoreApplication only, which is enough here because no widget is built. The moc
// include below is needed since the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestLoginCheck)
#include "test_logincheck.moc"
