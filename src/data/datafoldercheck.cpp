#include "data/datafoldercheck.h"

#include "core/configentries.h"
#include "core/folderprobe.h"
#include "core/initlanguage.h"
#include "core/privatefile.h"
#include "data/accountdocument.h"
#include "data/datafile.h"
#include "data/operationjournal.h"
#include "data/pendingoperations.h"
#include "data/refusedloginsfile.h"
#include "data/userreferences.h"
#include "data/xmldocfile.h"
#include "data/xmlroleinfo.h"
#include "data/xmluserinfo.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <tinyxml2.h>

namespace {

struct Document
{
    const char* name;
    const char* root; // nullptr: any document that parses (data.xml has no single root)
    bool account;
};

// Everything the program keeps in the data folder as XML.
const Document kDocuments[] = {
    {"userinfo.xml", "UserInfo", true},  {"roleinfo.xml", "RoleInfo", true},    {"data.xml", nullptr, false},
    {"viewinfo.xml", "ViewInfo", false}, {"LastPage.xml", "LastPage", false},   {"preview.xml", "preview", false},
    {"alarmlink.xml", nullptr, false},   {"MonitorScheme.xml", nullptr, false}, {"userlist.xml", nullptr, false},
    {"backup.xml", nullptr, false},      {"backupPeriod.xml", nullptr, false},  {"maps/map.info", "EMAPDATA", false},
};

// The record databases, made anew when damaged.
const char* const kDatabases[] = {"ProcessInfo.db", "StoryageInfo.db"};

// Deeper than this the loaders' parser refuses a document (it stops at 500 levels); no document of
// ours comes near it.
constexpr int kStreamDepthLimit = 400;

// One pass over the file that builds nothing: true when a strict reader takes the whole document,
// with `root` (when given) as its single top-level element. The loaders' parser reads every such
// document too, so a large document is parsed once at start, by its loader, instead of twice.
// False says nothing yet: damage, or something only that more lenient parser accepts (several
// top-level elements, an entity it leaves as it is, another character encoding, a document type).
bool StreamsWhole(const QString& path, const char* root)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.peek(4);
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF") || start.contains('\0'))
        return false; // UTF-16 or UTF-32: the loaders' parser takes 8-bit text only
    QXmlStreamReader xml(&file);
    int depth = 0;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!rootSeen && root && xml.qualifiedName() != QLatin1String(root))
                return false;
            rootSeen = true;
            if (++depth > kStreamDepthLimit)
                return false;
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::DTD: return false;
        case QXmlStreamReader::StartDocument: {
            const QStringView encoding = xml.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
                return false;
            break;
        }
        default: break;
        }
    }
    return !xml.hasError() && rootSeen;
}

bool ReadableXml(const QString& path, const char* root, QString* why)
{
    if (StreamsWhole(path, root))
        return true;
    // Judged by the parser the loaders use, and told why.
    tinyxml2::XMLDocument doc;
    if (!CXmlDocFile::Parse(path, doc, why))
        return false;
    if (root && !doc.FirstChildElement(root)) {
        *why = QStringLiteral("no %1 element").arg(QLatin1String(root));
        return false;
    }
    return true;
}

// SQLite's primary result codes (the low byte of an extended one) that tell what a failure was.
constexpr int kSqliteBusy = 5;   // another connection holds a lock
constexpr int kSqliteLocked = 6; // a lock inside the same connection's shared cache
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

CDataFolderCheck::DatabaseState StateOf(const QSqlError& error)
{
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known) & 0xFF;
    if (!known)
        return CDataFolderCheck::DatabaseState::Unchecked;
    if (code == kSqliteBusy || code == kSqliteLocked)
        return CDataFolderCheck::DatabaseState::Busy;
    if (code == kSqliteCorrupt || code == kSqliteNotADatabase)
        return CDataFolderCheck::DatabaseState::Damaged;
    return CDataFolderCheck::DatabaseState::Unchecked;
}

