#include "core/appcontext.h"

#include "core/blowfish.h"
#include "core/configentries.h"
#include "core/devicepassword.h"
#include "core/initlanguage.h"
#include "core/toolfunction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
#include <QTime>

#include <utility>

namespace {
QString g_programFolder;

QString AbsoluteIfExists(const QString& base, const QString& relative)
{
    QDir dir(base);
    if (!dir.cd(relative))
        return QString();
    return dir.absolutePath();
}

// The value as stored; a value with commas, which the INI reader splits, is joined back.
QString IniText(const QSettings& ini, const QString& key)
{
    const QVariant v = ini.value(key, QString());
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

int IniNumber(const QSettings& ini, const QString& key)
{
    return IniText(ini, key).toInt(); // 0 when not a whole decimal number
}

int IniLeading(const QSettings& ini, const QString& key)
{
    return LeadingInt(IniText(ini, key));
}

// Keep times: no number at all means keep for ever (-1), never "delete everything".
int IniKeepDays(const QSettings& ini, const QString& key)
{
    const QByteArray text = IniText(ini, key).toUtf8();
    return HasLeadingInt(text) ? LeadingInt(text) : -1;
}

// "[group] key=text -> used" for a value that cannot be used; a text that is cleared reads as
// not set, never as nothing after the arrow.
QString Correction(const QSettings& ini, const QString& key, const QString& used)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    const QString shown = used.isEmpty()
        ? CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Main.(not set)")))
        : used;
    return QLatin1Char('[') + key.left(slash) + QStringLiteral("] ") + key.mid(slash + 1) + QLatin1Char('=')
        + IniText(ini, key) + QStringLiteral(" -> ") + shown;
}

// A number the file holds outside [low, high], or a text where a number belongs, is replaced by
// the default and named; a missing or empty key keeps the value its absence gives.
void InRange(const QSettings& ini, const QString& key, int& field, int low, int high, int fallback,
             QStringList& corrections, bool isNumber = true)
{
    if (IniText(ini, key).isEmpty() || (isNumber && field >= low && field <= high))
        return;
    field = fallback;
    corrections << Correction(ini, key, QString::number(fallback));
}

// Whether the stored text is what its form reads as a number: the whole text, or its leading
// digits.
bool IsWholeNumber(const QSettings& ini, const QString& key)
{
    bool ok = false;
    IniText(ini, key).toInt(&ok);
    return ok;
}

bool HasLeadingNumber(const QSettings& ini, const QString& key)
{
    return HasLeadingInt(IniText(ini, key).toUtf8());
}

// Booleans are "true" or "false" ("flase" is how the login dialog writes false); any other stored
// text reads as false and is named.
bool CheckedBool(const QSettings& ini, const QString& key, QStringList& corrections)
{
    const QString text = IniText(ini, key);
    if (ini.contains(key) && text != QLatin1String("true") && text != QLatin1String("false")
        && text != QLatin1String("flase"))
        corrections << Correction(ini, key, QStringLiteral("false"));
    return text == QLatin1String("true");
}

} // namespace

void CAppContext::SetProgramFolder(const QString& folder)
{
    g_programFolder = QDir(folder).absolutePath();
}

