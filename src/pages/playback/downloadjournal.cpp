/*
 * Keeps a list of download tasks in a JSON file, so that a later start can read them back. Put and
 * Remove only queue changes by key; Flush reads the file again, applies the queue in order and
 * writes the whole list anew. A file that cannot be read is first set aside, and when even that
 * fails the journal refuses every later write and leaves the file alone. With an empty path
 * nothing is queued, read or written.
 */
#include "pages/playback/downloadjournal.h"

#include "core/initlanguage.h"
#include "data/datafile.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kVersion = 1;
// Far more than the list ever holds: a larger file is not one it wrote.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// Times and sizes pass through quint32, so a value with its top bit set is stored as a positive
// number: -1 becomes 4294967295, and EntryOf turns it back into -1.
QJsonObject EntryJson(const VG_Record_File_Info& e)
{
    return QJsonObject{{QStringLiteral("device"), e.deviceId},
                       {QStringLiteral("source"), int(e.sourceKind)},
                       {QStringLiteral("picture"), int(e.picture)},
                       {QStringLiteral("type"), int(e.recordType)},
                       {QStringLiteral("channel"), int(e.channel)},
                       {QStringLiteral("start"), qint64(quint32(e.startTime))},
                       {QStringLiteral("end"), qint64(quint32(e.endTime))},
                       {QStringLiteral("size"), qint64(quint32(e.fileSize))},
                       {QStringLiteral("file"), QString::fromUtf8(e.filePath)},
                       {QStringLiteral("address"), QString::fromUtf8(e.address)}};
}

// A bounded, terminated copy cut on a character's boundary.
template <size_t N>
void CopyText(char (&to)[N], const QString& text)
{
    // When the text fits, n equals its size and the loop does not run. Otherwise n steps back
    // while the first byte left out continues a character: "abé" is four bytes, so for a char[4] n
    // starts at 3, finds the second byte of é there, drops to 2 and leaves "ab".
    QByteArray bytes = text.toUtf8();
    int n = qMin(bytes.size(), int(N) - 1);
    while (n > 0 && n < bytes.size() && (quint8(bytes.at(n)) & 0xC0) == 0x80)
        --n;
    std::memcpy(to, bytes.constData(), size_t(n));
    to[n] = '\0';
}

// Refuses nothing: a missing member reads as 0 or as empty text. TaskOf decides whether the task
// as a whole is usable.
VG_Record_File_Info EntryOf(const QJsonObject& o)
{
    VG_Record_File_Info e;
    e.deviceId = o.value(QStringLiteral("device")).toInt();
    e.sourceKind = quint8(o.value(QStringLiteral("source")).toInt());
    e.picture = quint8(o.value(QStringLiteral("picture")).toInt());
    e.recordType = quint8(o.value(QStringLiteral("type")).toInt());
    e.channel = quint8(o.value(QStringLiteral("channel")).toInt());
    e.startTime = qint32(quint32(o.value(QStringLiteral("start")).toInteger()));
    e.endTime = qint32(quint32(o.value(QStringLiteral("end")).toInteger()));
    e.fileSize = qint32(quint32(o.value(QStringLiteral("size")).toInteger()));
    CopyText(e.filePath, o.value(QStringLiteral("file")).toString());
    CopyText(e.address, o.value(QStringLiteral("address")).toString());
    return e;
}

QJsonObject TaskJson(const QString& key, const DOWNLOAD_TASK& t)
{
    QJsonArray entries;
    for (const VG_Record_File_Info& e : t.entries)
        entries.append(EntryJson(e));
    // The disk's number is stored as text because a JSON integer in Qt is a signed 64-bit value
    // and could not hold the upper half of an unsigned one.
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("device"), t.deviceId},
                       {QStringLiteral("channel"), t.channel},
                       {QStringLiteral("kind"), t.kind},
                       {QStringLiteral("start"), qint64(quint32(t.startTime))},
                       {QStringLiteral("end"), qint64(quint32(t.endTime))},
                       {QStringLiteral("size"), qint64(quint32(t.size))},
                       {QStringLiteral("entryFlag"), t.entryFlag},
                       {QStringLiteral("entries"), entries},
                       {QStringLiteral("path"), t.fullPath},
                       {QStringLiteral("disk"), QString::number(t.folderDevice)},
                       {QStringLiteral("written"), t.partWritten}};
}