// "Config.ini.keep" is the whole file an earlier way of saving kept under a second name while it
// replaced the file; a kill before the save ended left it there. A file cut after a whole line
// reads as whole, so only its keys tell: unless Config.ini holds every key the kept file holds,
// the kept file goes back in one step (its name goes only as the file's comes), Config.ini is
// copied aside, and the start names both. Beside a Config.ini that holds every key the save had
// ended: the kept file is removed, copied aside and named first when a value of it differs.
void SettleKeptConfig(const QString& config, CDataFolderCheck::Result& result)
{
    const QString kept = config + QStringLiteral(".keep");
    if (!QFileInfo::exists(kept))
        return;
    const QString keptName = QFileInfo(kept).fileName();
    QString keptWhy;
    if (!CDataFolderCheck::IsWholeIni(kept, &keptWhy)) {
        // Nothing whole to put back: it stays for whoever mends it, and Config.ini is judged as it is.
        const CDataFolderCheck::Finding f{kept, CDataFile::CopyAside(kept), keptWhy};
        qWarning("%s cannot be put back (%s); it is kept unchanged", qPrintable(kept), qPrintable(keptWhy));
        result.others.append(f);
        return;
    }
    QString why;
    const bool present = QFileInfo::exists(config);
    if (present && CDataFolderCheck::IsWholeIni(config, &why)) {
        const QMap<QString, QString> now = CDataFolderCheck::IniEntries(config);
        const QMap<QString, QString> before = CDataFolderCheck::IniEntries(kept);
        int lacking = 0;
        int changed = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const auto at = now.constFind(it.key());
            if (at == now.cend())
                ++lacking;
            else if (at.value() != it.value())
                ++changed;
        }
        if (lacking == 0) {
            QString copy;
            if (changed > 0) {
                // The settings from before the save: kept aside, as the operator may want one back.
                copy = CDataFile::CopyAside(kept);
                if (copy.isEmpty()) {
                    qWarning("%s could not be copied aside; it stays", qPrintable(kept));
                    result.superseded.append({kept, QString(), QStringLiteral("%1 values differ").arg(changed)});
                    return;
                }
            }
            qWarning("%s holds every key: %s is left from a save that had ended and is removed", qPrintable(config),
                     qPrintable(kept));
            if (QFile::remove(kept))
                CPrivateFile::SyncFolderOf(kept);
            if (changed > 0)
                result.superseded.append({kept, copy,
                                          QStringLiteral("%1 of its %2 values differ from %3")
                                              .arg(changed)
                                              .arg(before.size())
                                              .arg(QFileInfo(config).fileName())});
            return;
        }
        why = QStringLiteral("%1 of the %2 keys of %3 missing").arg(lacking).arg(before.size()).arg(keptName);
    } else if (!present) {
        why = QStringLiteral("missing");
    }
    if (present && CPrivateFile::IsReadOnly(config)) {
        // The operator's mark stands at start too: the kept file stays beside it for whoever lifts it.
        qWarning("%s is read-only: it is left as it is and %s is not put back", qPrintable(config), qPrintable(kept));
        result.leftReadOnly.append(
            {config, QString(), why + QStringLiteral("; %1 holds them and stays beside it").arg(keptName)});
        return;
    }
    QString copy;
    if (present && QFileInfo(config).size() > 0) {
        copy = CDataFile::CopyAside(config);
        if (copy.isEmpty()) {
            // Replaced without a copy, what it held that the kept file lacks would be gone.
            qWarning("%s could not be copied aside; %s is not put back", qPrintable(config), qPrintable(kept));
            result.others.append(
                {kept, QString(),
                 QStringLiteral("not put back: no copy of %1 could be made").arg(QFileInfo(config).fileName())});
            return;
        }
    }
    if (QFileInfo(config).isSymLink()) {
        // The link stays a link: its target takes the kept content, wherever it lies.
        QFile in(kept);
        QByteArray bytes;
        QString error;
        const bool read = in.open(QIODevice::ReadOnly) && (bytes = in.readAll()).size() == in.size();
        if (!read || !CPrivateFile::Write(CPrivateFile::Target(config), bytes.constData(), bytes.size(), &error)) {
            qWarning("%s could not be put back in place of %s: %s", qPrintable(kept), qPrintable(config),
                     qPrintable(read ? error : in.errorString()));
            return;
        }
        if (QFile::remove(kept))
            CPrivateFile::SyncFolderOf(kept);
    } else if (::rename(QFile::encodeName(kept).constData(), QFile::encodeName(config).constData()) != 0) {
        qWarning("%s could not be put back in place of %s: %s", qPrintable(kept), qPrintable(config),
                 qPrintable(qt_error_string(errno)));
        return;
    }
    CPrivateFile::SyncFolderOf(config);
    qWarning("%s was %s; the whole file a save kept (%s) was put back", qPrintable(config), qPrintable(why),
             qPrintable(kept));
    result.restored.append({config, copy, why + QStringLiteral(" -> ") + keptName});
}

// The shortest section line Config.ini holds ("[P2P]"): damage shorter than this hides none.
constexpr int kShortestSectionLine = 5;

bool IsDamage(QChar c)
{
    return c == QChar(0) || c == QChar(QChar::ReplacementCharacter);
}

// Whether an unreadable line may have been a section line, or hidden one with its line ends: what
// shows of it is bracketed on one side, or a run of damage long enough for one follows what reads
// as a whole line (nothing, a comment, a section or an entry).
bool MayHideSection(const QString& text)
{
    QString shown = text;
    shown.remove(QChar(0)).remove(QChar(QChar::ReplacementCharacter));
    shown = shown.trimmed();
    if (shown.startsWith(QLatin1Char('[')) || shown.endsWith(QLatin1Char(']')))
        return true;
    for (int i = 0; i < text.size();) {
        if (!IsDamage(text.at(i))) {
            ++i;
            continue;
        }
        int end = i;
        while (end < text.size() && IsDamage(text.at(end)))
            ++end;
        if (end - i >= kShortestSectionLine) {
            QString before = text.left(i);
            before.remove(QChar(0)).remove(QChar(QChar::ReplacementCharacter));
            before = before.trimmed();
            if (before.isEmpty() || before.startsWith(QLatin1Char(';')) || before.startsWith(QLatin1Char('#'))
                || before.startsWith(QLatin1Char('[')) || before.indexOf(QLatin1Char('=')) > 0)
                return true;
        }
        i = end;
    }
    return false;
}

// How a value the program uses is shown: an empty text as not set.
QString Shown(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("(not set)") : value;
}

// The value the program uses for each entry every save writes, by "Section/key".
QMap<QString, QString> UsedWithout(const QString& folder)
{
    QMap<QString, QString> used;
    for (const CConfigEntries::Entry& entry : CConfigEntries::All(folder))
        used.insert(entry.key, entry.value);
    return used;
}