QString CAppContext::ProgramFolder()
{
    if (g_programFolder.isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return g_programFolder;
}

CAppContext* CAppContext::GetInstance()
{
    static CAppContext* instance = new CAppContext();
    return instance;
}

CAppContext::CAppContext()
{
    const QString program = ProgramFolder();
    strDataFolder = AbsoluteIfExists(program, QStringLiteral("../Organization/"));
    if (strDataFolder.isEmpty()) {
        // Created private to the user: it holds device passwords.
        QDir parent(program + QStringLiteral("/.."));
        if (parent.exists()
            && parent.mkdir(QStringLiteral("Organization"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            strDataFolder = AbsoluteIfExists(program, QStringLiteral("../Organization/"));
    }

    ReadStyle();

    strUserInfoPath = strDataFolder + QStringLiteral("/userinfo.xml");
    strRoleInfoPath = strDataFolder + QStringLiteral("/roleinfo.xml");
    strViewInfoPath = strDataFolder + QStringLiteral("/viewinfo.xml");

    ReadConfigIni();
    ReadPainterColors();
    BuildWindowRecords();
}

void CAppContext::ReadStyle()
{
    const QString program = ProgramFolder();
    QString resourceName;
    const QString config = strDataFolder + QStringLiteral("/Config.ini");
    nStyle = StyleFromConfig(config, resourceName);
    const QSettings ini(config, QSettings::IniFormat);
    const QString key = QStringLiteral("style/style");
    const int stored = IniNumber(ini, key);
    {
        QMutexLocker lock(&m_textMutex);
        m_styleCorrections.clear();
        if (ini.contains(key) && stored != 1 && stored != 2)
            m_styleCorrections << Correction(ini, key, QString::number(nStyle));
    }
    strResourceFolder = AbsoluteIfExists(program, QStringLiteral("../") + resourceName + QStringLiteral("/"));
    strQssFolder = AbsoluteIfExists(program, QStringLiteral("../") + resourceName + QStringLiteral("/Qss/"));
}

int CAppContext::StyleFromConfig(const QString& configPath, QString& resourceName)
{
    const QSettings ini(configPath, QSettings::IniFormat);
    if (IniNumber(ini, QStringLiteral("style/style")) == 2) {
        resourceName = QStringLiteral("ResourcesWhite");
        return 2;
    }
    resourceName = QStringLiteral("ResourcesBlank");
    return 1;
}

QStringList CAppContext::ConfigCorrections() const
{
    QMutexLocker lock(&m_textMutex);
    return m_styleCorrections + m_configCorrections;
}

void CAppContext::ReadConfigIni()
{
    const QSettings ini(strDataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    auto k = [](const char* key) { return QString::fromLatin1(key); };

    QMutexLocker lock(&m_textMutex);
    QStringList fixes;
    bAutoLogin = CheckedBool(ini, k("Login/AutoLogin"), fixes);

    nInit = IniNumber(ini, k("Basic/Init"));
    nScale = IniNumber(ini, k("Basic/Scale"));
    bAutoPower = CheckedBool(ini, k("Basic/AutoPower"), fixes);
    bStartRecordPlan = CheckedBool(ini, k("Basic/StartRecordPlan"), fixes);
    bRecoverPreview = CheckedBool(ini, k("Basic/RecoverPreview"), fixes);
    nReplayTime = IniNumber(ini, k("Basic/ReplayTime"));
    bDisablezucloud = CheckedBool(ini, k("Basic/Disablezucloud"), fixes);
    bDisablekocloud = CheckedBool(ini, k("Basic/Disablekocloud"), fixes);

    bPopDialog = CheckedBool(ini, k("Alarm/PopDialog"), fixes);
    bPopEmap = CheckedBool(ini, k("Alarm/PopEmap"), fixes);
    bAcceptAll = CheckedBool(ini, k("Alarm/AcceptAll"), fixes);
    bEventDialog = CheckedBool(ini, k("Alarm/EventDialog"), fixes);
    static const char* const soundKeys[kAlarmSoundCount] = {
        "Alarm_Alarm",     "Alarm_Motion",      "Alarm_Shelter",    "Alarm_Lost",    "Alarm_DiskFul",
        "Alarm_DiskError", "Alarm_SoundDetect", "Alarm_Disconnect", "Alarm_Analyze", nullptr,
        "Alarm_Sys",       "Alarm_VideoFace",   "Alarm_VideoHuman",
    };
    for (int i = 0; i < kAlarmSoundCount; ++i)
        strAlarmSound[i] = soundKeys[i] ? IniText(ini, QStringLiteral("Alarm/") + k(soundKeys[i])) : QString();

    bAutoFill = CheckedBool(ini, k("Device/AutoFill"), fixes);
    strDevicePort = IniText(ini, k("Device/Port"));
    strDeviceUserName = IniText(ini, k("Device/UserName"));

    bMaxtype = CheckedBool(ini, k("System/Maxtype"), fixes);
    strLanguage = IniText(ini, k("System/Language"));
    if (strLanguage.isEmpty())
        strLanguage = QStringLiteral("English"); // the language the start shows without one
    bIsCheck = CheckedBool(ini, k("System/isCheck"), fixes);
    nCheckDate = IniLeading(ini, k("System/CheckDate"));
    strCheckTime = IniText(ini, k("System/CheckTime"));

    // A folder the file lacks or holds empty is the one the first run made: recording into
    // nowhere is refused, and a save must not make the blank permanent.
    const std::pair<const char*, QString*> folders[] = {
        {"Storage/PicturePath", &strPicturePath},
        {"Storage/HandleRecordPath", &strHandleRecordPath},
        {"Storage/RemoteRecordPath", &strRemoteRecordPath},
        {"Storage/BackupRecordPath", &strBackupRecordPath},
    };
    for (const auto& [key, field] : folders) {
        *field = IniText(ini, k(key));
        if (field->trimmed().isEmpty() && !strDataFolder.isEmpty())
            *field = CConfigEntries::DefaultFolder(strDataFolder, k(key));
    }
    nPicture = IniNumber(ini, k("Storage/Picture"));
    nRecord = IniNumber(ini, k("Storage/Record"));
    nMiniLimitSpace = IniLeading(ini, k("Storage/MiniLimitSpace"));
    nHandlePackInterval = IniLeading(ini, k("Storage/HandlePackInterval"));
    nTimePackInterval = IniLeading(ini, k("Storage/TimePackInterval"));
    bIsCover = CheckedBool(ini, k("Storage/isCover"), fixes);

    nAlarmLogSaveTime = IniKeepDays(ini, k("Logs/AlarmLogSaveTime"));
    nSystemLogSaveTime = IniKeepDays(ini, k("Logs/SystemLogSaveTime"));

    strServerIP = IniText(ini, k("tervel/ServerIP"));
    nServerPort = IniLeading(ini, k("tervel/ServerPort"));
    strLoginName = IniText(ini, k("tervel/LoginName"));
    strLoginPwd = IniText(ini, k("tervel/LoginPwd"));
    nType = IniLeading(ini, k("tervel/type"));

    nP2p = ini.value(k("P2P/p2p")).toInt();

    strName = IniText(ini, k("About/Name"));
    strVersion = IniText(ini, k("About/Version"));
    strRealseData = IniText(ini, k("About/RealseData"));
    strEmail = IniText(ini, k("About/Email"));
    strHome = IniText(ini, k("About/Home"));
    strContact = IniText(ini, k("About/Contact"));

    // Values out of range take their defaults and are named, rather than reaching the pages
    // (a check day of 9 that never comes, a record format the SDK does not know).
    auto whole = [&](const char* key, int& field, int low, int high, int fallback) {
        InRange(ini, k(key), field, low, high, fallback, fixes, IsWholeNumber(ini, k(key)));
    };
    auto leading = [&](const char* key, int& field, int low, int high, int fallback) {
        InRange(ini, k(key), field, low, high, fallback, fixes, HasLeadingNumber(ini, k(key)));
    };
    whole("Basic/Init", nInit, 0, 2, 0);
    whole("Basic/ReplayTime", nReplayTime, 1, 60, 1);
    // Without a stored time instant replay goes back one minute: the dialog's first choice, which is
    // what a save writes in its place.
    if (IniText(ini, k("Basic/ReplayTime")).isEmpty())
        nReplayTime = 1;
    leading("System/CheckDate", nCheckDate, 0, 7, 0);
    whole("Storage/Picture", nPicture, 0, 1, 0);
    whole("Storage/Record", nRecord, 0, 2, 0);
    leading("Storage/MiniLimitSpace", nMiniLimitSpace, 0, kMaxLimitSpace, 0);
    leading("Storage/HandlePackInterval", nHandlePackInterval, 0, kMaxPackInterval, 0);
    leading("Storage/TimePackInterval", nTimePackInterval, 0, kMaxPackInterval, 0);
    // A keep time out of range keeps the records: 0, as the settings dialog shows and saves it
    // (the safe side of a value nobody chose).
    leading("Logs/AlarmLogSaveTime", nAlarmLogSaveTime, 0, kMaxLogKeepTime, 0);
    leading("Logs/SystemLogSaveTime", nSystemLogSaveTime, 0, kMaxLogKeepTime, 0);
    leading("tervel/ServerPort", nServerPort, 0, 65535, 0);
    if (!strCheckTime.isEmpty() && !QTime::fromString(strCheckTime, QStringLiteral("hh:mm")).isValid()) {
        fixes << Correction(ini, k("System/CheckTime"), QString());
        strCheckTime.clear();
    }
    // The default port goes into the device dialogs, which take 1-65535 only.
    if (!strDevicePort.isEmpty() && ParsePort(strDevicePort) < 0) {
        fixes << Correction(ini, k("Device/Port"), QString());
        strDevicePort.clear();
    }

    // The key of stored secrets is a setting; without it the default key stays.
    const QString keyText = IniText(ini, k("Security/Key"));
    if (!SetPasswordCipherKey(QByteArray::fromHex(keyText.toLatin1()))) {
        if (!keyText.isEmpty())
            fixes << Correction(ini, k("Security/Key"), QStringLiteral("(default)"));
        SetPasswordCipherKey(DefaultPasswordCipherKey());
    }
    m_configCorrections = fixes;

    // Stored enciphered (under the key above); a text that does not decipher is no password.
    QString devicePassword;
    DecryptPasswordFromHex(IniText(ini, k("Device/PassWord")), devicePassword, QLatin1String(kDevicePasswordSuffix));
    strDevicePassWord = devicePassword;
}

void CAppContext::ReadPainterColors()
{
    const QSettings ini(strQssFolder + QStringLiteral("/QPainterColor.ini"), QSettings::IniFormat);
    nTextColorR = nTextColorG = nTextColorB = IniNumber(ini, QStringLiteral("PTBQFont1"));
    nBgColorR = IniNumber(ini, QStringLiteral("PTBBG1"));
    nBgColorG = IniNumber(ini, QStringLiteral("PTBBG2"));
    nBgColorB = IniNumber(ini, QStringLiteral("PTBBG3"));
    nTabHeight = IniNumber(ini, QStringLiteral("TabHight"));
    nTopOffset = IniNumber(ini, QStringLiteral("top"));
}

void CAppContext::BuildDeviceRights()
{
    // Rebuilt from scratch: a previous user's entries must not survive a user switch.
    mapDeviceRight.clear();
    bAdministrator = strUserName == QLatin1String("admin");
    if (bAdministrator) {
        mapDeviceRight.insert(QStringLiteral("admin"), QStringLiteral("admin"));
        return;
    }
    for (auto it = mapChannelRight.cbegin(); it != mapChannelRight.cend(); ++it) {
        const int colon = it.key().indexOf(QLatin1Char(':'));
        const QString device = colon < 0 ? QString() : it.key().left(colon);
        auto found = mapDeviceRight.find(device);
        if (found != mapDeviceRight.end())
            found.value() = QString::number(found.value().toLongLong() & it.value().toLongLong());
        else
            mapDeviceRight.insert(device, it.value());
    }
}

QString CAppContext::Text(const QString CAppContext::*field) const
{
    QMutexLocker lock(&m_textMutex);
    return this->*field;
}

void CAppContext::SetText(QString CAppContext::*field, const QString& value)
{
    QMutexLocker lock(&m_textMutex);
    this->*field = value;
}

QString CAppContext::AlarmSound(int type) const
{
    if (type < 0 || type >= kAlarmSoundCount)
        return QString();
    QMutexLocker lock(&m_textMutex);
    return strAlarmSound[type];
}

void CAppContext::SetAlarmSound(int type, const QString& path)
{
    if (type < 0 || type >= kAlarmSoundCount)
        return;
    QMutexLocker lock(&m_textMutex);
    strAlarmSound[type] = path;
}
