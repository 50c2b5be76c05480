#include "data/userreferences.h"

#include "core/blowfish.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "core/toolfunction.h"
#include "data/datafile.h"
#include "data/pendingoperations.h"
#include "data/processinfodb.h"
#include "data/usernamelist.h"
#include "data/usertablesrename.h"
#include "data/operationjournal.h"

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
// stored, as the window looks its part up. True with the new content in out (what: the changes);
// false when there is nothing to change (or a file the window's reader cannot take: it is left as
// it is).
bool PlanParts(const QByteArray& in, const QVector<QPair<QString, QString>>& renames, QByteArray* out, QString* what)
{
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
            return false;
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
        return false;

    QXmlStreamReader xml(in);
    QXmlStreamWriter writer(out);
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
        return false;
    *what = QStringLiteral("the parts of users ") + said.join(QStringLiteral("; "));
    if (!gaveWay.isEmpty())
        *what += QStringLiteral("; the parts saved under %1, a name no account held, gave way to them")
                     .arg(gaveWay.join(QStringLiteral(", ")));
    return true;
}

} // namespace

CUserReferences::CUserReferences(const QString& folder, const QStringList& skip) : m_folder(folder), m_skip(skip)
{
}

CUserReferences::~CUserReferences()
{
    Undo();
}

QString CUserReferences::Present(const char* name) const
{
    const QString path = m_folder + QLatin1Char('/') + QLatin1String(name);
    return QFileInfo::exists(path) && !m_skip.contains(path) ? path : QString();
}