// The lines of an ini file that can be read (UTF-8 text without NUL: sections, entries, comments,
// blank lines) in their order; each other line is named in lost, by its number and, where its start
// reads as a key, that key, with the value used instead when it is one of used (its full key then
// goes into replacedKeys). A last line without its line end was cut short: an entry there is left
// out too, as its value may be cut.
QByteArray ReadableIniLines(const QByteArray& data, QStringList* lost, int* entries, const QMap<QString, QString>& used,
                            QStringList* replacedKeys)
{
    QByteArray kept;
    *entries = 0;
    const QList<QByteArray> lines = data.split('\n');
    QString section;
    // After a line that cannot be read and may have been a section line, the entries would land in
    // the section before: they are left out too (the copy aside holds them), up to the next section
    // line that reads.
    int sectionLost = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& raw = lines.at(i);
        const bool last = i == lines.size() - 1;
        if (last && raw.isEmpty())
            break; // after the last line's end
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString line = decode(raw);
        bool readable = !decode.hasError() && !raw.contains('\0');
        QString trimmed = line.trimmed();
        if (i == 0 && trimmed.startsWith(QChar(0xFEFF)))
            trimmed = trimmed.mid(1).trimmed();
        const bool sectionLine = trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
        const bool entry = !trimmed.startsWith(QLatin1Char('[')) && trimmed.indexOf(QLatin1Char('=')) > 0;
        const bool other = trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))
            || trimmed.startsWith(QLatin1Char('#'));
        readable = readable && (sectionLine || entry || other);
        const bool cut = last && readable && entry && !other;
        if (readable && sectionLine) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            sectionLost = 0;
        }
        if (readable && !cut && (sectionLost == 0 || other)) {
            if (entry && !other)
                ++*entries;
            kept += raw + '\n';
            continue;
        }
        // What the line starts with, up to damage or its "=", names the key that is lost.
        const int end = int(raw.indexOf('='));
        const QByteArray head = raw.left(end > 0 ? end : 0);
        QStringDecoder name(QStringDecoder::Utf8);
        const QString key = QString(name(head)).trimmed();
        const bool named = end > 0 && !head.contains('\0') && !name.hasError() && !key.isEmpty();
        const bool hides = !readable && MayHideSection(line);
        QString what;
        // A key whose section is known: what the program uses in its place is named with it.
        const QString full = named && sectionLost == 0 ? section + QLatin1Char('/') + key : QString();
        const bool replaced = !full.isEmpty() && used.contains(full);
        if (replaced)
            replacedKeys->append(full);
        if (hides) {
            // The entries that show on either side of the damage are named too.
            QStringList parts;
            if (named)
                parts << (sectionLost > 0 ? key : full);
            parts << QStringLiteral("may have been a section line");
            const int damageEnd = int(
                std::max(line.lastIndexOf(QChar(0)), line.lastIndexOf(QChar(QChar::ReplacementCharacter))));
            const QString after = line.mid(damageEnd + 1);
            if (after.indexOf(QLatin1Char('=')) > 0 && !after.left(after.indexOf(QLatin1Char('='))).trimmed().isEmpty())
                parts << after.left(after.indexOf(QLatin1Char('='))).trimmed();
            what = parts.join(QStringLiteral("; "));
        } else if (sectionLost > 0)
            what = (named ? key + QStringLiteral(", ") : QString()) + QStringLiteral("under line %1").arg(sectionLost);
        else if (named)
            what = full;
        if (last) // without its line end: cut short
            what += what.isEmpty() ? QStringLiteral("cut short") : QStringLiteral(", cut short");
        if (replaced)
            what += QStringLiteral("; used instead: ") + Shown(used.value(full));
        *lost << (what.isEmpty() ? QStringLiteral("line %1").arg(i + 1)
                                 : QStringLiteral("line %1 (%2)").arg(i + 1).arg(what));
        if (hides)
            sectionLost = i + 1;
    }
    return kept;
}

// Config.ini that is not all readable. With entries that can be read it is written again with
// them alone, once its copy is aside: the security answers and folders are not lost for one bad
// line. Read-only, it is left as it is. Otherwise it is kept and the start may reset it. The entries
// of the whole set it left out and named with the value used go into named.
void SettleDamagedConfig(const QString& config, const QString& why, CDataFolderCheck::Result& result,
                         QStringList* named)
{
    const QString copy = CDataFile::CopyAside(config);
    if (CPrivateFile::IsReadOnly(config)) {
        qWarning("%s cannot be read (%s); it is read-only and left as it is", qPrintable(config), qPrintable(why));
        result.leftReadOnly.append({config, copy, why});
        return;
    }
    QFile file(config);
    QByteArray data;
    const bool read = file.open(QIODevice::ReadOnly) && (data = file.readAll()).size() == file.size();
    file.close();
    QStringList lost;
    int entries = 0;
    QStringList replaced;
    const QByteArray kept = read
        ? ReadableIniLines(data, &lost, &entries, UsedWithout(QFileInfo(config).absolutePath()), &replaced)
        : QByteArray();
    QString error;
    if (entries > 0 && !copy.isEmpty()
        && CPrivateFile::Write(CPrivateFile::Target(config), kept.constData(), kept.size(), &error)) {
        const QString said = lost.isEmpty()
            ? why
            : QStringLiteral("%1; left out: %2").arg(why, lost.join(QStringLiteral(", ")));
        qWarning("%s: %s; every other entry was kept, a copy is in %s", qPrintable(config), qPrintable(said),
                 qPrintable(copy));
        result.salvaged.append({config, copy, said});
        *named = replaced;
        return;
    }
    if (entries > 0 && !copy.isEmpty())
        qWarning("%s could not be written with its readable entries: %s", qPrintable(config), qPrintable(error));
    qWarning("%s cannot be read (%s); it is kept unchanged%s", qPrintable(config), qPrintable(why),
             copy.isEmpty() ? ", no copy could be made" : qPrintable(QStringLiteral(", a copy is in ") + copy));
    result.others.append({config, copy, why});
    // Nothing readable in it: the start may begin again from the defaults (ResetDamagedConfig).
    result.configDamaged = entries == 0;
}

