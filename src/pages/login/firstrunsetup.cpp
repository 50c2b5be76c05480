/*
 * Sets up a new installation without any widgets, and makes and checks the stored form of the
 * security answers. The class keeps no state of its own: whether the setup may run is read from
 * the user document, and the results go into Config.ini and the XML documents. Run prepares every
 * secret before it writes anything, then writes the settings, the role, the user, the missing view
 * and device documents, and last the key that ends the first run. PrepareFreshInstallation fills
 * in a missing language and skin, and FirstStep turns the state of the user document into the step
 * a start begins with.
 */
#include "pages/login/firstrunsetup.h"

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "data/xmldeviceinfo.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"
#include "data/xmlviewinfo.h"
#include "pages/login/logincheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>

namespace {

// Part of every answer stored in the older enciphered form, so a different text here would make
// those answers stop matching. Its length also lowers the limit in MaxAnswerBytes.
const char* const kAnswerSuffix = "mewrolan";
const char* const kAdmin = "admin";
const char* const kAllRights = "65535";

// Each text is itself the translation key, so changing even one letter here needs the same change
// in the language data.
const char* const kQuestions[3][CFirstRunSetup::kQuestionCount] = {
    {LANG_KEY("Login.What is your favorite children's book?"),
     LANG_KEY("Login.What was you dream job when you were young?"),
     LANG_KEY("Login.What was the color of your first car?"), LANG_KEY("Login.What was your nickname?"),
     LANG_KEY("Login.What is your favorite siger or band?"), LANG_KEY("Login.What is the name of your favorite film?")},
    {LANG_KEY("Login.What was the first boss?"), LANG_KEY("Login.When is your father's birthday?"),
     LANG_KEY("Login.What was the name of your first pet?"),
     LANG_KEY("Login.What was the brand of your first cellphone?"),
     LANG_KEY("Login.When was the name of your first wlwmentary school?"),
     LANG_KEY("Login.What was the first thing you learned to cook?")},
    {LANG_KEY("Login.What is the name of your favorite film?"),
     LANG_KEY("Login.Where did you go the first time you flew on a plane?"), LANG_KEY("Login.Where is your hometown?"),
     LANG_KEY("Login.What was your major in college?"), LANG_KEY("Login.When was your first time to go to work?"),
     LANG_KEY("Login.What is the name of your faxor favorite sports team?")},
};

// Moves an existing document aside under a dated name; true when nothing is left in the way.
bool MoveAside(const QString& path, QString* detail)
{
    if (!QFileInfo::exists(path))
        return true;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = path + QLatin1Char('.') + stamp + QStringLiteral(".bak");
    // The stamp only resolves to a second, so a name already taken gets a counter: first "-2"
    // before ".bak", then "-3", until a free one is found. An older copy is therefore not
    // overwritten.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bak");
    if (QFile::rename(path, target)) {
        CPrivateFile::SyncFolderOf(target);
        return true;
    }
    if (detail)
        *detail = path;
    return false;
}

// Builds the error return of Run: the key goes back untranslated for the caller to translate, and
// detail is set to the file, or to an empty text when no file is concerned.
QString Fail(const char* key, QString* detail, const QString& file)
{
    if (detail)
        *detail = file;
    return QString::fromLatin1(key);
}

} // namespace

const char* CFirstRunSetup::QuestionKey(int list, int index)
{
    // An index out of range gives an empty text and not a null pointer, so the result can be made
    // into a string without a check.
    if (list < 0 || list > 2 || index < 0 || index >= kQuestionCount)
        return "";
    return kQuestions[list][index];
}

bool CFirstRunSetup::EncipherAnswer(const QString& answer, QString& hex)
{
    if (answer.isEmpty())
        return false;
    return EncryptPasswordToHex(answer, hex, QString::fromLatin1(kAnswerSuffix)) == 1;
}

namespace {

constexpr char kAnswerHashTag[] = "pbkdf2-sha256";
// The count is written into each stored answer, so raising it affects new answers only and the old
// ones still match. It must stay within kAnswerMaxRounds, or AnswerMatches would refuse what
// HashAnswer makes.
constexpr int kAnswerRounds = 20000;
// The count in a stored answer drives the loop in DeriveAnswerKey directly; this bound keeps a
// damaged value from blocking the check for a very long time.
constexpr int kAnswerMaxRounds = 1000000;

// PBKDF2 with HMAC-SHA-256, one 32-byte block.
QByteArray DeriveAnswerKey(const QByteArray& secret, const QByteArray& salt, int rounds)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, secret);
    // The four bytes are the block number 1, which PBKDF2 appends to the salt. One block is enough
    // because SHA-256 yields the 32 bytes wanted.
    mac.addData(salt + QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray key = u;
    // The first MAC above counts as round one, so 20000 rounds mean 19999 passes here, and a count
    // of 1 returns that first MAC unchanged.
    for (int r = 1; r < rounds; ++r) {
        // Clears the message but keeps the secret as the key, so the object serves all rounds.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int i = 0; i < key.size(); ++i)
            key[i] = char(key[i] ^ u[i]);
    }
    return key;
}

} // namespace

