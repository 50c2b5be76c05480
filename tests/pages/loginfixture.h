#pragma once

#include <QtTest>

#include "core/appcontext.h"
#include "core/blowfish.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "data/xmluserinfo.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

// A temporary installation for the login tests: bin/ (the program folder), Organization/ (the
// data folder) and English from the build's run-time tree. Each test starts from an empty data
// folder with the given Config.ini.
namespace loginfixture {

inline QTemporaryDir& Root()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString DataFolder()
{
    return Root().filePath(QStringLiteral("Organization"));
}

inline QString ConfigPath()
{
    return DataFolder() + QStringLiteral("/Config.ini");
}

// Call once, before anything reads the settings object.
inline void Setup()
{
    QVERIFY(Root().isValid());
    QVERIFY(QDir(Root().path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(Root().path()).mkpath(QStringLiteral("Organization")));
    // The file log goes into the working folder.
    QVERIFY(QDir::setCurrent(Root().path()));
    CAppContext::SetProgramFolder(Root().filePath(QStringLiteral("bin")));
    CAppContext* ctx = CAppContext::GetInstance();
    QCOMPARE(ctx->strDataFolder, QDir(DataFolder()).absolutePath());
    QFile config(ConfigPath());
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[System]\nLanguage=English\n");
    config.close();
    CInitLanguage* lang = CInitLanguage::GetInstance();
    QVERIFY(lang->Init(qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin")));
    QVERIFY(lang->SelectLanguage(ConfigPath()));
}

// Empties the data folder (the data store is dropped first) and writes Config.ini.
inline void Reset(const QByteArray& config = QByteArray("[System]\nLanguage=English\n"))
{
    COrganizationData::DestroyInstance();
    QDir data(DataFolder());
    for (const QString& name : data.entryList(QDir::Files | QDir::Hidden))
        QVERIFY(data.remove(name));
    QFile file(ConfigPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(config);
    file.close();
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->ReadConfigIni();
    ctx->strUserName.clear();
    ctx->nMenuRight = 0;
    ctx->mapChannelRight.clear();
    ctx->bLoginAfterWizard = false;
}

inline QString Cipher(const QString& text, const QString& suffix)
{
    QString hex;
    EncryptPasswordToHex(text, hex, suffix);
    return hex;
}

// Adds a user whose password and rights are stored as the program stores them.
inline void AddUser(const QString& name, const QString& password, const QString& rights = QStringLiteral("65535"),
                    const QMap<QString, QString>& channels = {})
{
    USER_INFO user;
    user.name = name;
    user.pwd = password.isNull() ? QString() : Cipher(password, name);
    user.roleID = 1;
    user.right = Cipher(rights, name);
    user.desc = QStringLiteral("test user");
    user.chnlRights = channels;
    QCOMPARE(XMLUserInfo::AddUser(user), 0);
}

inline QString IniValue(const QString& key)
{
    const QSettings ini(ConfigPath(), QSettings::IniFormat);
    return ini.value(key).toString();
}

inline bool IniHas(const QString& key)
{
    const QSettings ini(ConfigPath(), QSettings::IniFormat);
    return ini.contains(key);
}

// Lines of the file logs written into the working folder.
inline QString FileLog()
{
    QString text;
    QDir log(Root().filePath(QStringLiteral("log")));
    for (const QString& name : log.entryList(QDir::Files)) {
        QFile f(log.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

} // namespace loginfixture