// A byte-order mark at the start of Config.ini (what many editors write) is no part of its
// settings, and Qt's reader takes it for a line that is no setting: the file is written without it,
// a link's target in the link's place.
void DropByteOrderMark(const QString& config, CDataFolderCheck::Result& result)
{
    QFile file(config);
    if (!file.open(QIODevice::ReadOnly) || file.peek(3) != QByteArrayLiteral("\xEF\xBB\xBF"))
        return;
    const QByteArray data = file.readAll();
    file.close();
    if (data.size() != file.size())
        return;
    if (CPrivateFile::IsReadOnly(config)) {
        const QString why = QStringLiteral("starts with a byte-order mark, which hides its first section line");
        qWarning("%s %s; it is read-only and left as it is", qPrintable(config), qPrintable(why));
        result.leftReadOnly.append({config, QString(), why});
        return;
    }
    QString error;
    if (!CPrivateFile::Write(CPrivateFile::Target(config), data.constData() + 3, data.size() - 3, &error))
        qWarning("%s could not be written without its byte-order mark: %s", qPrintable(config), qPrintable(error));
}

// "[Section] key -> value" for each entry every save writes that entries lack (all of them for no
// file), but those in skip: the values the program uses instead, which a save writes.
QStringList UsedInstead(const QString& folder, const QMap<QString, QString>& entries, const QStringList& skip = {})
{
    QStringList used;
    for (const CConfigEntries::Entry& entry : CConfigEntries::All(folder)) {
        if (entries.contains(entry.key) || skip.contains(entry.key))
            continue;
        const int slash = int(entry.key.indexOf(QLatin1Char('/')));
        used
            << QStringLiteral("[%1] %2 -> %3").arg(entry.key.left(slash), entry.key.mid(slash + 1), Shown(entry.value));
    }
    return used;
}

// Something other than a file at Config.ini's name (a folder): nothing is read from it and no save
// can replace it. Left as it is, and named with the values the program uses.
bool NameConfigNotFile(const QString& folder, const QString& config, CDataFolderCheck::Result& result)
{
    const QFileInfo info(config);
    if (!info.exists() || info.isFile())
        return false;
    const QString kind = info.isDir() ? QStringLiteral("a folder") : CFolderProbe::OddEntry(info.canonicalFilePath());
    const QString why = QStringLiteral("%1, not a file: it was left as it is, nothing is read from it and no save "
                                       "can write the settings until it is moved away; used: %2")
                            .arg(kind.isEmpty() ? QStringLiteral("not a regular file") : kind,
                                 UsedInstead(folder, {}).join(QStringLiteral("; ")));
    qWarning("%s is %s", qPrintable(config), qPrintable(why));
    result.notFile.append({config, QString(), why});
    return true;
}

// Config.ini in a folder with users: missing, a link to no file, or without entries every save
// writes (cut short after a whole line, or changed by hand). Named with what is used instead, but
// the entries named so already (left out of a damaged file: named).
void NameLackingConfig(const QString& folder, const QString& config, CDataFolderCheck::Result& result,
                       const QStringList& named)
{
    const QFileInfo info(config);
    QString why;
    if (!info.exists()) {
        const QString target = CPrivateFile::Target(config);
        if (!info.isSymLink())
            why = QStringLiteral("missing: every setting is at its default, and the next save writes them");
        else if (QFileInfo(target).isSymLink())
            why = QStringLiteral("a link that leads to no file (a loop): every setting is at its default, and "
                                 "settings are not saved until the link is mended");
        else
            why = QStringLiteral("a link to %1, which does not exist: every setting is at its default, and the next "
                                 "save writes them there")
                      .arg(target);
        why += QStringLiteral("; used: ") + UsedInstead(folder, {}).join(QStringLiteral("; "));
    } else {
        for (const CDataFolderCheck::Finding& f : result.leftReadOnly)
            if (f.file == config)
                return; // named as read-only already
        const QStringList used = UsedInstead(folder, CDataFolderCheck::IniEntries(config), named);
        if (used.isEmpty())
            return;
        why = QStringLiteral("%1 of the entries every save writes %2 missing, used instead: %3")
                  .arg(used.size())
                  .arg(used.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                  .arg(used.join(QStringLiteral("; ")));
    }
    qWarning("%s: %s", qPrintable(config), qPrintable(why));
    result.lacking.append({config, QString(), why});
}

} // namespace