// A path the list can have chosen: absolute, clean, a plain name in a folder.
bool PlainPath(const QString& path)
{
    // A task may be stored without a path, so an empty one passes.
    if (path.isEmpty())
        return true;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Comparing with the cleaned path refuses "/a/../b" (cleaned to "/b") and a trailing slash;
    // "/" is clean but has no file name, so it fails on that.
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path && !name.isEmpty() && name != QLatin1String(".")
        && name != QLatin1String("..") && !name.contains(QLatin1Char('\\'));
}

// Fills the task as it goes and judges it at the end, so after false the task holds partial values
// and must be dropped, as Load does.
bool TaskOf(const QJsonObject& o, DOWNLOAD_TASK* t)
{
    t->deviceId = o.value(QStringLiteral("device")).toInt();
    // The default of -1 makes a missing channel fail the range check below; 0 would pass as a real
    // channel.
    t->channel = o.value(QStringLiteral("channel")).toInt(-1);
    t->kind = o.value(QStringLiteral("kind")).toInt();
    t->startTime = qint32(quint32(o.value(QStringLiteral("start")).toInteger()));
    t->endTime = qint32(quint32(o.value(QStringLiteral("end")).toInteger()));
    t->size = qint32(quint32(o.value(QStringLiteral("size")).toInteger()));
    t->entryFlag = o.value(QStringLiteral("entryFlag")).toBool();
    for (const QJsonValue& v : o.value(QStringLiteral("entries")).toArray())
        t->entries.append(EntryOf(v.toObject()));
    t->fullPath = o.value(QStringLiteral("path")).toString();
    t->folderDevice = o.value(QStringLiteral("disk")).toString().toULongLong();
    t->partWritten = o.value(QStringLiteral("written")).toBool();
    // A download by file needs at least one entry to name what to fetch; one by time may have
    // none.
    const bool kind = t->kind == DOWNLOAD_TASK::kByFile || t->kind == DOWNLOAD_TASK::kByTime;
    return t->deviceId > 0 && t->channel >= 0 && t->channel < 256 && kind
        && !(t->kind == DOWNLOAD_TASK::kByFile && t->entries.isEmpty()) && PlainPath(t->fullPath);
}

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

} // namespace

QString CDownloadJournal::NewKey()
{
    // A random key lets an entry be matched across program starts without depending on its place
    // in the list. It must not be empty, since Load leaves out entries without one.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// True means the list may be used, also when it is empty because there is no file yet. On false,
// why holds the reason and entries is empty, as each failure returns before the first append;
// special tells KeepAside to move the file by name instead of copying it.
bool CDownloadJournal::Load(QVector<Entry>* entries, QString* why, bool* special) const
{
    entries->clear();
    *special = false;
    // The list's own file is never read or written through a link: one at its name is set aside
    // as a special file is, and whatever it points to stays as it is.
    if (const QFileInfo at(m_path); at.isSymLink()) {
        *special = true;
        *why = QStringLiteral("a link to %1, not a file of the program's own")
                   .arg(QDir::toNativeSeparators(at.symLinkTarget()));
        return false;
    }
    QByteArray bytes;
    switch (CRegularFile::Read(m_path, kMaxBytes, &bytes, why)) {
    case CRegularFile::EResult::Read: break;
    case CRegularFile::EResult::Missing: return true;
    case CRegularFile::EResult::NotRegular:
    case CRegularFile::EResult::TooLarge: *special = true; return false;
    case CRegularFile::EResult::Failed: return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = error.errorString();
        return false;
    }
    // object() of a document that is not an object is empty, so the lookup can come before the
    // isObject check.
    const QJsonValue list = doc.object().value(QStringLiteral("downloads"));
    if (!doc.isObject() || !list.isArray()) {
        *why = QStringLiteral("no list of downloads");
        return false;
    }
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject o = v.toObject();
        Entry e;
        e.key = o.value(QStringLiteral("key")).toString();
        // One bad entry does not cost the others. It is gone from the file after the next
        // successful Flush, which writes back only what was loaded plus the changes.
        if (e.key.isEmpty() || !TaskOf(o, &e.task)) {
            qWarning("download list: an entry of %s is left out: it is not one the list writes",
                     qPrintable(QDir::toNativeSeparators(m_path)));
            continue;
        }
        entries->append(e);
    }
    return true;
}

