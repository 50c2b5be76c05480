#include "core/appcontext.h"

#include "core/blowfish.h"
#include "core/devicepassword.h"
#include "core/toolfunction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>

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

bool IniBool(const QSettings& ini, const QString& key)
{
    return IniText(ini, key) == QLatin1String("true");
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
    nStyle = StyleFromConfig(strDataFolder + QStringLiteral("/Config.ini"), resourceName);
    strResourceFolder = AbsoluteIfExists(program, QStringLiteral("../") + resourceName + QStringLiteral("/"));
    strQssFolder = AbsoluteIfExists(program, QStringLiteral("../") + resourceName + QStringLiteral("/Qss/"));
}

int CAppContext::StyleFromConfig(const QString& configPath, QString& resourceName)
{
    const QSettings ini(configPath, QSettings::IniFormat);
    switch (IniNumber(ini, QStringLiteral("style/style"))) {
    case 1: resourceName = QStringLiteral("ResourcesBlank"); return 1;
    case 2: resourceName = QStringLiteral("ResourcesWhite"); return 2;
    default: resourceName.clear(); return 0;
    }
}

void CAppContext::ReadConfigIni()
{
    const QSettings ini(strDataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    auto k = [](const char* key) { return QString::fromLatin1(key); };

    QMutexLocker lock(&m_textMutex);
    bAutoLogin = IniBool(ini, k("Login/AutoLogin"));

    nInit = IniNumber(ini, k("Basic/Init"));
    nScale = IniNumber(ini, k("Basic/Scale"));
    bAutoPower = IniBool(ini, k("Basic/AutoPower"));
    bStartRecordPlan = IniBool(ini, k("Basic/StartRecordPlan"));
    bRecoverPreview = IniBool(ini, k("Basic/RecoverPreview"));
    nReplayTime = IniNumber(ini, k("Basic/ReplayTime"));
    bDisablezucloud = IniBool(ini, k("Basic/Disablezucloud"));
    bDisablekocloud = IniBool(ini, k("Basic/Disablekocloud"));

    bPopDialog = IniBool(ini, k("Alarm/PopDialog"));
    bPopEmap = IniBool(ini, k("Alarm/PopEmap"));
    bAcceptAll = IniBool(ini, k("Alarm/AcceptAll"));
    bEventDialog = IniBool(ini, k("Alarm/EventDialog"));
    static const char* const soundKeys[kAlarmSoundCount] = {
        "Alarm_Alarm",     "Alarm_Motion",      "Alarm_Shelter",    "Alarm_Lost",    "Alarm_DiskFul",
        "Alarm_DiskError", "Alarm_SoundDetect", "Alarm_Disconnect", "Alarm_Analyze", nullptr,
        "Alarm_Sys",       "Alarm_VideoFace",   "Alarm_VideoHuman",
    };
    for (int i = 0; i < kAlarmSoundCount; ++i)
        strAlarmSound[i] = soundKeys[i] ? IniText(ini, QStringLiteral("Alarm/") + k(soundKeys[i])) : QString();

    bAutoFill = IniBool(ini, k("Device/AutoFill"));
    strDevicePort = IniText(ini, k("Device/Port"));
    strDeviceUserName = IniText(ini, k("Device/UserName"));

    bMaxtype = IniBool(ini, k("System/Maxtype"));
    strLanguage = IniText(ini, k("System/Language"));
    bIsCheck = IniBool(ini, k("System/isCheck"));
    nCheckDate = IniLeading(ini, k("System/CheckDate"));
    strCheckTime = IniText(ini, k("System/CheckTime"));

    strPicturePath = IniText(ini, k("Storage/PicturePath"));
    strHandleRecordPath = IniText(ini, k("Storage/HandleRecordPath"));
    strRemoteRecordPath = IniText(ini, k("Storage/RemoteRecordPath"));
    strBackupRecordPath = IniText(ini, k("Storage/BackupRecordPath"));
    nPicture = IniNumber(ini, k("Storage/Picture"));
    nRecord = IniNumber(ini, k("Storage/Record"));
    nMiniLimitSpace = IniLeading(ini, k("Storage/MiniLimitSpace"));
    nHandlePackInterval = IniLeading(ini, k("Storage/HandlePackInterval"));
    nTimePackInterval = IniLeading(ini, k("Storage/TimePackInterval"));
    bIsCover = IniBool(ini, k("Storage/isCover"));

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

    // The key of stored secrets is a setting; without it the default key stays.
    const QByteArray key = QByteArray::fromHex(IniText(ini, k("Security/Key")).toLatin1());
    if (!SetPasswordCipherKey(key))
        SetPasswordCipherKey(DefaultPasswordCipherKey());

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