bool CDataFolderCheck::ResetDamagedConfig(Result& result)
{
    if (!result.configDamaged)
        return false;
    for (int i = 0; i < result.others.size(); ++i) {
        const Finding f = result.others.at(i);
        if (!f.file.endsWith(QLatin1String("/Config.ini")) || f.copy.isEmpty() || CPrivateFile::IsReadOnly(f.file))
            continue;
        if (QFileInfo(f.file).isSymLink()) {
            // The link stays a link: its target is emptied, and the start writes the defaults there.
            QString error;
            if (!CPrivateFile::Write(CPrivateFile::Target(f.file), "", 0, &error)) {
                qWarning("%s could not be emptied (%s); the start goes on with it as it is", qPrintable(f.file),
                         qPrintable(error));
                return false;
            }
        } else if (!QFile::remove(f.file)) {
            qWarning("%s could not be removed; the start goes on with it as it is", qPrintable(f.file));
            return false;
        } else {
            CPrivateFile::SyncFolderOf(f.file);
        }
        result.others.remove(i);
        result.reset.append(f);
        return true;
    }
    return false;
}

bool CDataFolderCheck::IsWholeIni(const QString& path, QString* why)
{
    if (!IsReadableIni(path, why))
        return false;
    QFile file(path);
    char last = 0;
    if (file.open(QIODevice::ReadOnly) && file.seek(file.size() - 1) && file.getChar(&last) && last == '\n')
        return true;
    if (why)
        *why = QStringLiteral("cut short inside a line");
    return false;
}

bool CDataFolderCheck::IsReadableIni(const QString& path, QString* why)
{
    QString reason;
    QFile file(path);
    QByteArray data;
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else
        data = file.readAll();
    if (reason.isEmpty() && data.trimmed().isEmpty())
        reason = QStringLiteral("empty");
    if (reason.isEmpty() && data.contains('\0'))
        reason = QStringLiteral("binary content");
    QString text;
    if (reason.isEmpty()) {
        QStringDecoder decode(QStringDecoder::Utf8);
        text = decode(data);
        if (decode.hasError())
            reason = QStringLiteral("not UTF-8 text");
    }
    if (reason.isEmpty()) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size() && reason.isEmpty(); ++i) {
            QString line = lines.at(i).trimmed();
            if (i == 0 && line.startsWith(QChar(0xFEFF)))
                line = line.mid(1).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
                continue;
            const bool section = line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
            const bool entry = !line.startsWith(QLatin1Char('[')) && line.indexOf(QLatin1Char('=')) > 0;
            if (!section && !entry)
                reason = QStringLiteral("line %1 is neither a section nor a key").arg(i + 1);
        }
    }
    if (why)
        *why = reason;
    return reason.isEmpty();
}