QString CFirstRunSetup::HashAnswer(const QString& answer)
{
    const QByteArray bytes = answer.toUtf8();
    // The limit counts UTF-8 bytes, not characters, so an answer with accented letters reaches it
    // sooner. The empty result is how Run learns of the refusal.
    if (bytes.isEmpty() || bytes.size() > MaxAnswerBytes())
        return QString();
    QByteArray salt(16, '\0');
    // The system generator draws on the operating system's secure random source. A fresh salt
    // makes equal answers give different stored texts.
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray key = DeriveAnswerKey(bytes, salt, kAnswerRounds);
    // The result has the tag, "20000", 32 hex digits of salt and 64 hex digits of key.
    // AnswerMatches splits on the dollar sign, which cannot occur inside any of these parts.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kAnswerHashTag))
        .arg(kAnswerRounds)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex()));
}

bool CFirstRunSetup::AnswerMatches(const QString& typed, const QString& stored)
{
    // A question without a stored answer is never matched, whatever is typed.
    if (typed.isEmpty() || stored.isEmpty())
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() == 4 && parts[0] == QLatin1String(kAnswerHashTag)) {
        bool ok = false;
        // The count and salt come from the stored text, not from the constants above, so the
        // answer is checked the way it was made.
        const int rounds = parts[1].toInt(&ok);
        const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
        const QByteArray want = QByteArray::fromHex(parts[3].toLatin1());
        // The length test also guards the loop below, which indexes want by the 32 bytes of got.
        if (!ok || rounds < 1 || rounds > kAnswerMaxRounds || salt.isEmpty() || want.size() != 32)
            return false;
        const QByteArray got = DeriveAnswerKey(typed.toUtf8(), salt, rounds);
        // Collects the differences of all bytes and does not stop at the first one, so the time
        // taken does not tell how much of the key was right.
        char diff = 0;
        for (int i = 0; i < got.size(); ++i)
            diff = char(diff | (got[i] ^ want[i]));
        return diff == 0;
    }
    // Answers stored before the hashed form: enciphered with the fixed suffix.
    QString cipher;
    // Nothing is deciphered: the typed answer is enciphered the same way and the two hex texts are
    // compared, which relies on equal input giving equal output.
    return EncipherAnswer(typed, cipher) && cipher == stored;
}

int CFirstRunSetup::MaxAnswerBytes()
{
    // The older form joins answer and suffix into one secret, so the 8 bytes of the suffix come
    // off the limit for that secret. HashAnswer keeps to the same limit.
    return kMaxJoinedSecretBytes - int(qstrlen(kAnswerSuffix));
}

bool CFirstRunSetup::UsersExist()
{
    return XMLUserInfo::Inspect(XMLUserInfo::FilePath()) == XMLUserInfo::Content::Users;
}

// Not the opposite of UsersExist: for a document that is damaged or has names alike, both return
// false, and neither the wizard nor a normal login should be concluded from one of them alone.
bool CFirstRunSetup::IsFirstRun()
{
    return XMLUserInfo::Inspect(XMLUserInfo::FilePath()) == XMLUserInfo::Content::New;
}

EntryStep CFirstRunSetup::FirstStep(const CDataFolderCheck::Result& documents)
{
    // Comes before the look at the user document, so a stop found by the folder check wins even
    // when that document alone would allow a login.
    if (documents.AccountsStop())
        return EntryStep::Quit;
    // There is no default case, so a content kind not named here ends in Quit as well.
    switch (XMLUserInfo::Inspect(XMLUserInfo::FilePath())) {
    case XMLUserInfo::Content::New: return FirstEntryStep(false);
    case XMLUserInfo::Content::Users: return FirstEntryStep(true);
    case XMLUserInfo::Content::NamesAlike: // the check at start tells them apart; here it could not
    case XMLUserInfo::Content::Damaged: break;
    }
    return EntryStep::Quit;
}

QString CFirstRunSetup::SoundFolder(const QString& programFolder, const QString& language)
{
    QString name = QStringLiteral("else");
    if (language == QLatin1String("Chinese"))
        name = QStringLiteral("zh_cn");
    else if (language == QLatin1String("English"))
        name = QStringLiteral("en");
    // The sound folder lies beside the program folder: for English, a program in /opt/app/bin uses
    // /opt/app/sound/en. The canonical path removes the ".." and resolves links before the value
    // is stored.
    const QFileInfo folder(programFolder + QStringLiteral("/../sound/") + name);
    return folder.isDir() ? folder.canonicalFilePath() : QString();
}

