/*
 * Finds the language files and skin folders around the program, picks one language and translates
 * texts by key through its file. Init fills the lists and drops the earlier selection, so it has
 * to run before SelectLanguage or SelectLanguageOrEnglish; these read the wanted name from a
 * config file and open the matching language file, which Translate then reads. The name asked for
 * and the chosen index are kept separately, and the getters differ in which of the two they use.
 */
#include "core/initlanguage.h"

#include "core/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

CInitLanguage* CInitLanguage::GetInstance()
{
    // A static pointer runs no destructor at exit, so the object is not torn down while other
    // statics may still use it.
    static CInitLanguage* instance = new CInitLanguage();
    return instance;
}

CInitLanguage::~CInitLanguage()
{
    delete m_file;
}

namespace {
QString ExecutableFolder()
{
    // Without an application object Qt cannot tell the executable's folder, so the current
    // directory stands in.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}
} // namespace

bool CInitLanguage::Init(const QString& programFolder)
{
    m_strProgramFolder = programFolder.isEmpty() ? ExecutableFolder() : programFolder;
    m_languages.clear();
    m_skins.clear();
    // The index points into the list just cleared and must not outlive it; m_strLanguage is kept.
    m_selected = -1;
    delete m_file;
    m_file = nullptr;

    QDir dir(m_strProgramFolder);
    if (dir.cd(QStringLiteral("../Language"))) {
        // Unsorted leaves the order to the file system, and the language indexes follow that
        // order.
        const QStringList names = dir.entryList(QStringList() << QStringLiteral("*ini"), QDir::Files | QDir::NoSymLinks,
                                                QDir::Unsorted);
        for (const QString& name : names) {
            const QString path = m_strProgramFolder + QStringLiteral("/../Language/") + name;
            QSettings ini(path, QSettings::IniFormat);
            CLanguageInfo info;
            info.strPath = path;
            info.strLanguage = ini.value(QStringLiteral("Info/Language")).toString();
            info.strAuthor = ini.value(QStringLiteral("Info/Author")).toString();
            // An unnamed file would match an empty configured name, so it is left out.
            if (!info.strLanguage.isEmpty())
                m_languages.append(info);
        }
    }

    QDir skinDir(m_strProgramFolder + QLatin1Char('/') + m_strSkinFolder);
    if (skinDir.exists()) {
        const QStringList names = skinDir.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                                    QDir::Unsorted);
        for (const QString& name : names) {
            const QString relative = QStringLiteral("%1/%2").arg(m_strSkinFolder, name);
            if (QFileInfo::exists(m_strProgramFolder + QLatin1Char('/') + relative)) {
                CSkinInfo skin;
                skin.strName = name;
                skin.strPath = relative;
                m_skins.append(skin);
            }
        }
    }
    return true;
}

bool CInitLanguage::SelectLanguage(const QString& configPath)
{
    // m_strLanguage changes even without a match, while m_selected and m_file stay.
    SelectByName(ConfiguredLanguage(configPath));
    return m_selected >= 0; // no match keeps an earlier selection
}

bool CInitLanguage::SelectLanguageOrEnglish(const QString& configPath)
{
    return SelectByName(ConfiguredLanguage(configPath)) || SelectByName(QStringLiteral("English"));
}

QString CInitLanguage::ConfiguredLanguage(const QString& configPath)
{
    // The default starts from the executable's folder, not from the folder given to Init.
    const QString path = configPath.isEmpty() ? ExecutableFolder() + QStringLiteral("/../Organization/Config.ini")
                                              : configPath;
    return CIniFile(path).GetValue(QStringLiteral("System/Language"));
}

bool CInitLanguage::SelectByName(const QString& language)
{
    m_strLanguage = language;
    bool found = false;
    // There is no break: with English, Polan, English listed, a search for English opens index 0
    // and then replaces it by index 2.
    for (int i = 0; i < m_languages.size(); ++i) {
        if (m_languages.at(i).strLanguage != m_strLanguage)
            continue;
        found = true;
        m_selected = i;
        delete m_file;
        m_file = new CIniFile(m_languages.at(i).strPath);
    }
    return found;
}

QString CInitLanguage::Translate(const QString& key) const
{
    if (!m_file)
        return key;
    const QString value = m_file->Value(QStringLiteral("String/%1").arg(key));
    return value.isEmpty() ? key : value;
}

QString CInitLanguage::GetLanguageFile() const
{
    return m_selected >= 0 ? m_languages.at(m_selected).strPath : QString();
}

int CInitLanguage::GetLanguageIndex() const
{
    // With two files of one name this gives the first, while m_selected holds the last.
    for (int i = 0; i < m_languages.size(); ++i) {
        if (m_languages.at(i).strLanguage == m_strLanguage)
            return i;
    }
    return 0;
}

QString CInitLanguage::GetLanguageName(int index) const
{
    if (index < 0 || index >= m_languages.size())
        return QString();
    return m_languages.at(index).strLanguage;
}

QLocale CInitLanguage::GetLocale() const
{
    // These names must equal the [Info] Language value letter for letter; any other name gets US
    // English.
    if (m_strLanguage == QLatin1String("Chinese"))
        return QLocale(QLocale::Chinese, QLocale::China);
    if (m_strLanguage == QLatin1String("TradChinese"))
        return QLocale(QLocale::Chinese, QLocale::Taiwan);
    if (m_strLanguage == QLatin1String("FRANCAIS"))
        return QLocale(QLocale::French, QLocale::France);
    if (m_strLanguage == QLatin1String("Polan"))
        return QLocale(QLocale::Polish, QLocale::Poland);
    if (m_strLanguage == QLatin1String("Russian"))
        return QLocale(QLocale::Russian, QLocale::Russia);
    if (m_strLanguage == QLatin1String("Spanish"))
        return QLocale(QLocale::Spanish, QLocale::Spain);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}