QMap<QString, QString> CDataFolderCheck::IniEntries(const QString& path)
{
    QMap<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QString section;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i).trimmed();
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int equals = int(line.indexOf(QLatin1Char('=')));
        if (equals <= 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        entries.insert(section + QLatin1Char('/') + line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entries;
}

CDataFolderCheck::DatabaseState CDataFolderCheck::CheckDatabase(const QString& path, int busyMs, QString* why)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("datafoldercheck/%1").arg(serial.fetchAndAddOrdered(1));
    QString reason;
    DatabaseState state = DatabaseState::Sound;
    // SQLite reports a refused lock as a database another program holds, after waiting busyMs.
    const int refused = CFolderProbe::Locks(QFileInfo(path).absolutePath());
    if (refused > 0) {
        if (why)
            *why = QStringLiteral("the file system refuses file locks: %1").arg(qt_error_string(refused));
        return DatabaseState::LocksRefused;
    }
    auto failed = [&](const QSqlError& error) {
        reason = error.text();
        state = StateOf(error);
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, busyMs)));
        if (!db.open()) {
            failed(db.lastError());
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                failed(q.lastError());
            } else {
                QStringList problems;
                while (q.next() && problems.size() < 3)
                    problems << q.value(0).toString();
                if (q.lastError().isValid()) {
                    failed(q.lastError());
                } else if (problems != QStringList{QStringLiteral("ok")}) {
                    reason = problems.isEmpty() ? QStringLiteral("no answer to the quick check")
                                                : problems.join(QStringLiteral("; "));
                    state = DatabaseState::Damaged;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (why)
        *why = reason;
    return state;
}

CDataFolderCheck::Result CDataFolderCheck::Run(const QString& folder, const Checking& checking, int busyMs)
{
    Result result;
    if (folder.isEmpty())
        return result;
    auto keep = [&](const QString& path, const QString& why, bool account) {
        Finding f{path, CDataFile::CopyAside(path), why};
        qWarning("%s cannot be read (%s); it is kept unchanged%s", qPrintable(path), qPrintable(why),
                 f.copy.isEmpty() ? ", no copy could be made" : qPrintable(QStringLiteral(", a copy is in ") + f.copy));
        (account ? result.accounts : result.others).append(f);
    };
    bool usersListed = false;
    QVector<QPair<QString, bool>> accountDocuments; // read whole; true for the user document
    for (const Document& d : kDocuments) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(d.name);
        QString why;
        if (!QFileInfo::exists(path))
            continue;
        if (checking)
            checking(path);
        if (!ReadableXml(path, d.root, &why)) {
            keep(path, why, d.account);
            continue;
        }
        if (!d.account)
            continue;
        const bool users = qstrcmp(d.root, "UserInfo") == 0;
        const char* listName = users ? "Users" : "Roles";
        CAccountDocument doc(path, d.root, listName, users ? "User" : "Role");
        // Without its list the document reads as one without users, which would hand the
        // first-run wizard (a new administrator) an installation that has users.
        if (doc.Open(false) == 0 && !doc.HasList()) {
            keep(path, QStringLiteral("no %1 element").arg(QLatin1String(listName)), true);
            continue;
        }
        if (users) {
            // Only a user document as the installation ships it is a new installation: one whose
            // entries give no user, or whose counter says users were made, stops the start.
            if (XMLUserInfo::Inspect(path, &why) == XMLUserInfo::Content::Damaged) {
                keep(path, why, true);
                continue;
            }
            usersListed = !doc.CountedItems().isEmpty();
        }
        accountDocuments.append({path, users});
    }
    // Users without their roles document lose their rights without a word otherwise; the start
    // goes on (the roles can be made again) but says so.
    const QString roles = folder + QStringLiteral("/roleinfo.xml");
    if (usersListed && !QFileInfo::exists(roles)) {
        qWarning("%s is missing; the users' roles are gone", qPrintable(roles));
        result.missing.append({roles, QString(), QStringLiteral("missing")});
    }
    // A user document that is gone while the copy of a damaged one is kept aside is no new
    // installation either: the wizard would make a new administrator over the old roles.
    const QString usersPath = folder + QStringLiteral("/userinfo.xml");
    const QStringList keptUsers = QDir(folder).entryList({QStringLiteral("userinfo.xml.bad*")}, QDir::Files,
                                                         QDir::Name);
    if (!QFileInfo::exists(usersPath) && !keptUsers.isEmpty()) {
        qWarning("%s is missing while %s is kept aside", qPrintable(usersPath), qPrintable(keptUsers.first()));
        result.accounts.append({usersPath, folder + QLatin1Char('/') + keptUsers.first(),
                                QStringLiteral("missing, a copy is kept aside")});
    }
    for (const char* name : kDatabases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QString why;
        if (!QFileInfo::exists(path))
            continue;
        if (checking)
            checking(path);
        const DatabaseState state = CheckDatabase(path, busyMs, &why);
        if (state == DatabaseState::Sound)
            continue;
        if (state == DatabaseState::Busy) {
            // Busy is not damaged: its records wait until the other program lets it go.
            qWarning("%s is in use by another program (%s); it is left as it is", qPrintable(path), qPrintable(why));
            result.busy.append({path, QString(), why});
            continue;
        }
        if (state == DatabaseState::LocksRefused) {
            qWarning("%s cannot be used here (%s); it is left as it is", qPrintable(path), qPrintable(why));
            result.locksRefused.append({path, QString(), why});
            continue;
        }
        if (state == DatabaseState::Unchecked) {
            qWarning("%s could not be checked (%s); it is left as it is", qPrintable(path), qPrintable(why));
            result.unchecked.append({path, QString(), why});
            continue;
        }
        Finding f{path, CDataFile::MoveAside(path), why};
        qWarning("%s cannot be read (%s); %s", qPrintable(path), qPrintable(why),
                 f.copy.isEmpty() ? "it could not be moved aside"
                                  : qPrintable(QStringLiteral("it was moved to %1 and a new one is made").arg(f.copy)));
        result.databases.append(f);
    }
    const QString refusals = folder + QLatin1Char('/') + QLatin1String(CRefusedLoginsFile::kName);
    if (QFileInfo::exists(refusals)) {
        if (checking)
            checking(refusals);
        Finding f{refusals, QString(), QString()};
        if (CRefusedLoginsFile::Settle(refusals, &f.copy, &f.why)) {
            qWarning("%s cannot be read whole (%s)%s", qPrintable(refusals), qPrintable(f.why),
                     f.copy.isEmpty() ? ", no copy could be made"
                                      : qPrintable(QStringLiteral(", a copy is in ") + f.copy));
            result.refusals.append(f);
        }
    }
    const QString journal = folder + QLatin1Char('/') + QLatin1String(CPendingOperations::kJournalName);
    const COperationJournal::Reading waiting = COperationJournal::Read(journal);
    if (waiting.state == COperationJournal::State::Damaged) {
        // Its readable records are taken in at login (CPendingOperations::Open), the copy kept.
        const Finding f{journal, CDataFile::CopyAside(journal), waiting.why};
        qWarning("%s is damaged (%s)%s", qPrintable(journal), qPrintable(waiting.why),
                 f.copy.isEmpty() ? ", no copy could be made" : qPrintable(QStringLiteral(", a copy is in ") + f.copy));
        result.journals.append(f);
    } else if (waiting.state == COperationJournal::State::Unopened) {
        qWarning("%s cannot be opened (%s); it is left as it is", qPrintable(journal), qPrintable(waiting.why));
    }
    const QString config = folder + QStringLiteral("/Config.ini");
    CPrivateFile::RemoveSettingsLeftovers(config);
    // A folder at the name is no damaged file: there is nothing to copy, mend or put back.
    const bool notFile = NameConfigNotFile(folder, config, result);
    if (!notFile)
        SettleKeptConfig(config, result);
    QString why;
    QStringList namedAlready;
    if (QFileInfo::exists(config) && checking && !notFile)
        checking(config);
    const bool leftAlready = !result.leftReadOnly.isEmpty() && result.leftReadOnly.constLast().file == config;
    if (QFileInfo::exists(config) && !leftAlready && !notFile) {
        DropByteOrderMark(config, result);
        const bool leftNow = !result.leftReadOnly.isEmpty() && result.leftReadOnly.constLast().file == config;
        if (!leftNow && !IsWholeIni(config, &why))
            SettleDamagedConfig(config, why, result, &namedAlready);
    }
    // In a folder with users a Config.ini that lacks settings is no first run: the start says what
    // is used instead, before a save makes the defaults permanent.
    if (usersListed && !result.configDamaged && !notFile)
        NameLackingConfig(folder, config, result, namedAlready);
    // Account documents are changed only when the start goes on, and after every other file was
    // looked at: what refers to a user follows a new name only in files that can be read.
    if (result.accounts.isEmpty())
        for (const auto& [path, users] : accountDocuments)
            SettleAccountDocument(folder, path, users, result);
    return result;
}