bool CUserReferences::Follow(const QVector<CAccountDocument::NameChange>& changes, QString* why)
{
    Undo();
    QVector<QPair<QString, QString>> renames;
    QHash<QString, QString> to;
    for (const CAccountDocument::NameChange& c : changes) {
        renames.append({c.from, c.to});
        to.insert(c.from, c.to);
    }

    // What each file becomes, nothing written yet.
    if (const QString config = Present("Config.ini"); !config.isEmpty()) {
        auto ini = std::make_shared<CSettingsEdit>(config);
        const QString user = ini->Value(kLoginUser).toString();
        if (to.contains(user)) {
            // Left as the operator marked it, the login would name an account that shows as another:
            // the names are not changed either (and no copy is made of a file that stays).
            if (CPrivateFile::RefusedReadOnly(config)) {
                *why = QFileInfo(config).fileName() + QStringLiteral(" is read-only");
                return false;
            }
            const QString name = to.value(user);
            ini->SetValue(kLoginUser, name);
            // The remembered password is enciphered with the name: it follows it.
            QString plain, hex;
            if (DecryptPasswordFromHex(ini->Value(kLoginPassword).toString(), plain, user) == 1
                && EncryptPasswordToHex(plain, hex, name) == 1)
                ini->SetValue(kLoginPassword, hex);
            m_planned.append({config, {}, {}, QStringLiteral("the last login's user ") + Change(user, name),
                              [ini] { return CPrivateFile::CommitSettings(*ini); }});
        }
    }
    if (const QString list = Present("userlist.xml"); !list.isEmpty()) {
        auto names = std::make_shared<CUserNameList>();
        const QByteArray path = list.toUtf8();
        if (names->LoadFile(path.constData()) == 0) {
            QStringList said;
            for (const auto& [from, name] : renames)
                if (names->Rename(from, name) > 0)
                    said << Change(from, name);
            if (!said.isEmpty())
                m_planned.append({list, {}, {}, QStringLiteral("user names ") + said.join(QStringLiteral("; ")),
                                  [names, path] { return names->SaveFile(path.constData()) == 0; }});
        }
    }
    // Records that waited for the database: they go into the table of the name the user has now.
    if (const QString journal = Present(CPendingOperations::kJournalName); !journal.isEmpty()) {
        const COperationJournal::Reading reading = COperationJournal::Read(journal);
        QStringList said;
        for (const COperationJournal::Row& r : reading.content.rows)
            if (reading.state == COperationJournal::State::Whole && to.contains(r.row.user)
                && !said.contains(Change(r.row.user, to.value(r.row.user))))
                said << Change(r.row.user, to.value(r.row.user));
        if (!said.isEmpty())
            m_planned.append({journal, {}, {},
                              QStringLiteral("the waiting records of users ") + said.join(QStringLiteral("; ")),
                              [journal, renames] {
                                  QString copy;
                                  QStringList users;
                                  return CPendingOperations::RenameUsers(journal, renames, &copy, &users) >= 0;
                              }});
    }
    // The tabs and the live windows each user left: the renamed user starts from its own.
    for (const char* name : {"LastPage.xml", "preview.xml"}) {
        const QString session = Present(name);
        QFile file(session);
        if (session.isEmpty() || !file.open(QIODevice::ReadOnly))
            continue;
        auto out = std::make_shared<QByteArray>();
        QString what;
        if (PlanParts(file.readAll(), renames, out.get(), &what))
            m_planned.append({session, {}, {}, what, [session, out] {
                                  return CDataFile::WritePrivate(session, out->constData(), out->size());
                              }});
    }

    // Every file can be replaced, and what it holds is kept aside, before any is changed.
    for (Planned& p : m_planned) {
        QString failed;
        if (!CDataFile::CanReplace(p.path, &failed)) {
            *why = QStringLiteral("%1 %2").arg(QFileInfo(p.path).fileName(), failed);
            m_planned.clear();
            return false;
        }
    }
    for (Planned& p : m_planned) {
        QString failed;
        p.copy = CDataFile::KeepCopy(p.path, &p.before, &failed);
        if (p.copy.isEmpty()) {
            *why = QStringLiteral("%1: %2").arg(QFileInfo(p.path).fileName(), failed);
            m_planned.clear();
            return false;
        }
    }

    // The records: one transaction, committed by Keep once the user document can take the names.
    if (const QString db = Present("ProcessInfo.db"); !db.isEmpty()) {
        QVector<CUserTablesRename::Change> tables;
        for (const CAccountDocument::NameChange& c : changes)
            tables.append({c.from, c.to, c.holder});
        m_tables = std::make_unique<CUserTablesRename>(db);
        QString failed;
        if (!m_tables->Apply(tables, &failed)) {
            *why = QStringLiteral("ProcessInfo.db could not be written (%1)").arg(failed);
            m_tables.reset();
            m_planned.clear();
            return false;
        }
        m_notes = m_tables->Shared();
    }
    for (int i = 0; i < m_planned.size(); ++i) {
        const Planned& p = m_planned.at(i);
        if (!p.write()) {
            *why = QFileInfo(p.path).fileName() + QStringLiteral(" could not be written");
            PutBack(i);
            m_planned.clear();
            m_tables.reset();
            m_notes.clear();
            return false;
        }
        m_written.append({p.path, p.copy, p.what});
    }
    return true;
}

bool CUserReferences::Keep(QString* why)
{
    QString failed;
    if (m_tables && !m_tables->Commit(&failed)) {
        if (why)
            *why = QStringLiteral("ProcessInfo.db could not be written (%1)").arg(failed);
        Undo();
        return false;
    }
    m_tables.reset();
    m_planned.clear();
    return true;
}

void CUserReferences::Undo()
{
    m_tables.reset(); // rolled back
    PutBack(m_written.size());
    m_planned.clear();
    m_written.clear();
    m_notes.clear();
}

bool CUserReferences::PutBack(int upTo)
{
    bool all = true;
    for (int i = 0; i < upTo && i < m_planned.size(); ++i) {
        const Planned& p = m_planned.at(i);
        QString error;
        if (!CPrivateFile::Write(p.path, p.before.constData(), p.before.size(), &error)) {
            qWarning("%s could not be put back as it was (%s); its copy is %s", qPrintable(p.path), qPrintable(error),
                     qPrintable(p.copy));
            all = false;
        }
    }
    return all;
}

bool CUserReferences::Follow(const QString& folder, const QVector<CAccountDocument::NameChange>& changes,
                             const QStringList& skip, QVector<Written>* written, QString* why)
{
    CUserReferences references(folder, skip);
    if (!references.Follow(changes, why) || !references.Keep(why))
        return false;
    *written = references.Files();
    return true;
}