QList<QPair<QString, QString>> CFirstRunSetup::DefaultAlarmSounds(const QString& programFolder, const QString& language)
{
    static const char* const kKeys[10][2] = {
        {"Alarm_Motion", "motion detect.wav"}, {"Alarm_Shelter", "video shelter.wav"},
        {"Alarm_Lost", "video lost.wav"},      {"Alarm_Analyze", "analyze.wav"},
        {"Alarm_VideoFace", "face.wav"},       {"Alarm_VideoHuman", "human.wav"},
        {"Alarm_Alarm", "alarm sensor.wav"},   {"Alarm_DiskFul", "diskfull.wav"},
        {"Alarm_DiskError", "disk error.wav"}, {"Alarm_Disconnect", "disconnect.wav"},
    };
    const QString folder = SoundFolder(programFolder, language);
    const bool ownFiles = language == QLatin1String("Chinese") || language == QLatin1String("English");
    QList<QPair<QString, QString>> sounds;
    for (const auto& k : kKeys) {
        // Outside Chinese and English all ten keys point to the one general sound in the "else"
        // folder. Only the folder was checked for existence, not the single files.
        const QString file = QString::fromLatin1(ownFiles ? k[1] : "alarm sensor.wav");
        sounds.append({QStringLiteral("Alarm/") + QLatin1String(k[0]),
                       folder.isEmpty() ? QString() : folder + QLatin1Char('/') + file});
    }
    return sounds;
}

// Does not test for a first run itself, so the caller must do that. Values already valid in
// Config.ini are left as they are.
void CFirstRunSetup::PrepareFreshInstallation(const QString& configPath)
{
    if (configPath.isEmpty())
        return;
    CInitLanguage* language = CInitLanguage::GetInstance();
    CAppContext* ctx = CAppContext::GetInstance();
    const QString configured =
        QSettings(configPath, QSettings::IniFormat).value(QStringLiteral("System/Language")).toString();
    // Stays true until an installed language equals the configured one, so an empty list or a
    // missing key also asks for the default.
    bool needLanguage = true;
    for (const CLanguageInfo& info : language->Languages())
        needLanguage = needLanguage && info.strLanguage != configured;
    // A missing or unreadable number becomes 0, which is neither of the accepted skins and so
    // leads to the default.
    const int skin = QSettings(configPath, QSettings::IniFormat).value(QStringLiteral("style/style")).toInt();
    const bool needSkin = skin != 1 && skin != 2;
    if (!needLanguage && !needSkin)
        return;
    CSettingsEdit ini(configPath);
    if (needLanguage)
        ini.SetValue(QStringLiteral("System/Language"), QStringLiteral("English"));
    if (needSkin)
        ini.SetValue(QStringLiteral("style/style"), 1);
    // When the file cannot be written, the running program keeps its present language and skin, so
    // that it does not differ from what is stored.
    if (!CLoginCheck::Commit(ini))
        return;
    if (needLanguage)
        language->SelectLanguage(configPath);
    if (needSkin)
        ctx->ReadStyle();
    ctx->ReadConfigIni();
}