void CDataFolderCheck::SettleAccountDocument(const QString& folder, const QString& path, bool users, Result& result)
{
    QStringList skip;
    for (const QVector<Finding>* set : {&result.others, &result.databases})
        for (const Finding& f : *set)
            skip << f.file;
    CUserReferences references(folder, skip);
    CAccountDocument::FollowNames follow;
    follow.prepare = [&](const QVector<CAccountDocument::NameChange>& changes, QString* failed) {
        return references.Follow(changes, failed);
    };
    follow.finish = [&](bool keep, QString* failed) {
        if (keep)
            return references.Keep(failed);
        references.Undo();
        return true;
    };
    // A name that shows as another ("\u202Enimda" or "ad\u200Bmin" as "admin"), or as the same as
    // another ("Guard " beside "Guard", or "guard" beside it: their record tables are one), is
    // written as it shows, numbered where it must be.
    QString why, copy;
    const int renamed = users ? XMLUserInfo::CleanStoredNames(path, &why, &copy, follow)
                              : XMLRoleInfo::CleanStoredNames(path, &why, &copy);
    if (renamed == 1) {
        for (const CUserReferences::Written& w : references.Files()) {
            qWarning("%s: %s", qPrintable(w.file), qPrintable(w.what));
            result.renamed.append({w.file, w.copy, w.what});
        }
        for (const QString& note : references.Notes())
            qWarning("ProcessInfo.db: %s", qPrintable(note));
        if (!references.Notes().isEmpty())
            why += QStringLiteral("; ") + references.Notes().join(QStringLiteral("; "));
    }
    CAccountDocument doc(path, users ? "UserInfo" : "RoleInfo", users ? "Users" : "Roles", users ? "User" : "Role");
    if (renamed == 1) {
        qWarning("%s: %s", qPrintable(path), qPrintable(why));
        result.renamed.append({path, copy, why});
    } else if (renamed < 0) {
        QString alike;
        if (doc.Open(false) == 0 && doc.NamesAlike(&alike, users)) {
            // Two accounts that show as one: which of them the operator picks could not be told.
            const QString failed = renamed == CAccountDocument::kNotFollowed
                ? why
                : QStringLiteral("%1 could not be written").arg(QFileInfo(path).fileName());
            qWarning("%s: %s; they could not be renamed: %s", qPrintable(path), qPrintable(alike), qPrintable(failed));
            result.unrenamed.append(
                {path, CDataFile::CopyAside(path), QStringLiteral("%1; renaming them failed: %2").arg(alike, failed)});
            return;
        }
        // Shown as it shows, the name is only stored otherwise: the start goes on with the file as it is.
        qWarning("%s: names could not be cleaned (%s)", qPrintable(path), qPrintable(why));
    }
    const int repaired = doc.RepairCounter(&why, &copy);
    if (repaired == 1) {
        qWarning("%s: %s", qPrintable(path), qPrintable(why));
        result.repaired.append({path, copy, why});
    } else if (repaired < 0) {
        // Read a moment ago, it cannot be written now: the start goes on with the file as it is.
        qWarning("%s: %s, and the repair could not be written", qPrintable(path), qPrintable(why));
    }
}

