// The first-run setup in a temporary data folder and the password reset that its questions
// allow, without widgets.
#include "loginfixture.h"

#include "data/xmlroleinfo.h"
#include "data/xmlviewinfo.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/logincheck.h"
#include "pages/login/passwordreset.h"

using namespace loginfixture;

class TestFirstRunSetup : public QObject
{
    Q_OBJECT

    static FIRST_RUN_INPUT Input(bool autoLogin = false)
    {
        FIRST_RUN_INPUT in;
        in.password = QStringLiteral("Admin-2024");
        // Slot i takes key (i, i), and the translated text rather than the key goes into the
        // input. Config.ini is later expected to hold this same text under Question1 to Question3.
        for (int i = 0; i < 3; ++i)
            in.questions[i] = CInitLanguage::GetInstance()->Translate(
                QString::fromLatin1(CFirstRunSetup::QuestionKey(i, i)));
        in.answers[0] = QStringLiteral("Moby Dick");
        // The umlaut takes two bytes in UTF-8, so storing and checking must agree on the encoding.
        // The reset cases type it back through fromUtf8 as well.
        in.answers[1] = QString::fromUtf8("Frau Müller");
        in.answers[2] = QStringLiteral("Paris");
        in.autoLogin = autoLogin;
        return in;
    }

    // alarmSounds() hands the program folder to the code and expects paths below this folder, so
    // the fixture's root has to be the program folder.
    static QString SoundRoot() { return Root().filePath(QStringLiteral("sound")); }

private slots:
    void initTestCase() { Setup(); }
    // Qt Test calls this before each test function and again before each data row, but after the
    // _data function has built its rows.
    void init()
    {
        Reset();
        // A language folder left by an earlier case would change which sounds are found; the "no
        // sound folder" row needs none at all. Removing a folder that does not exist does no harm.
        QDir(SoundRoot()).removeRecursively();
    }
    void cleanupTestCase() { COrganizationData::DestroyInstance(); }

