/*
 * Drives the application context singleton through small INI files written into a temporary folder
 * tree and compares the members it fills with the values expected in table rows. The context is
 * fetched once in initTestCase(), after the program folder is set, and the later tests share it,
 * so what one test leaves in it is still there for the next. For that reason the two Config.ini
 * tables read a known file before each row's own file. They find the member to check through
 * Field(), by the name given in the row. Further tests cover the cipher key, the rights per device
 * and access to texts.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "testfiles.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/initlanguage.h"

namespace {

// The field a row of the Config.ini table checks, by name.
QVariant Field(const CAppContext* c, const QString& name)
{
    // The table is built anew on each call, so it holds the members as they are at that moment:
    // call it after the read under test. nStyle is not in it; configRanges() takes that one from
    // the context directly.
    const QHash<QString, QVariant> fields = {
        {"bAutoLogin", c->bAutoLogin},
        {"nInit", c->nInit},
        {"nScale", c->nScale},
        {"bStartRecordPlan", c->bStartRecordPlan},
        {"bRecoverPreview", c->bRecoverPreview},
        {"nReplayTime", c->nReplayTime},
        {"bPopDialog", c->bPopDialog},
        {"bIsCheck", c->bIsCheck},
        {"nCheckDate", c->nCheckDate},
        {"strCheckTime", c->strCheckTime},
        {"strPicturePath", c->strPicturePath},
        {"nPicture", c->nPicture},
        {"nRecord", c->nRecord},
        {"nMiniLimitSpace", c->nMiniLimitSpace},
        {"nHandlePackInterval", c->nHandlePackInterval},
        {"bIsCover", c->bIsCover},
        {"nAlarmLogSaveTime", c->nAlarmLogSaveTime},
        {"nSystemLogSaveTime", c->nSystemLogSaveTime},
        {"strServerIP", c->strServerIP},
        {"nServerPort", c->nServerPort},
        {"nType", c->nType},
        {"nP2p", c->nP2p},
        {"strDeviceUserName", c->strDeviceUserName},
        {"strDevicePort", c->strDevicePort},
        {"strLanguage", c->strLanguage},
        {"strName", c->strName},
        {"sound0", c->strAlarmSound[0]},
        {"sound8", c->strAlarmSound[8]},
        {"sound9", c->strAlarmSound[9]},
        {"sound10", c->strAlarmSound[10]},
        {"sound12", c->strAlarmSound[12]},
    };
    // A name that is not in the table gives an invalid QVariant. Its text is empty, the same as
    // that of an empty expected value, so the callers check isValid() first and a misspelt row
    // fails instead of passing.
    return fields.value(name);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first. A slot with
// a partner of the same name ending in _data runs once for each row that partner adds.
class TestAppContext : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    // Borrowed from GetInstance(); this class does not delete it.
    CAppContext* m_ctx = nullptr;

    QString Path(const QString& rel) const { return m_root.path() + "/" + rel; }

private slots:
    void initTestCase()
    {
        // The first two tests check folders, style and colours without a read of their own, so
        // both INI files must be in place before the context is fetched.
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        QVERIFY(QDir(m_root.path()).mkpath("Organization"));
        WriteFile(Path("Organization/Config.ini"), "[style]\nstyle=1\n");
        WriteFile(Path("ResourcesBlank/Qss/QPainterColor.ini"),
                  "PTBQFont1=200\nPTBBG1=10\nPTBBG2=20\nPTBBG3=30\nTabHight=31\n");
        // Must come before GetInstance(): the expected folders lie beside the program folder, so
        // with root/bin as the program folder the data folder is root/Organization.
        CAppContext::SetProgramFolder(Path("bin"));
        m_ctx = CAppContext::GetInstance();
    }

    void foldersResolveRelativeToProgramFolder()
    {
        // One level up from the program folder: root/bin leads to root/Organization. Both sides
        // are absolute paths, because QCOMPARE on the texts would tell a relative spelling of the
        // same folder apart.
        QCOMPARE(m_ctx->strDataFolder, QDir(Path("Organization")).absolutePath());
        QCOMPARE(m_ctx->nStyle, 1);
        // The resource folder follows from the style: style=1 in the file written at the start
        // leads to ResourcesBlank, and the Qss folder is looked for inside it.
        QCOMPARE(m_ctx->strResourceFolder, QDir(Path("ResourcesBlank")).absolutePath());
        QCOMPARE(m_ctx->strQssFolder, QDir(Path("ResourcesBlank/Qss")).absolutePath());
        QCOMPARE(m_ctx->strUserInfoPath, m_ctx->strDataFolder + "/userinfo.xml");
        QCOMPARE(m_ctx->strRoleInfoPath, m_ctx->strDataFolder + "/roleinfo.xml");
        QCOMPARE(m_ctx->strViewInfoPath, m_ctx->strDataFolder + "/viewinfo.xml");
        QVERIFY(!m_ctx->bLoginAfterWizard);
        QVERIFY(!m_ctx->bRestartAfterWizard);
    }

    void painterColoursComeFromOneGreyKey()
    {
        // The text colour has a single key, PTBQFont1=200, that fills red, green and blue alike.
        // The background has one key per channel, so PTBBG1 to PTBBG3 give 10, 20 and 30.
        QCOMPARE(m_ctx->nTextColorR, 200);
        QCOMPARE(m_ctx->nTextColorG, 200);
        QCOMPARE(m_ctx->nTextColorB, 200);
        QCOMPARE(m_ctx->nBgColorR, 10);
        QCOMPARE(m_ctx->nBgColorG, 20);
        QCOMPARE(m_ctx->nBgColorB, 30);
        // The key in the file is spelt TabHight, unlike the member. Correcting the spelling on one
        // side only would break the lookup.
        QCOMPARE(m_ctx->nTabHeight, 31);
        QCOMPARE(m_ctx->nTopOffset, 0); // missing key
    }

    void styleChoice_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("folder");
        QTest::newRow("1") << QByteArray("[style]\nstyle=1\n") << 1 << "ResourcesBlank";
        QTest::newRow("2") << QByteArray("[style]\nstyle=2\n") << 2 << "ResourcesWhite";
        // Anything else keeps the dark skin: without one there is no title row to close the window.
        QTest::newRow("3") << QByteArray("[style]\nstyle=3\n") << 1 << "ResourcesBlank";
        // 12345678901234567890 is above the largest signed 64-bit number, about 9.22e18. It has to
        // fall back to 1 like other unusable styles and must not wrap round to some number that
        // happens to be accepted.
        QTest::newRow("20 digits") << QByteArray("[style]\nstyle=12345678901234567890\n") << 1 << "ResourcesBlank";
        QTest::newRow("1x is not a number") << QByteArray("[style]\nstyle=1x\n") << 1 << "ResourcesBlank";
        // The file has a section, but no style key: a missing key gives the same result as a wrong
        // one.
        QTest::newRow("missing") << QByteArray("[Basic]\nInit=1\n") << 1 << "ResourcesBlank";
    }

    void styleChoice()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, style);
        QFETCH(QString, folder);
        // One file per row: the INI reader caches files by name.
        const QString path = Path(QStringLiteral("style-%1.ini").arg(QTest::currentDataTag()));
        WriteFile(path, config);
        // A value no row expects. If StyleFromConfig() left the name alone when it falls back to
        // style 1, the comparison below would still see this text and fail.
        QString name = "stale";
        QCOMPARE(CAppContext::StyleFromConfig(path, name), style);
        QCOMPARE(name, folder);
    }

    void configRules_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // The expected value travels as a QVariant, so one column serves booleans, numbers and
        // texts. configRules() compares the two sides as text: true becomes "true" and 2 becomes
        // "2".
        auto row = [](const char* name, const char* config, const char* field, const QVariant& v) {
            QTest::newRow(name) << QByteArray(config) << QString(field) << v;
        };
        row("bool true", "[Login]\nAutoLogin=true\n", "bAutoLogin", true);
        // Only the exact lower-case word true switches a flag on. True and 1 both read as false,
        // as does a missing key.
        row("bool True is false", "[Basic]\nStartRecordPlan=True\n", "bStartRecordPlan", false);
        row("bool 1 is false", "[Basic]\nRecoverPreview=1\n", "bRecoverPreview", false);
        row("bool missing", "", "bPopDialog", false);
        row("bool isCheck", "[System]\nisCheck=true\n", "bIsCheck", true);
        row("number", "[Basic]\nInit=2\n", "nInit", 2);
        row("number negative", "[Basic]\nScale=-3\n", "nScale", -3);
        // Picture takes whole numbers only, so 1x gives 0. The rows named "leading" further down
        // are about keys with a looser rule, where the digits at the front count.
        row("number 1x", "[Storage]\nPicture=1x\n", "nPicture", 0);
        row("number empty", "[Storage]\nRecord=\n", "nRecord", 0);
        row("number missing", "", "nScale", 0);
        // What the dialog shows and a save writes without one: the first replay step.
        row("replay time missing is a minute", "", "nReplayTime", 1);
        row("replay time empty is a minute", "[Basic]\nReplayTime=\n", "nReplayTime", 1);
        // The looser rule: digits are read up to the first other character, so 5GB gives 5. Blanks
        // in front are skipped, and a text with no digits in front gives 0.
        row("leading 5GB", "[Storage]\nMiniLimitSpace=5GB\n", "nMiniLimitSpace", 5);
        row("leading blanks", "[Storage]\nHandlePackInterval=\"  12abc\"\n", "nHandlePackInterval", 12);
        row("leading none", "[System]\nCheckDate=abc\n", "nCheckDate", 0);
        row("leading port", "[tervel]\nServerPort=8000x\n", "nServerPort", 8000);
        row("leading type", "[tervel]\ntype=3\n", "nType", 3);
        row("keep time", "[Logs]\nAlarmLogSaveTime=30days\n", "nAlarmLogSaveTime", 30);
        // The keep times tell absent from unusable: a missing or empty key gives -1, while a text
        // without a number gives 0, the same as a written 0. Code that reads these members has to
        // be ready for both values.
        row("keep time missing keeps", "", "nAlarmLogSaveTime", -1);
        row("keep time empty keeps", "[Logs]\nSystemLogSaveTime=\n", "nSystemLogSaveTime", -1);
        // Named at start and kept as 0, the dialog's "keep every record" (configRanges).
        row("keep time garbage keeps", "[Logs]\nSystemLogSaveTime=never\n", "nSystemLogSaveTime", 0);
        row("keep time zero passed on", "[Logs]\nSystemLogSaveTime=0\n", "nSystemLogSaveTime", 0);
        row("variant number", "[P2P]\np2p=48\n", "nP2p", 48);
        row("variant empty", "[P2P]\np2p=\n", "nP2p", 0);
        row("text", "[Storage]\nPicturePath=/home/op/pictures\n", "strPicturePath", "/home/op/pictures");
        // The comma must not split the value into a list: the quoted a,b has to come back as one
        // text.
        row("text with comma", "[tervel]\nServerIP=\"a,b\"\n", "strServerIP", "a,b");
        row("text missing", "", "strCheckTime", "");
        row("text time", "[System]\nCheckTime=03:30\n", "strCheckTime", "03:30");
        row("device user", "[Device]\nUserName=admin\n", "strDeviceUserName", "admin");
        row("language", "[System]\nLanguage=English\n", "strLanguage", "English");
        // A missing language does not give an empty text, as a missing CheckTime does, but a
        // usable default.
        row("language missing is the start's English", "", "strLanguage", "English");
        row("about", "[About]\nName=Lumora\n", "strName", "Lumora");
        row("sound 0", "[Alarm]\nAlarm_Alarm=a.wav\n", "sound0", "a.wav");
        row("sound 8", "[Alarm]\nAlarm_Analyze=x.wav\n", "sound8", "x.wav");
        // The keys are names, not numbers, and the place in the array does not follow from them:
        // Alarm_Sys fills index 10.
        row("sound 10 is Alarm_Sys", "[Alarm]\nAlarm_Sys=s.wav\n", "sound10", "s.wav");
        row("sound 12", "[Alarm]\nAlarm_VideoHuman=h.wav\n", "sound12", "h.wav");
        // Index 9 has no key of its own. The row offers Alarm_9 as bait and sets Alarm_Sys as
        // well, to show that neither of them lands there.
        row("sound 9 never read", "[Alarm]\nAlarm_9=n.wav\nAlarm_Sys=s.wav\n", "sound9", "");
    }

    void configRules()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // Start from a file that sets everything, so a missing key must really reset it.
        WriteFile(m_ctx->strDataFolder + "/Config.ini",
                  "[Login]\nAutoLogin=true\n[Basic]\nReplayTime=9\n[Alarm]\nPopDialog=true\n[System]\nCheckTime=x\n"
                  "[Logs]\nAlarmLogSaveTime=7\n");
        // This first read puts the old values into the members. With ReplayTime=9 loaded, the row
        // for a missing replay time gets 1 only if the second read really resets it; a read that
        // skipped missing keys would leave 9.
        m_ctx->ReadConfigIni();
        WriteFile(m_ctx->strDataFolder + "/Config.ini", config);
        m_ctx->ReadConfigIni();
        const QVariant actual = Field(m_ctx, field);
        QVERIFY2(actual.isValid(), qPrintable(field));
        // Compared as text, so the type counts where its text differs: a flag gives "false" and a
        // number gives "0", and the two do not match.
        QCOMPARE(actual.toString(), expected.toString());
    }

    // Values out of their range take the default and are named once; values in range and
    // missing keys pass without a word.
    void configRanges_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("named"); // the correction line; empty: none
        // The last argument is the whole correction line expected for the row. An empty one means
        // that the value must be taken without any correction.
        auto row = [](const char* name, const char* config, const char* field, const QVariant& v, const char* named) {
            QTest::newRow(name) << QByteArray(config) << QString(field) << v << QString(named);
        };
        // A correction line has the section, the key, the text just as it stood in the file, and
        // the value used instead. Because the text is kept, a number of 20 digits appears in full.
        row("skin 3", "[style]\nstyle=3\n", "nStyle", 1, "[style] style=3 -> 1");
        row("skin of 20 digits", "[style]\nstyle=12345678901234567890\n", "nStyle", 1,
            "[style] style=12345678901234567890 -> 1");
        row("skin 0", "[style]\nstyle=0\n", "nStyle", 1, "[style] style=0 -> 1");
        row("skin 2", "[style]\nstyle=2\n", "nStyle", 2, "");
        row("skin missing", "[Basic]\nInit=1\n", "nStyle", 1, "");
        // Pages 3 and -1 are refused and 2 is accepted. A refused page becomes 0, so the number is
        // not clamped to the nearest allowed one.
        row("page 3", "[Basic]\nInit=3\n", "nInit", 0, "[Basic] Init=3 -> 0");
        row("page -1", "[Basic]\nInit=-1\n", "nInit", 0, "[Basic] Init=-1 -> 0");
        row("page 2", "[Basic]\nInit=2\n", "nInit", 2, "");
        // The default here is 1 and not 0. Both ends are tried: 0 is too small and 61 too large,
        // and 61 falls back to 1, not to 60.
        row("replay 0", "[Basic]\nReplayTime=0\n", "nReplayTime", 1, "[Basic] ReplayTime=0 -> 1");
        row("replay 61", "[Basic]\nReplayTime=61\n", "nReplayTime", 1, "[Basic] ReplayTime=61 -> 1");
        row("replay 20 digits", "[Basic]\nReplayTime=99999999999999999999\n", "nReplayTime", 1,
            "[Basic] ReplayTime=99999999999999999999 -> 1");
        row("replay 30", "[Basic]\nReplayTime=30\n", "nReplayTime", 30, "");
        row("check day 9", "[System]\nCheckDate=9\n", "nCheckDate", 0, "[System] CheckDate=9 -> 0");
        row("check day 7", "[System]\nCheckDate=7\n", "nCheckDate", 7, "");
        // A text that is cleared says so after the arrow ({not set}: its translation).
        row("check time 25:00", "[System]\nCheckTime=25:00\n", "strCheckTime", "",
            "[System] CheckTime=25:00 -> {not set}");
        row("check time 99:99", "[System]\nCheckTime=99:99\n", "strCheckTime", "",
            "[System] CheckTime=99:99 -> {not set}");
        row("picture 5", "[Storage]\nPicture=5\n", "nPicture", 0, "[Storage] Picture=5 -> 0");
        row("record 3", "[Storage]\nRecord=3\n", "nRecord", 0, "[Storage] Record=3 -> 0");
        row("record 2", "[Storage]\nRecord=2\n", "nRecord", 2, "");
        row("space -5", "[Storage]\nMiniLimitSpace=-5\n", "nMiniLimitSpace", 0, "[Storage] MiniLimitSpace=-5 -> 0");
        row("space 100", "[Storage]\nMiniLimitSpace=100\n", "nMiniLimitSpace", 0, "[Storage] MiniLimitSpace=100 -> 0");
        // The pair of 121 and 120 marks the upper limit exactly: 120 is still accepted, 121
        // becomes 0.
        row("pack 121", "[Storage]\nHandlePackInterval=121\n", "nHandlePackInterval", 0,
            "[Storage] HandlePackInterval=121 -> 0");
        row("pack 120", "[Storage]\nHandlePackInterval=120\n", "nHandlePackInterval", 120, "");
        // Keep times out of range keep every record: 0, the value the settings dialog shows.
        row("alarm keep 365 keeps", "[Logs]\nAlarmLogSaveTime=365\n", "nAlarmLogSaveTime", 0,
            "[Logs] AlarmLogSaveTime=365 -> 0");
        // A -1 written in the file is out of range and gives 0 with a correction. The member is -1
        // only when the key is missing or empty, as in the "keep missing keeps" row.
        row("alarm keep -1 keeps", "[Logs]\nAlarmLogSaveTime=-1\n", "nAlarmLogSaveTime", 0,
            "[Logs] AlarmLogSaveTime=-1 -> 0");
        row("system keep -5 keeps", "[Logs]\nSystemLogSaveTime=-5\n", "nSystemLogSaveTime", 0,
            "[Logs] SystemLogSaveTime=-5 -> 0");
        row("system keep not a number keeps", "[Logs]\nSystemLogSaveTime=week\n", "nSystemLogSaveTime", 0,
            "[Logs] SystemLogSaveTime=week -> 0");
        row("keep missing keeps", "[Basic]\nInit=1\n", "nSystemLogSaveTime", -1, "");
        row("keep 99", "[Logs]\nSystemLogSaveTime=99\n", "nSystemLogSaveTime", 99, "");
        // Where a whole number belongs, a text or a number too long for one is named too.
        row("page not a number", "[Basic]\nInit=abc\n", "nInit", 0, "[Basic] Init=abc -> 0");
        row("page of 20 digits", "[Basic]\nInit=12345678901234567890\n", "nInit", 0,
            "[Basic] Init=12345678901234567890 -> 0");
        row("picture 1x", "[Storage]\nPicture=1x\n", "nPicture", 0, "[Storage] Picture=1x -> 0");
        // The leading-digits rule counts as a proper reading, so 5GB gives 5 and is not named.
        // Digits that do not fit a number are named, as the next row shows.
        row("space 5GB reads 5", "[Storage]\nMiniLimitSpace=5GB\n", "nMiniLimitSpace", 5, "");
        row("space of 20 digits", "[Storage]\nMiniLimitSpace=12345678901234567890\n", "nMiniLimitSpace", 0,
            "[Storage] MiniLimitSpace=12345678901234567890 -> 0");
        // The default device port goes into the device dialogs, which take 1-65535 only.
        row("device port 999999", "[Device]\nPort=999999\n", "strDevicePort", "", "[Device] Port=999999 -> {not set}");
        row("device port 70000", "[Device]\nPort=70000\n", "strDevicePort", "", "[Device] Port=70000 -> {not set}");
        row("device port 0", "[Device]\nPort=0\n", "strDevicePort", "", "[Device] Port=0 -> {not set}");
        row("device port -1", "[Device]\nPort=-1\n", "strDevicePort", "", "[Device] Port=-1 -> {not set}");
        row("device port text", "[Device]\nPort=http\n", "strDevicePort", "", "[Device] Port=http -> {not set}");
        row("device port of 20 digits", "[Device]\nPort=12345678901234567890\n", "strDevicePort", "",
            "[Device] Port=12345678901234567890 -> {not set}");
        // The port is checked as a number but kept as text, so 65535 comes back as the text
        // "65535". Together with 0, 1 and 70000 the rows enclose the accepted range.
        row("device port 65535", "[Device]\nPort=65535\n", "strDevicePort", "65535", "");
        row("device port 1", "[Device]\nPort=1\n", "strDevicePort", "1", "");
        // An empty port means that none is set. It stays empty without a correction, although the
        // text http ends in the same empty value with one.
        row("device port empty", "[Device]\nPort=\n", "strDevicePort", "", "");
        row("server port 70000", "[tervel]\nServerPort=70000\n", "nServerPort", 0, "[tervel] ServerPort=70000 -> 0");
        row("bool yes", "[Alarm]\nPopDialog=yes\n", "bPopDialog", false, "[Alarm] PopDialog=yes -> false");
        row("bool false", "[Alarm]\nPopDialog=false\n", "bPopDialog", false, "");
        // This misspelling is accepted in silence as false, while other words such as yes also
        // give false but are named.
        row("bool flase, as the login writes it", "[Login]\nAutoLogin=flase\n", "bAutoLogin", false, "");
        // The row is about the correction line. nInit only fills the field column: the file has no
        // Init key, so it goes from the 1 of the mended file to 0.
        row("cipher key short", "[Security]\nKey=0011\n", "nInit", 0, "[Security] Key=0011 -> (default)");
    }

    void configRanges()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QFETCH(QString, named);
        // From the mended file of a length no row has, so that the INI reader's cache sees each
        // row's file as new even after a row that failed half-way.
        const QByteArray mended = "[style]\nstyle=1\n[Basic]\nInit=1\nScale=123456\n";
        WriteFile(m_ctx->strDataFolder + "/Config.ini", mended);
        m_ctx->ReadConfigIni();
        WriteFile(m_ctx->strDataFolder + "/Config.ini", config);
        // The style has a read of its own, so both calls are needed. The list is checked after the
        // second one: the correction for style=3 must survive ReadConfigIni().
        m_ctx->ReadStyle();
        m_ctx->ReadConfigIni();
        // Field() does not know nStyle, so this one name is handled here; through Field() the
        // style rows would fail as invalid.
        const QVariant actual = field == "nStyle" ? QVariant(m_ctx->nStyle) : Field(m_ctx, field);
        QVERIFY2(actual.isValid(), qPrintable(field));
        QCOMPARE(actual.toString(), expected.toString());
        // The rows hold a placeholder because the text after the arrow is translated. Asking the
        // translator here keeps them independent of the language in use.
        named.replace(QStringLiteral("{not set}"),
                      CInitLanguage::GetInstance()->Translate(QStringLiteral("Main.(not set)")));
        // The whole list is compared, so a second line, or the same line twice, fails too and not
        // only a missing one.
        QCOMPARE(m_ctx->ConfigCorrections(), named.isEmpty() ? QStringList() : QStringList{named});
        // A corrected style must take its folder along: style=3 has to end with nStyle 1 and the
        // ResourcesBlank folder, not with one of the two.
        if (field == "nStyle" && expected.toInt() == 1)
            QCOMPARE(m_ctx->strResourceFolder, QDir(Path("ResourcesBlank")).absolutePath());
        // Named once: a read of the mended file says nothing.
        WriteFile(m_ctx->strDataFolder + "/Config.ini", mended);
        m_ctx->ReadStyle();
        m_ctx->ReadConfigIni();
        QVERIFY(m_ctx->ConfigCorrections().isEmpty());
    }

    void cipherKeySetting()
    {
        // Sixteen hex digits make a key of 8 bytes. The key is read back through
        // PasswordCipherKey(), which takes no context: the setting has left the context and
        // applies to later users of the cipher.
        WriteFile(m_ctx->strDataFolder + "/Config.ini", "[Security]\nKey=0011223344556677\n");
        m_ctx->ReadConfigIni();
        QCOMPARE(PasswordCipherKey(), QByteArray::fromHex("0011223344556677"));
        // Four hex digits make only 2 bytes, which is refused. The valid key of the step before
        // must not stay in force: the default comes back.
        WriteFile(m_ctx->strDataFolder + "/Config.ini", "[Security]\nKey=0011\n");
        m_ctx->ReadConfigIni();
        QCOMPARE(PasswordCipherKey(), DefaultPasswordCipherKey());
        // Without the key the default is in force as well, and so it is for the tests that run
        // after this one.
        WriteFile(m_ctx->strDataFolder + "/Config.ini", "");
        m_ctx->ReadConfigIni();
        QCOMPARE(PasswordCipherKey(), DefaultPasswordCipherKey());
    }

    void deviceRights()
    {
        m_ctx->strUserName = "op";
        // The keys are device and channel joined by a colon. Device 7 has two channels but gets
        // one entry: "5" from 7:1 is expected, not the numerically larger "31" from 7:0. A key
        // without a colon ends up under an empty device.
        m_ctx->mapChannelRight = {{"7:0", "31"}, {"7:1", "5"}, {"8:0", "2"}, {"nocolon", "4"}};
        m_ctx->BuildDeviceRights();
        QCOMPARE(m_ctx->mapDeviceRight.value("7"), QString("5"));
        QCOMPARE(m_ctx->mapDeviceRight.value("8"), QString("2"));
        QCOMPARE(m_ctx->mapDeviceRight.value(""), QString("4"));

        m_ctx->strUserName = "admin";
        // The channel rights are still those set above, yet the result is exactly one entry. For
        // this user name they are left aside, and the entries for devices 7 and 8 are gone.
        m_ctx->BuildDeviceRights();
        QCOMPARE(m_ctx->mapDeviceRight, (QMap<QString, QString>{{"admin", "admin"}}));

        // A user switch does not inherit the administrator's entry.
        m_ctx->strUserName = "guest";
        m_ctx->mapChannelRight = {{"3:0", "1"}};
        m_ctx->BuildDeviceRights();
        // The whole map is compared, so an entry left over from either earlier user would fail
        // here.
        QCOMPARE(m_ctx->mapDeviceRight, (QMap<QString, QString>{{"3", "1"}}));
    }

    void textsCopiedUnderLock()
    {
        // The text is chosen by a pointer to a member, so one pair of calls can serve different
        // QString members of the context.
        m_ctx->SetText(&CAppContext::strPicturePath, "/pictures");
        QCOMPARE(m_ctx->Text(&CAppContext::strPicturePath), QString("/pictures"));
        m_ctx->SetAlarmSound(3, "lost.wav");
        QCOMPARE(m_ctx->AlarmSound(3), QString("lost.wav"));
        // An index beyond the sounds gives an empty text. The highest index used in Field() is 12.
        QCOMPARE(m_ctx->AlarmSound(13), QString());
    }
};

// The class has Q_OBJECT and is declared in a source file, so the file made by moc has to be
// included after it, as below.
QTEST_MAIN(TestAppContext)
#include "test_appcontext.moc"
