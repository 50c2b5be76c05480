#pragma once

#include <QList>
#include <QLocale>
#include <QString>

class CIniFile;

// Marks a translation key kept in a table and translated later with Translate(key).
// The key test (tests/core/test_languagekeys.cpp) collects every key written as the one
// string literal argument of Translate or LANG_KEY in src/ (optionally inside
// QStringLiteral) and requires it in Language/English.ini: write keys that way.
#define LANG_KEY(key) key

// One language file found in the language folder.
struct CLanguageInfo
{
    QString strPath;     // program folder + "/../Language/" + file name
    QString strLanguage; // [Info] Language
    QString strAuthor;   // [Info] Author
};

// A skin folder beside the program (listed, used by nothing else).
struct CSkinInfo
{
    QString strReserved;
    QString strName;
    QString strPath; // "skin/<name>", relative to the program folder
    int nReserved = 0;
};

// Translation of user-visible texts by key ("Area.English text") through the language
// file named by Config.ini [System] Language. Listed and selected once at start-up; after
// that only read, so Translate may be called from any thread.
class CInitLanguage
{
public:
    static CInitLanguage* GetInstance();
    virtual ~CInitLanguage();

    // Lists the language files and skin folders; empty = the executable's folder.
    bool Init(const QString& programFolder = QString());
    // Selects the language that the config file names; empty = "../Organization/Config.ini"
    // beside the executable. When two files carry the name, the later one listed wins.
    bool SelectLanguage(const QString& configPath = QString());
    // As SelectLanguage, but when the config file names no listed language (a first start
    // without Config.ini, an empty or unknown name) English is selected.
    bool SelectLanguageOrEnglish(const QString& configPath = QString());

    // A key without a translation (or with an empty one) is shown as the key itself.
    QString Translate(const QString& key) const;

    QString GetLanguageFile() const;
    QString GetLanguagePath() const { return GetLanguageFile(); }
    // Position of the first listed file whose language is the configured one; 0 if none.
    int GetLanguageIndex() const;
    QString GetLanguageName(int index) const;
    QLocale GetLocale() const;

    QString GetProgramFolder() const { return m_strProgramFolder; }
    QString GetLanguageNameSetting() const { return m_strLanguage; }
    const QList<CLanguageInfo>& Languages() const { return m_languages; }
    const QList<CSkinInfo>& Skins() const { return m_skins; }
    void SetSkinFolderName(const QString& name) { m_strSkinFolder = name; }

private:
    CInitLanguage() = default;
    static QString ConfiguredLanguage(const QString& configPath);
    bool SelectByName(const QString& language); // true when a listed file carries the name

    QString m_strProgramFolder;
    QString m_strLanguage;
    QString m_strSkinFolder = QStringLiteral("skin");
    QList<CLanguageInfo> m_languages;
    QList<CSkinInfo> m_skins;
    int m_selected = -1;
    CIniFile* m_file = nullptr;
};