    void writesWhatTheLoginAccepts()
    {
        QVERIFY(!CFirstRunSetup::UsersExist());
        // The folder has to exist before Run(), because the default sound paths depend on which
        // folders are there.
        QVERIFY(QDir().mkpath(SoundRoot() + "/en"));
        const FIRST_RUN_INPUT in = Input();
        // Comparing with an empty string instead of testing isEmpty() makes a failure print the
        // text Run() returned.
        QCOMPARE(CFirstRunSetup::Run(in), QString());

        QVERIFY(CFirstRunSetup::UsersExist());
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), in.password));
        // Only the case of the first letter differs, so this fails if passwords are ever compared
        // without regard to case.
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("admin-2024")));
        QCOMPARE(CLoginCheck::MenuRightOf(QStringLiteral("admin")), 65535);
        QCOMPARE(XMLRoleInfo::GetRoleIdByName(QStringLiteral("admin")), QStringLiteral("1"));
        QCOMPARE(XMLUserInfo::GetUserRoleId(QStringLiteral("admin")), QStringLiteral("1"));
        QCOMPARE(XMLUserInfo::GetUserDesc(QStringLiteral("admin")), QStringLiteral("admin user"));
        QMap<QString, QString> groups;
        // Zero means success here, as with the other document calls. Only the group's name is
        // compared below; its id may be anything.
        QCOMPARE(XMLViewInfo::GetGroups(groups), 0);
        QCOMPARE(groups.values(), QStringList{QStringLiteral("View Group")});
        QVERIFY(QFileInfo::exists(DataFolder() + "/data.xml"));

        // Refused runs are checked for the absence of this key, so it must be written only by a
        // setup that went through.
        QCOMPARE(IniValue("Login/First"), QStringLiteral("false"));
        // The input counts from 0 and the keys from 1: questions[0] is stored as Question1,
        // answers[0] as Answer1.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(IniValue(QStringLiteral("Login/Question%1").arg(i + 1)), in.questions[i]);
            const QString stored = IniValue(QStringLiteral("Login/Answer%1").arg(i + 1));
            // Salted and one-way: the same answer never gives the same text twice.
            QVERIFY2(
                QRegularExpression("^pbkdf2-sha256\\$\\d+\\$[0-9a-f]{32}\\$[0-9a-f]{64}$").match(stored).hasMatch(),
                qPrintable(stored));
            QVERIFY(!stored.contains(in.answers[i]));
            QVERIFY(stored != CFirstRunSetup::HashAnswer(in.answers[i]));
            // Because a second hash of the same answer differs, a check cannot compare texts; it
            // has to hash the typed answer with the salt and rounds kept in the stored one.
            QVERIFY(CFirstRunSetup::AnswerMatches(in.answers[i], stored));
        }
        QCOMPARE(IniValue("Storage/PicturePath"), DataFolder() + "/Picture");
        QCOMPARE(IniValue("Storage/BackupRecordPath"), DataFolder() + "/BackupRecordPath");
        // The expected folder is made canonical, as the code's result is; a temporary folder
        // reached through a link would otherwise compare unequal.
        QCOMPARE(IniValue("Alarm/Alarm_Motion"), QDir(SoundRoot() + "/en").canonicalPath() + "/motion detect.wav");
        // Without automatic login nobody is logged in and the login dialog comes next.
        for (const char* key : {"Login/User", "Login/PW", "Login/RemeberPW", "Login/AutoLogin"})
            QVERIFY2(!IniHas(QString::fromLatin1(key)), key);
        // The flag is the opposite of the automatic login choice: true sends the user to the login
        // dialog, false means the setup has already logged admin in.
        QVERIFY(CAppContext::GetInstance()->bLoginAfterWizard);
        QCOMPARE(CAppContext::GetInstance()->strUserName, QString());
        QCOMPARE(CAppContext::GetInstance()->strPicturePath, DataFolder() + "/Picture");
        // A missing file reports no permissions at all, so the check for others alone would pass
        // without a file; the owner bit rules that out.
        QVERIFY(QFileInfo(ConfigPath()).permissions().testFlag(QFile::ReadOwner));
        QVERIFY(!QFileInfo(ConfigPath()).permissions().testFlag(QFile::ReadOther));
    }

    // With automatic login the setup itself must fill the context and the organization data with
    // the user, since no login dialog follows to do it.
    void automaticLoginAfterSetup()
    {
        const FIRST_RUN_INPUT in = Input(true);
        QCOMPARE(CFirstRunSetup::Run(in), QString());
        CAppContext* ctx = CAppContext::GetInstance();
        QVERIFY(!ctx->bLoginAfterWizard);
        QCOMPARE(ctx->strUserName, QStringLiteral("admin"));
        QCOMPARE(ctx->nMenuRight, 65535);
        QCOMPARE(ctx->mapChannelRight, (QMap<QString, QString>{{"admin", "admin"}}));
        QCOMPARE(COrganizationData::GetInstance()->CurrentUserName(), QStringLiteral("admin"));
        // The next start logs in automatically with what was remembered.
        const LOGIN_SETTINGS saved = CLoginCheck::ReadSettings(ConfigPath());
        QCOMPARE(saved.user, QStringLiteral("admin"));
        // The remembered password must come back as typed, so it is stored reversibly, unlike the
        // answers, which are only hashed.
        QCOMPARE(saved.password, in.password);
        QVERIFY(saved.remember && saved.autoLogin);
        QCOMPARE(IniValue("Login/First"), QStringLiteral("false"));
    }

    // One existing user of any name is enough to refuse, even without an admin. The user document
    // must stay the same byte for byte.
    void refusesToRunOverExistingUsers()
    {
        AddUser(QStringLiteral("clerk"), QStringLiteral("Clerk123"));
        // A failed read gives an empty array, which then differs from the document read after the
        // run, so the comparison cannot pass by accident.
        const QByteArray before = [] {
            QFile f(XMLUserInfo::FilePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!CFirstRunSetup::Run(Input()).isEmpty());
        QFile after(XMLUserInfo::FilePath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QVERIFY(!XMLUserInfo::UserExists(QStringLiteral("admin")));
        QVERIFY(!IniHas("Login/First"));
    }

    void keepsDevicesAndMovesOldAccountsAside()
    {
        // Devices and views of an installation without users stay; an empty user document and
        // a role document are moved aside, not overwritten.
        const QByteArray devices = "<?xml version=\"1.0\"?>\n<GlobalID ID=\"5\"/>\n<OrgInfo><Org ID=\"0\" OrgID=\"0\" "
                                   "OrgName=\"Site\"/></OrgInfo>\n";
        QFile data(DataFolder() + "/data.xml");
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(devices);
        data.close();
        // A user document without users does not count as existing users, so Run() goes ahead
        // instead of refusing.
        QCOMPARE(XMLUserInfo::CreateDefaultFile(), 0);
        ROLE_INFO role;
        role.name = QStringLiteral("guards");
        role.right = Cipher("3", "guards");
        QCOMPARE(XMLRoleInfo::CreateDefaultFile(), 0);
        QCOMPARE(XMLRoleInfo::AddRole(role), 0);

        QCOMPARE(CFirstRunSetup::Run(Input()), QString());
        // Opening by name again reads whatever file is there now, so a replaced document would be
        // noticed as well as a changed one.
        QVERIFY(data.open(QIODevice::ReadOnly));
        QCOMPARE(data.readAll(), devices);
        const QStringList aside =
            QDir(DataFolder()).entryList({"roleinfo.xml.*.bak", "userinfo.xml.*.bak"}, QDir::Files);
        // One backup for each of the two documents; the pattern leaves the middle part of the name
        // open.
        QCOMPARE(aside.size(), 2);
        // The old role must not live on in the new role document beside the admin role.
        QVERIFY(XMLRoleInfo::GetRoleIdByName(QStringLiteral("guards")).isEmpty());
    }

    void failedWriteLeavesSetupToRunAgain()
    {
        // A Config.ini that cannot be written (here a folder in its place).
        QVERIFY(QFile::remove(ConfigPath()));
        // A folder cannot be opened for writing even by root, whom file permissions would not
        // stop, so the write fails under any account.
        QVERIFY(QDir().mkpath(ConfigPath()));
        QString detail;
        QVERIFY(!CFirstRunSetup::Run(Input(), &detail).isEmpty());
        QCOMPARE(detail, ConfigPath());
        // No user may remain after the failure: the next Run() would refuse to work over it, and
        // the setup could never be finished.
        QVERIFY(!CFirstRunSetup::UsersExist());
        QVERIFY(QDir(ConfigPath()).removeRecursively());
        QCOMPARE(CFirstRunSetup::Run(Input()), QString());
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Admin-2024")));
    }

    void refusesWhatCannotBeStored_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer");
        QTest::newRow("empty password") << ""
                                        << "ok";
        QTest::newRow("empty answer") << "Admin-2024"
                                      << "";
        // One byte past the limit, the smallest answer that must be refused; x takes one byte.
        QTest::newRow("answer over the limit") << "Admin-2024" << QString(CFirstRunSetup::MaxAnswerBytes() + 1, 'x');
        // U+00E9 takes two bytes in UTF-8. If the limit were 100, this would be 51 characters but
        // 102 bytes, so a check that counts characters would let it through.
        QTest::newRow("multi-byte answer over the limit")
            << "Admin-2024" << QString(CFirstRunSetup::MaxAnswerBytes() / 2 + 1, QChar(0xE9));
    }

    void refusesWhatCannotBeStored()
    {
        QFETCH(QString, password);
        QFETCH(QString, answer);
        FIRST_RUN_INPUT in = Input();
        in.password = password;
        // Only the middle answer is replaced, so a check that looks at the first or last answer
        // alone would miss it.
        in.answers[1] = answer;
        QVERIFY(!CFirstRunSetup::Run(in).isEmpty());
        QVERIFY(!CFirstRunSetup::UsersExist());
        // A refusal must leave nothing half done: neither a user nor the mark that the setup has
        // run.
        QVERIFY(!IniHas("Login/First"));
    }

    void alarmSounds_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("folder");     // created under sound/, empty for none
        QTest::addColumn<QString>("disconnect"); // file of Alarm_Disconnect
        // Number of different paths among the ten sounds: 10 when each alarm has its own file, 1
        // when all share one.
        QTest::addColumn<int>("distinct");
        QTest::newRow("English") << "English"
                                 << "en"
                                 << "disconnect.wav" << 10;
        QTest::newRow("Chinese") << "Chinese"
                                 << "zh_cn"
                                 << "disconnect.wav" << 10;
        QTest::newRow("empty language") << ""
                                        << "else"
                                        << "alarm sensor.wav" << 1;
        QTest::newRow("other language") << "Deutsch"
                                        << "else"
                                        << "alarm sensor.wav" << 1;
        // English is asked for but its folder is missing. All ten entries are still returned, each
        // with an empty path, which makes one distinct value.
        QTest::newRow("no sound folder") << "English"
                                         << ""
                                         << "" << 1;
    }

    void alarmSounds()
    {
        QFETCH(QString, language);
        QFETCH(QString, folder);
        QFETCH(QString, disconnect);
        QFETCH(int, distinct);
        if (!folder.isEmpty())
            QVERIFY(QDir().mkpath(SoundRoot() + "/" + folder));
        const auto sounds = CFirstRunSetup::DefaultAlarmSounds(CAppContext::ProgramFolder(), language);
        QCOMPARE(sounds.size(), 10);
        QCOMPARE(sounds.first().first, QStringLiteral("Alarm/Alarm_Motion"));
        QCOMPARE(sounds.last().first, QStringLiteral("Alarm/Alarm_Disconnect"));
        // The set folds equal paths together, so its size is the number of different files.
        QSet<QString> files;
        for (const auto& s : sounds)
            files.insert(s.second);
        QCOMPARE(files.size(), distinct);
        // canonicalPath() is empty for a missing folder, and appending a file name to it would
        // give a path such as "/disconnect.wav". An empty string is expected instead.
        const QString expected = folder.isEmpty() ? QString()
                                                  : QDir(SoundRoot() + "/" + folder).canonicalPath() + "/" + disconnect;
        QCOMPARE(sounds.last().second, expected);
        // Never a path at the file-system root.
        for (const auto& s : sounds)
            QVERIFY(!s.second.startsWith(QLatin1String("/alarm"))
                    && !s.second.startsWith(QLatin1String("/disconnect")));
    }

    void resetAnswers_data()
    {
        QTest::addColumn<QString>("a1");
        QTest::addColumn<QString>("a2");
        QTest::addColumn<QString>("a3");
        QTest::addColumn<int>("result");
        const QString m = QString::fromUtf8("Frau Müller");
        QTest::newRow("right") << "Moby Dick" << m << "Paris" << int(CPasswordReset::Right);
        // Answers are compared exactly: neither letter case nor a trailing space is forgiven.
        QTest::newRow("letter case") << "moby dick" << m << "Paris" << int(CPasswordReset::Wrong);
        QTest::newRow("extra space") << "Moby Dick " << m << "Paris" << int(CPasswordReset::Wrong);
        QTest::newRow("two of three") << "Moby Dick" << m << "London" << int(CPasswordReset::Wrong);
        // An empty field has its own result, apart from Wrong, even when the other two answers are
        // right.
        QTest::newRow("one empty") << "Moby Dick"
                                   << ""
                                   << "Paris" << int(CPasswordReset::Empty);
        QTest::newRow("too long to encipher") << QString(200, 'x') << m << "Paris" << int(CPasswordReset::Wrong);
    }

    void resetAnswers()
    {
        QFETCH(QString, a1);
        QFETCH(QString, a2);
        QFETCH(QString, a3);
        QFETCH(int, result);
        QCOMPARE(CFirstRunSetup::Run(Input()), QString());
        // StoredQuestion() counts from 0, as the input does, so index 2 is the text kept under
        // Question3.
        QCOMPARE(CPasswordReset::StoredQuestion(2), Input().questions[2]);
        CPasswordReset reset;
        const QString answers[3] = {a1, a2, a3};
        QCOMPARE(int(reset.CheckAnswers(answers)), result);
    }

    // Answers stored in the older enciphered form still check; a damaged hashed form never matches.
    void storedAnswerForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QString old;
        QVERIFY(CFirstRunSetup::EncipherAnswer(QStringLiteral("Paris"), old));
        const QString hashed = CFirstRunSetup::HashAnswer(QStringLiteral("Paris"));
        // Four parts: the method's name, the rounds, the salt and the hash. The rows below bend
        // one part at a time, starting from a fresh copy.
        QStringList parts = hashed.split('$');
        QTest::newRow("old form, right") << old << "Paris" << true;
        QTest::newRow("old form, wrong") << old << "paris" << false;
        QTest::newRow("hashed, right") << hashed << "Paris" << true;
        QTest::newRow("hashed, wrong") << hashed << "Pariss" << false;
        QTest::newRow("hashed, empty typed") << hashed << "" << false;
        QStringList bent = parts;
        // The first digit is swapped for another valid hex digit, so the form stays correct and
        // only the comparison of the hash can reject it.
        bent[3][0] = bent[3][0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        QTest::newRow("hashed, hash changed") << bent.join('$') << "Paris" << false;
        bent = parts;
        bent[1] = "0";
        QTest::newRow("hashed, no rounds") << bent.join('$') << "Paris" << false;
        bent = parts;
        // Two hex digits are one byte, leaving 31 of 32. A comparison that stopped at the shorter
        // length would wrongly accept it.
        bent[3].chop(2);
        QTest::newRow("hashed, short hash") << bent.join('$') << "Paris" << false;
        QTest::newRow("nothing stored") << QString() << "Paris" << false;
    }
    void storedAnswerForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QCOMPARE(CFirstRunSetup::AnswerMatches(typed, stored), matches);
        if (typed.isEmpty())
            return; // the reset refuses empty answers before any check
        // And through the reset, as Config.ini holds them.
        Reset(QStringLiteral("[Login]\nAnswer1=%1\nAnswer2=%1\nAnswer3=%1\n").arg(stored).toUtf8());
        // The single arg() call filled all three %1 places, so every question has the same stored
        // answer and the reset succeeds exactly when that one answer matches.
        CPasswordReset reset;
        const QString answers[3] = {typed, typed, typed};
        QCOMPARE(reset.CheckAnswers(answers) == CPasswordReset::Right, matches);
    }

    void resetWithoutStoredAnswersAlwaysFails()
    {
        CPasswordReset reset;
        const QString answers[3] = {"a", "b", "c"};
        // Nothing is stored here, and below the keys exist but are empty. Both must give Wrong;
        // otherwise anyone could reset a password that has no answers set.
        QCOMPARE(reset.CheckAnswers(answers), CPasswordReset::Wrong);
        Reset("[Login]\nAnswer1=\nAnswer2=\nAnswer3=\n");
        QCOMPARE(reset.CheckAnswers(answers), CPasswordReset::Wrong);
    }

    void resetWaitsAfterWrongAnswers()
    {
        QCOMPARE(CFirstRunSetup::Run(Input()), QString());
        qint64 now = 0;
        // The clock is passed in and reads now by reference, so the test moves time without
        // sleeping. now is declared first and so outlives the reset object.
        CPasswordReset reset([&now]() { return now; });
        const QString wrong[3] = {"x", "y", "z"};
        const QString right[3] = {"Moby Dick", QString::fromUtf8("Frau Müller"), "Paris"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(reset.CheckAnswers(wrong), CPasswordReset::Wrong);
        // Four wrong tries at the same instant were each still checked; the fifth is held back
        // even though its answers are right.
        QCOMPARE(reset.CheckAnswers(right), CPasswordReset::TooSoon);
        // Advancing by exactly the reported time must be enough, so the wait ends at that moment
        // and not one millisecond later.
        now += reset.MsUntilAllowed();
        QCOMPARE(reset.CheckAnswers(right), CPasswordReset::Right);
        QVERIFY(FileLog().contains(QStringLiteral("Password reset: wrong security answers")));
    }

    void newPasswordReplacesTheOldAndClearsTheRemembered_data()
    {
        QTest::addColumn<QString>("rememberedUser");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("admin remembered") << "admin" << true;
        QTest::newRow("another user remembered") << "clerk" << false;
    }

    void newPasswordReplacesTheOldAndClearsTheRemembered()
    {
        QFETCH(QString, rememberedUser);
        QFETCH(bool, cleared);
        QCOMPARE(CFirstRunSetup::Run(Input()), QString());
        AddUser(QStringLiteral("clerk"), QStringLiteral("Clerk123"));
        // The password belongs to the remembered user, so both rows start from a login that works,
        // with remember and automatic login on.
        LOGIN_SETTINGS s{rememberedUser, rememberedUser == "admin" ? "Admin-2024" : "Clerk123", true, true};
        QVERIFY(CLoginCheck::WriteSettings(ConfigPath(), s));

        QCOMPARE(CPasswordReset::SetAdminPassword(QStringLiteral("Fresh#Start9")), 0);
        QVERIFY(CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Fresh#Start9")));
        QVERIFY(!CLoginCheck::Verify(QStringLiteral("admin"), QStringLiteral("Admin-2024")));
        // Resetting the admin password must not touch any other account.
        QVERIFY(CLoginCheck::Verify(QStringLiteral("clerk"), QStringLiteral("Clerk123")));
        const LOGIN_SETTINGS after = CLoginCheck::ReadSettings(ConfigPath());
        // The user name stays in both rows. Only the password, the remember mark and automatic
        // login go, and only if admin was remembered, as the next start would otherwise try the
        // old password.
        QCOMPARE(after.user, rememberedUser);
        QCOMPARE(IniHas("Login/PW"), !cleared);
        QCOMPARE(after.remember, !cleared);
        QCOMPARE(after.autoLogin, !cleared);
    }
};

QTEST_GUILESS_MAIN(TestFirstRunSetup)
#include "test_firstrunsetup.moc"
