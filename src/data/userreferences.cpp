#include "data/userreferences.h"

#include "core/blowfish.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "core/toolfunction.h"
#include "data/datafile.h"
#include "data/processinfodb.h"
#include "data/usernamelist.h"

#include <QFileInfo>
#include <QHash>

namespace {

// The keys the login dialog keeps the last login in.
const QString kLoginUser = QStringLiteral("Login/User");
const QString kLoginPassword = QStringLiteral("Login/PW");

QString Change(const QString& from, const QString& to)
{
    return QStringLiteral("\"%1\" is now \"%2\"").arg(ShowHiddenChars(from), to);
}

} // namespace

bool CUserReferences::Follow(const QString& folder, const QVector<CAccountDocument::NameChange>& changes,
                             const QStringList& skip, QVector<Written>* written, QString* why)
{
    QVector<QPair<QString, QString>> renames;
    QHash<QString, QString> to;
    for (const CAccountDocument::NameChange& c : changes) {
        renames.append({c.from, c.to});
        to.insert(c.from, c.to);
    }
    auto present = [&](const char* name) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        return QFileInfo::exists(path) && !skip.contains(path) ? path : QString();
    };
    QString failed;

    // The records first: one transaction, nothing to copy aside.
    if (const QString db = present("ProcessInfo.db"); !db.isEmpty()) {
        if (!CProcessInfoDb::RenameUserTables(db, renames, &failed)) {
            *why = QStringLiteral("ProcessInfo.db could not be written (%1)").arg(failed);
            return false;
        }
    }

    if (const QString config = present("Config.ini"); !config.isEmpty()) {
        CSettingsEdit ini(config);
        const QString user = ini.Value(kLoginUser).toString();
        if (to.contains(user)) {
            // Left as the operator marked it, the login would name an account that shows as another:
            // the names are not changed either (and no copy is made of a file that stays).
            if (CPrivateFile::RefusedReadOnly(config)) {
                *why = QFileInfo(config).fileName() + QStringLiteral(" is read-only");
                return false;
            }
            const QString name = to.value(user);
            const QString copy = CDataFile::CopyAside(config);
            ini.SetValue(kLoginUser, name);
            // The remembered password is enciphered with the name: it follows it.
            QString plain, hex;
            if (DecryptPasswordFromHex(ini.Value(kLoginPassword).toString(), plain, user) == 1
                && EncryptPasswordToHex(plain, hex, name) == 1)
                ini.SetValue(kLoginPassword, hex);
            if (!CPrivateFile::CommitSettings(ini)) {
                *why = QFileInfo(config).fileName() + QStringLiteral(" could not be written");
                return false;
            }
            written->append({config, copy, QStringLiteral("the last login's user ") + Change(user, name)});
        }
    }

    if (const QString list = present("userlist.xml"); !list.isEmpty()) {
        CUserNameList names;
        const QByteArray path = list.toUtf8();
        if (names.LoadFile(path.constData()) == 0) {
            QStringList said;
            for (const auto& [from, name] : renames)
                if (names.Rename(from, name) > 0)
                    said << Change(from, name);
            if (!said.isEmpty()) {
                const QString copy = CDataFile::CopyAside(list);
                if (names.SaveFile(path.constData()) != 0) {
                    *why = QStringLiteral("userlist.xml could not be written");
                    return false;
                }
                written->append({list, copy, QStringLiteral("user names ") + said.join(QStringLiteral("; "))});
            }
        }
    }
    return true;
}