QString CDataFolderCheck::Describe(const QVector<Finding>& findings, bool copies)
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    const QString keptAs = language->Translate(QStringLiteral(LANG_KEY("Main.a copy is kept as")));
    const QString noCopy = language->Translate(QStringLiteral(LANG_KEY("Main.no copy could be made")));
    QStringList lines;
    for (const Finding& f : findings) {
        const QString name = QFileInfo(f.file).fileName();
        QString line = !copies ? name
            : f.copy.isEmpty() ? QStringLiteral("%1 (%2)").arg(name, noCopy)
                               : QStringLiteral("%1 (%2 %3)").arg(name, keptAs, QFileInfo(f.copy).fileName());
        // What is wrong, as the check found it.
        if (!f.why.isEmpty())
            line += QStringLiteral(": ") + f.why;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList CDataFolderCheck::Notices(const Result& r)
{
    CInitLanguage* language = CInitLanguage::GetInstance();
    QStringList notices;
    auto section = [&](const QVector<Finding>& findings, const char* one, const char* several, bool copies = true) {
        if (findings.isEmpty())
            return;
        const char* key = findings.size() == 1 ? one : several;
        notices << language->Translate(QString::fromLatin1(key)) + QLatin1Char('\n') + Describe(findings, copies);
    };
    // clang-format off
    section(r.others,
            LANG_KEY("Main.This document could not be read. It was kept unchanged and copied aside:"),
            LANG_KEY("Main.These documents could not be read. They were kept unchanged and copied aside:"));
    section(r.salvaged,
            LANG_KEY("Main.Lines of this settings file could not be read or were cut short. The lines named were left out, with the entries under a line that may have been a section line, up to the next section; every other entry was kept. The file as it was is copied aside:"),
            LANG_KEY("Main.Lines of these settings files could not be read or were cut short. The lines named were left out, with the entries under a line that may have been a section line, up to the next section; every other entry was kept. The files as they were are copied aside:"));
    section(r.lacking,
            LANG_KEY("Main.Settings are missing from Config.ini. The values named are used instead until a save writes them:"),
            LANG_KEY("Main.Settings are missing from Config.ini. The values named are used instead until a save writes them:"),
            false);
    section(r.notFile,
            LANG_KEY("Main.Something other than a file stands at the name of this settings file. It was left as it is; the settings take the values named, and no save can write them until it is moved away:"),
            LANG_KEY("Main.Something other than a file stands at the name of these settings files. They were left as they are; the settings take the values named, and no save can write them until they are moved away:"),
            false);
    section(r.reset,
            LANG_KEY("Main.Nothing in this settings file could be read. It was copied aside and the settings start again from their defaults:"),
            LANG_KEY("Main.Nothing in these settings files could be read. They were copied aside and the settings start again from their defaults:"));
    section(r.leftReadOnly,
            LANG_KEY("Main.This settings file needed mending, but it is read-only: it was left as it is. Allow writing to it and start again to have it mended:"),
            LANG_KEY("Main.These settings files needed mending, but they are read-only: they were left as they are. Allow writing to them and start again to have them mended:"));
    section(r.restored,
            LANG_KEY("Main.A save of this settings file did not finish and left it damaged. The whole file the save had kept was put back:"),
            LANG_KEY("Main.A save of these settings files did not finish and left them damaged. The whole files the saves had kept were put back:"));
    section(r.missing,
            LANG_KEY("Main.The role document is missing: the users have no roles and no rights until roles are made again or the document is restored from a backup:"),
            LANG_KEY("Main.The role document is missing: the users have no roles and no rights until roles are made again or the document is restored from a backup:"));
    section(r.databases,
            LANG_KEY("Main.This record database could not be read. It was moved aside and a new one is made; new records go to the new one:"),
            LANG_KEY("Main.These record databases could not be read. They were moved aside and new ones are made; new records go to the new ones:"));
    section(r.busy,
            LANG_KEY("Main.This record database is in use by another program and stayed so for longer than the program waits. It was left as it is; its new records wait and are written once it is free:"),
            LANG_KEY("Main.These record databases are in use by another program and stayed so for longer than the program waits. They were left as they are; their new records wait and are written once they are free:"),
            false);
    section(r.locksRefused,
            LANG_KEY("Main.The file system of the data folder refuses file locks, so this record database can be neither read nor written there. It was left as it is; its new records cannot be written until the data folder is moved to a local disk:"),
            LANG_KEY("Main.The file system of the data folder refuses file locks, so these record databases can be neither read nor written there. They were left as they are; their new records cannot be written until the data folder is moved to a local disk:"),
            false);
    section(r.unchecked,
            LANG_KEY("Main.This record database could not be checked. It was left as it is:"),
            LANG_KEY("Main.These record databases could not be checked. They were left as they are:"),
            false);
    section(r.superseded,
            LANG_KEY("Main.A save of the settings had ended but left the file it kept of the settings before it. Config.ini holds every key and stays; the kept file holds other values and was copied aside:"),
            LANG_KEY("Main.A save of the settings had ended but left the file it kept of the settings before it. Config.ini holds every key and stays; the kept file holds other values and was copied aside:"));
    section(r.journals,
            LANG_KEY("Main.The journal of operation records that the operation log (ProcessInfo.db) had not taken yet could not be read whole. Records of earlier changes it held that could not be read are missing from the operation log; those that could be read are written to it. The journal as it was is copied aside:"),
            LANG_KEY("Main.The journal of operation records that the operation log (ProcessInfo.db) had not taken yet could not be read whole. Records of earlier changes it held that could not be read are missing from the operation log; those that could be read are written to it. The journal as it was is copied aside:"));
    section(r.refusals,
            LANG_KEY("Main.The memory of logins the devices refused could not be read whole. It was copied aside and the refusals that could be read are kept; a device it no longer remembers is tried once with its stored login:"),
            LANG_KEY("Main.The memory of logins the devices refused could not be read whole. It was copied aside and the refusals that could be read are kept; a device it no longer remembers is tried once with its stored login:"));
    section(r.repaired,
            LANG_KEY("Main.The id counter of this document was wrong and has been set to the largest id. Every user and role was kept; the file as it was is copied aside:"),
            LANG_KEY("Main.The id counter of these documents was wrong and has been set to the largest id. Every user and role was kept; the file as it was is copied aside:"));
    section(r.renamed,
            LANG_KEY("Main.Names in this document showed as another or as the same as another, through blanks or characters that show as nothing. They were written as they show, numbered where two were the same, the passwords and rights kept; the file as it was is copied aside:"),
            LANG_KEY("Main.Names in these documents showed as another or as the same as another, through blanks or characters that show as nothing. They were written as they show, numbered where two were the same, the passwords and rights kept; the files as they were are copied aside:"));
    // clang-format on
    return notices;
}
