/*
 * Stores refused device logins as a JSON object whose "devices" array holds one flat object per
 * refusal, with salt and fingerprint in base64. Reading keeps the entries that pass validation and
 * flags the result as damaged when the file can't be opened or parsed, or when an entry fails.
 * Settling builds on that: it reads, copies a damaged file aside, then writes back just the
 * entries that were readable. Nothing here locks, so callers share no state except the file
 * itself.
 */
#include "data/refusedloginsfile.h"

#include "data/datafile.h"
#include "data/onlinestatekeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Only what a refusal can be: anything else would keep a device from its logins for good.
bool ReadEntry(const QJsonObject& o, CRefusedLoginsFile::Entry* e)
{
    e->device = o.value(QStringLiteral("device")).toInt();
    e->onlineState = o.value(QStringLiteral("state")).toInt();
    // A negative count is raised to 0, so -3 reads as 0 and does not reject the entry.
    e->lockedAnswers = qMax(0, o.value(QStringLiteral("lockedAnswers")).toInt());
    e->salt = QByteArray::fromBase64(o.value(QStringLiteral("salt")).toString().toLatin1());
    e->fingerprint = QByteArray::fromBase64(o.value(QStringLiteral("fingerprint")).toString().toLatin1());
    // A missing or non-numeric device reads as 0 and fails here; the exact sizes catch base64 that
    // was shortened or altered.
    return e->device > 0 && COnlineStateKeys::IsRefusal(e->onlineState)
        && e->salt.size() == CRefusedLoginsFile::kSaltBytes
        && e->fingerprint.size() == CRefusedLoginsFile::kDigestBytes;
}

} // namespace

CRefusedLoginsFile::Reading CRefusedLoginsFile::Read(const QString& path)
{
    Reading r;
    QFile file(path);
    // A missing file is not damage: the result goes back with no entries and no reason.
    if (!file.exists())
        return r;
    if (!file.open(QIODevice::ReadOnly)) {
        r.damaged = true;
        r.why = file.errorString();
        return r;
    }
    const QByteArray data = file.readAll();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    int invalid = 0;
    if (doc.isObject()) {
        for (const QJsonValue& v : doc.object().value(QStringLiteral("devices")).toArray()) {
            Entry e;
            if (ReadEntry(v.toObject(), &e))
                r.entries.push_back(e);
            else
                ++invalid;
        }
        if (invalid > 0) {
            r.damaged = true;
            r.why = QStringLiteral("%1 entries are not refusals").arg(invalid);
        }
        return r;
    }
    // Cut short or damaged: each entry is an object of its own, without objects inside, so those
    // that are whole still read.
    r.damaged = true;
    // The outer object can't match because its text contains further braces. With two entries and
    // the text cut inside the second, just the first has a closing brace and is tried.
    static const QRegularExpression object(QStringLiteral("\\{[^{}]*\\}"));
    int whole = 0;
    for (auto it = object.globalMatch(QString::fromUtf8(data)); it.hasNext();) {
        const QJsonDocument part = QJsonDocument::fromJson(it.next().captured(0).toUtf8());
        Entry e;
        if (part.isObject() && ReadEntry(part.object(), &e)) {
            r.entries.push_back(e);
            ++whole;
        }
    }
    r.why =
        QStringLiteral("%1 at byte %2; %3 entries read whole").arg(error.errorString()).arg(error.offset).arg(whole);
    return r;
}

// Keep entries free of nested objects: the salvage pattern in Read matches innermost braces and
// would lose the surrounding entry.
QByteArray CRefusedLoginsFile::Encode(const std::vector<Entry>& entries)
{
    QJsonArray devices;
    for (const Entry& e : entries)
        devices.append(QJsonObject{{QStringLiteral("device"), e.device},
                                   {QStringLiteral("state"), e.onlineState},
                                   {QStringLiteral("lockedAnswers"), e.lockedAnswers},
                                   {QStringLiteral("salt"), QString::fromLatin1(e.salt.toBase64())},
                                   {QStringLiteral("fingerprint"), QString::fromLatin1(e.fingerprint.toBase64())}});
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson();
}

bool CRefusedLoginsFile::Write(const QString& path, const std::vector<Entry>& entries, QString* why)
{
    const QByteArray data = Encode(entries);
    return CDataFile::WritePrivate(path, data.constData(), data.size(), why);
}

// True means damage was found, not that the rewrite succeeded; a failed rewrite shows up in why
// alone.
bool CRefusedLoginsFile::Settle(const QString& path, QString* copy, QString* why)
{
    const Reading r = Read(path);
    if (!r.damaged)
        return false;
    *why = r.why;
    *copy = CDataFile::CopyAside(path);
    // Kept apart from why, so a write error is appended to the reading's reason and does not
    // replace it.
    QString error;
    if (copy->isEmpty())
        return true; // nothing may be written over it
    if (!Write(path, r.entries, &error))
        *why += QStringLiteral("; not written again: ") + error;
    return true;
}