QString CFirstRunSetup::Run(const FIRST_RUN_INPUT& input, QString* detail)
{
    CAppContext* ctx = CAppContext::GetInstance();
    const QString configPath = CLoginCheck::ConfigPath();
    if (configPath.isEmpty())
        return Fail(LANG_KEY("Login.The data folder is missing."), detail, QString());
    // Checked again here, whoever calls, because the steps below replace the user and role
    // documents.
    if (!IsFirstRun())
        return Fail(LANG_KEY("Login.Users exist already: the first-run setup does not run again."), detail,
                    XMLUserInfo::FilePath());

    const QString admin = QString::fromLatin1(kAdmin);
    QString password, rights;
    // The secrets are made before the first write, so a password or answer that cannot be stored
    // leaves every document untouched.
    if (input.password.isEmpty() || !EncryptPasswordToHex(input.password, password, admin)
        || !EncryptPasswordToHex(QString::fromLatin1(kAllRights), rights, admin))
        return Fail(LANG_KEY("Login.The password cannot be stored."), detail, QString());
    QString answers[3];
    for (int i = 0; i < 3; ++i) {
        answers[i] = HashAnswer(input.answers[i]);
        if (answers[i].isEmpty())
            return Fail(LANG_KEY("Login.The answer is too long!"), detail, QString());
    }

    CSettingsEdit ini(configPath);
    // Read from the settings here because it decides the sound folder and files written further
    // down.
    const QString language = ini.Value(QStringLiteral("System/Language")).toString();
    for (int i = 0; i < 3; ++i)
        ini.SetValue(QStringLiteral("Login/Question%1").arg(i + 1), input.questions[i]);
    for (int i = 0; i < 3; ++i)
        ini.SetValue(QStringLiteral("Login/Answer%1").arg(i + 1), answers[i]);
    const QString data = ctx->strDataFolder;
    ini.SetValue(QStringLiteral("Storage/PicturePath"), data + QStringLiteral("/Picture"));
    ini.SetValue(QStringLiteral("Storage/HandleRecordPath"), data + QStringLiteral("/HandleRecord"));
    ini.SetValue(QStringLiteral("Storage/RemoteRecordPath"), data + QStringLiteral("/RemoteRecord"));
    ini.SetValue(QStringLiteral("Storage/BackupRecordPath"), data + QStringLiteral("/BackupRecordPath"));
    for (const auto& sound : DefaultAlarmSounds(CAppContext::ProgramFolder(), language))
        ini.SetValue(sound.first, sound.second);
    // Question, answer, folder and sound keys are committed before any account exists. A failure
    // here leaves the user document as it was, so the installation still counts as a first run.
    if (!CLoginCheck::Commit(ini))
        return Fail(LANG_KEY("Login.The setup could not write a document:"), detail, configPath);

    ROLE_INFO role;
    role.name = admin;
    role.right = rights;
    role.desc = QStringLiteral("admin role");
    // The order matters: the old document is moved away, an empty one made, then the role added.
    // The first step that fails skips the rest, so nothing is created over a document that could
    // not be moved.
    if (!MoveAside(XMLRoleInfo::FilePath(), detail) || XMLRoleInfo::CreateDefaultFile() != 0
        || XMLRoleInfo::AddRole(role) != 0)
        return Fail(LANG_KEY("Login.The setup could not write a document:"), detail, XMLRoleInfo::FilePath());

    USER_INFO user;
    user.name = admin;
    user.pwd = password;
    // The id is looked up by name in the role document, so the role has to be stored before the
    // user is built.
    user.roleID = XMLRoleInfo::GetRoleIdByName(admin).toInt();
    user.right = rights;
    user.desc = QStringLiteral("admin user");
    // The last test reads the document back: success needs it to be recognised as one with a
    // usable user, not just written without an error.
    if (!MoveAside(XMLUserInfo::FilePath(), detail) || XMLUserInfo::CreateDefaultFile() != 0
        || XMLUserInfo::AddUser(user) != 0 || !UsersExist())
        return Fail(LANG_KEY("Login.The setup could not write a document:"), detail, XMLUserInfo::FilePath());
    // From here on a failure takes the new administrator back, so the wizard can run again.
    auto undo = [&](const QString& file) {
        // Without userinfo.xml the installation counts as new again. The role document and the
        // keys already written stay; the next run moves the role document aside and writes the
        // keys anew.
        QFile::remove(XMLUserInfo::FilePath());
        return Fail(LANG_KEY("Login.The setup could not write a document:"), detail, file);
    };

    // Views and devices an installation already has stay; only missing documents are made.
    if (!QFileInfo::exists(XMLViewInfo::FilePath())) {
        if (XMLViewInfo::CreateDefaultFile() != 0
            || XMLViewInfo::AddGroup(CInitLanguage::GetInstance()->Translate(QStringLiteral("ViewGroud"))) != 0)
            return undo(XMLViewInfo::FilePath());
    }
    const QString dataXml = data + QStringLiteral("/data.xml");
    // Reached also when the view document was there already; each document is tested by itself, so
    // one existing file does not keep the other from being made.
    if (!QFileInfo::exists(dataXml) && XMLDeviceInfo::CreateDefaultFile() != XMLDeviceInfo::OK)
        return undo(dataXml);

    if (input.autoLogin) {
        LOGIN_SETTINGS s;
        s.user = admin;
        s.password = input.password;
        s.remember = true;
        s.autoLogin = true;
        if (!CLoginCheck::WriteSettings(configPath, s))
            return undo(configPath);
    }
    // Last, so that an interrupted setup runs again at the next start.
    ini.SetValue(QStringLiteral("Login/First"), QStringLiteral("false"));
    if (!CLoginCheck::Commit(ini))
        return undo(configPath);
    // Loads the finished settings into the running program before a session is entered below.
    ctx->ReadConfigIni();

    // The two outcomes exclude each other: either the administrator enters a session right here,
    // or the flag asks for the login after the wizard.
    ctx->bLoginAfterWizard = !input.autoLogin;
    if (input.autoLogin)
        CLoginCheck::EnterSession(admin, true);
    return QString();
}