void CDownloadJournal::KeepAside(const QString& why, bool special, QString* problem)
{
    // What is not a file of ours (a pipe, a device, a link, something huge) is never read to be
    // copied: it is moved aside by its name.
    const QString copy = special ? CDataFile::MoveAside(m_path) : CDataFile::CopyAside(m_path);
    QString text;
    // An empty name means nothing was set aside. Writing now would destroy the only copy, so
    // m_refused makes Flush stop before it touches the file.
    if (copy.isEmpty()) {
        m_refused = true;
        m_refusal = why;
        text = Tr(LANG_KEY("PlayBack.The list of unfinished downloads %1 cannot be read (%2) nor copied aside: it is "
                           "left as it is, and downloads are not kept in it until the next start."))
                   .arg(QDir::toNativeSeparators(m_path), why);
    } else {
        // All values go in through one arg call, so a "%2" inside a path is not taken for a
        // placeholder.
        text = Tr(LANG_KEY("PlayBack.The list of unfinished downloads %1 cannot be read (%2); it is kept as %3. The "
                           "downloads it named are not listed again; their part files stay in the download folder."))
                   .arg(QDir::toNativeSeparators(m_path), why, QDir::toNativeSeparators(copy));
    }
    qWarning("%s", qPrintable(text));
    if (problem)
        *problem = text;
}

QVector<CDownloadJournal::Entry> CDownloadJournal::Read(QString* problem)
{
    QVector<Entry> entries;
    if (m_path.isEmpty())
        return entries;
    QString why;
    bool special = false;
    if (!Load(&entries, &why, &special)) {
        KeepAside(why, special, problem);
        // A copied file stays in place, still damaged. This keeps the first Flush from copying the
        // same content again.
        m_keptAside = !m_refused;
    }
    return entries;
}

// Queued changes keep their order, so a Put after a Remove of the same key leaves the task in the
// list.
void CDownloadJournal::Put(const QString& key, const DOWNLOAD_TASK& task)
{
    if (!m_path.isEmpty())
        m_changes.append({key, task});
}

void CDownloadJournal::Remove(const QString& key)
{
    if (!m_path.isEmpty())
        m_changes.append({key, std::nullopt});
}

bool CDownloadJournal::Flush(QString* problem)
{
    if (m_changes.isEmpty())
        return true;
    if (m_refused) {
        if (problem)
            *problem = m_refusal;
        return false;
    }
    QVector<Entry> entries;
    QString why;
    bool special = false;
    // problem can be set here although Flush goes on and returns true: the old file was set aside
    // and the new one written.
    if (!Load(&entries, &why, &special)) {
        // Damaged under the running program: kept aside before anything is written over it.
        if (!m_keptAside || special)
            KeepAside(why, special, problem);
        if (m_refused) {
            if (problem)
                *problem = m_refusal;
            return false;
        }
        // The new file then holds only what the queued changes put in.
        entries.clear();
    }
    for (const auto& [key, task] : m_changes) {
        // The init-capture is needed because a lambda cannot capture a structured binding by name
        // before C++20.
        auto it = std::find_if(entries.begin(), entries.end(), [&key = key](const Entry& e) { return e.key == key; });
        // No task means a removal, and removing an unknown key does nothing. A file with A and B
        // and the changes Put C, Remove A, Put B ends as the new B, then C: a known key keeps its
        // place, a new one goes to the end.
        if (!task) {
            if (it != entries.end())
                entries.erase(it);
        } else if (it != entries.end()) {
            it->task = *task;
        } else {
            entries.append({key, *task});
        }
    }
    QJsonArray list;
    for (const Entry& e : entries)
        list.append(TaskJson(e.key, e.task));
    const QByteArray data =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), kVersion}, {QStringLiteral("downloads"), list}}).toJson();
    if (!CDataFile::WritePrivate(m_path, data.constData(), data.size(), &why)) {
        // The changes stay to come: the next flush writes them with whatever came since.
        qWarning("download list: %s not written: %s", qPrintable(QDir::toNativeSeparators(m_path)), qPrintable(why));
        if (problem)
            *problem = why;
        return false;
    }
    // The file is whole again, so damage found later is new and gets a copy of its own.
    m_keptAside = false;
    // Dropped only after the write succeeded. Repeating them after a failure does no harm, since
    // each one sets or removes a key outright.
    m_changes.clear();
    return true;
}
