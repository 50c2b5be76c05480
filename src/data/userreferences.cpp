#include "data/userreferences.h"

#include "core/blowfish.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "core/toolfunction.h"
#include "data/datafile.h"
#include "data/pendingoperations.h"
#include "data/processinfodb.h"
#include "data/usernamelist.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The keys the login dialog keeps the last login in.
const QString kLoginUser = QStringLiteral("Login/User");
const QString kLoginPassword = QStringLiteral("Login/PW");

QString Change(const QString& from, const QString& to)
{
    return QStringLiteral("\"%1\" is now \"%2\"").arg(ShowHiddenChars(from), to);
}

// LastPage.xml and preview.xml keep a part per user (CSessionFiles): the root's "User" attribute
// names the owner of the part the root holds itself, each "User" child ("Name") another user's.
const QString kPartElement = QStringLiteral("User");
const QString kOwnerAttribute = QStringLiteral("User");
const QString kNameAttribute = QStringLiteral("Name");

// The owner a part's element names (the root or a part element), empty for other elements.
QString OwnerOf(const QXmlStreamReader& xml, int depth, bool* isPart)
{
    *isPart = depth == 0 || (depth == 1 && xml.name() == kPartElement);
    if (!*isPart)
        return QString();
    return xml.attributes().value(depth == 0 ? kOwnerAttribute : kNameAttribute).toString();
}

// Gives the parts of a user "from" the user "to"; a part already under a name given (a user of
// that name no account holds now) gives way, so the renamed user keeps its own. Names compare as
// stored, as the window looks its part up. 1 rewritten (copy: the file as it was; what: the
// changes), 0 nothing to change (or a file the window's reader cannot take: it is left as it is),
// -1 it could not be written.
int RenameParts(const QString& path, const QVector<QPair<QString, QString>>& renames, QString* copy, QString* what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray in = file.readAll();
    file.close();

    QSet<QString> owners;
    {
        QXmlStreamReader xml(in);
        int depth = -1;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                --depth;
            if (token != QXmlStreamReader::StartElement)
                continue;
            bool isPart = false;
            if (const QString owner = OwnerOf(xml, ++depth, &isPart); isPart && !owner.isEmpty())
                owners.insert(owner);
        }
        if (xml.hasError())
            return 0;
    }
    QHash<QString, QString> to;
    QSet<QString> given;
    QStringList said, gaveWay;
    for (const auto& [from, name] : renames)
        if (owners.contains(from)) {
            to.insert(from, name);
            given.insert(name);
            said << Change(from, name);
        }
    for (const auto& [from, name] : renames)
        if (given.contains(name) && owners.contains(name) && !to.contains(name))
            gaveWay << QStringLiteral("\"%1\"").arg(name);
    if (said.isEmpty())
        return 0;

    QByteArray out;
    QXmlStreamReader xml(in);
    QXmlStreamWriter writer(&out);
    int depth = -1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        bool isPart = false;
        const QString owner = token == QXmlStreamReader::StartElement ? OwnerOf(xml, ++depth, &isPart) : QString();
        if (!isPart || owner.isEmpty() || (!to.contains(owner) && !given.contains(owner))) {
            writer.writeCurrentToken(xml);
            continue;
        }
        if (depth == 1 && !to.contains(owner)) {
            xml.skipCurrentElement(); // the part that gives way
            --depth;
            continue;
        }
        // The root's own part that gives way keeps its content, without an owner: the last
        // run's, as in a file of the single-user form.
        const QString attribute = depth == 0 ? kOwnerAttribute : kNameAttribute;
        writer.writeStartElement(xml.qualifiedName().toString());
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            if (a.qualifiedName() != attribute)
                writer.writeAttribute(a);
            else if (to.contains(owner))
                writer.writeAttribute(attribute, to.value(owner));
        }
    }
    if (xml.hasError() || writer.hasError())
        return 0;
    const QString kept = CDataFile::CopyAside(path);
    if (!CDataFile::WritePrivate(path, out.constData(), out.size()))
        return -1;
    *copy = kept;
    *what = QStringLiteral("the parts of users ") + said.join(QStringLiteral("; "));
    if (!gaveWay.isEmpty())
        *what += QStringLiteral("; the parts saved under %1, a name no account held, gave way to them")
                     .arg(gaveWay.join(QStringLiteral(", ")));
    return 1;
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

    // Records that waited for the database: they go into the table of the name the user has now.
    if (const QString journal = present(CPendingOperations::kJournalName); !journal.isEmpty()) {
        QString copy;
        QStringList users;
        const int r = CPendingOperations::RenameUsers(journal, renames, &copy, &users);
        if (r < 0) {
            *why = QFileInfo(journal).fileName() + QStringLiteral(" could not be written");
            return false;
        }
        if (r > 0) {
            QStringList said;
            for (const QString& user : std::as_const(users))
                said << Change(user, to.value(user));
            written->append(
                {journal, copy, QStringLiteral("the waiting records of users ") + said.join(QStringLiteral("; "))});
        }
    }

    // The tabs and the live windows each user left: the renamed user starts from its own.
    for (const char* name : {"LastPage.xml", "preview.xml"}) {
        const QString session = present(name);
        if (session.isEmpty())
            continue;
        QString copy, what;
        const int r = RenameParts(session, renames, &copy, &what);
        if (r < 0) {
            *why = QLatin1String(name) + QStringLiteral(" could not be written");
            return false;
        }
        if (r > 0)
            written->append({session, copy, what});
    }
    return true;
}
