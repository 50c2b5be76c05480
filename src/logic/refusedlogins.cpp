#include "logic/refusedlogins.h"

#include "core/privatefile.h"
#include "data/deviceinfo.h"
#include "data/onlinestatekeys.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {
constexpr int kDigestRounds = 20000;
constexpr int kDigestBytes = 32;
constexpr int kSaltBytes = 16;
} // namespace

CRefusedLogins::CRefusedLogins(const QString& path) : m_path(path)
{
    Load();
}

QByteArray CRefusedLogins::Fingerprint(const QByteArray& credentials, const QByteArray& salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, credentials, salt, kDigestRounds,
                                              kDigestBytes);
}

const CRefusedLogins::Refusal* CRefusedLogins::Of(int device, const QByteArray& credentials)
{
    const auto it = m_entries.find(device);
    if (it == m_entries.end())
        return nullptr;
    Entry& e = it->second;
    if (e.matched.isEmpty() || e.matched != credentials) {
        if (Fingerprint(credentials, e.salt) != e.fingerprint)
            return nullptr;
        e.matched = credentials;
    }
    return &e.refusal;
}

std::vector<int> CRefusedLogins::Devices() const
{
    std::vector<int> out;
    for (const auto& [device, entry] : m_entries)
        out.push_back(device);
    return out;
}

const CRefusedLogins::Refusal& CRefusedLogins::Remember(int device, const QByteArray& credentials, int onlineState)
{
    const bool locked = onlineState == ONLINE_STATE_LOCKED || onlineState == ONLINE_STATE_BLACKLIST;
    int answers = locked ? 1 : 0;
    if (const Refusal* before = Of(device, credentials); before && locked)
        answers = before->lockedAnswers + 1;
    Entry e;
    e.refusal = Refusal{onlineState, answers};
    e.salt.resize(kSaltBytes);
    QRandomGenerator::system()->generate(e.salt.begin(), e.salt.end());
    e.fingerprint = Fingerprint(credentials, e.salt);
    e.matched = credentials;
    m_entries[device] = e;
    Save();
    return m_entries[device].refusal;
}

void CRefusedLogins::Forget(int device)
{
    if (m_entries.erase(device) != 0)
        Save();
}

void CRefusedLogins::Load()
{
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.exists())
        return;
    QJsonParseError error{};
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                             : QJsonDocument();
    if (!doc.isObject()) {
        qWarning().noquote() << "refused logins:" << m_path << "cannot be read:"
                             << (file.error() != QFile::NoError ? file.errorString() : error.errorString())
                             << "- the devices in it are tried as if they never refused";
        return;
    }
    for (const QJsonValue& v : doc.object().value(QStringLiteral("devices")).toArray()) {
        const QJsonObject o = v.toObject();
        Entry e;
        const int device = o.value(QStringLiteral("device")).toInt();
        e.refusal.onlineState = o.value(QStringLiteral("state")).toInt();
        e.refusal.lockedAnswers = qMax(0, o.value(QStringLiteral("lockedAnswers")).toInt());
        e.salt = QByteArray::fromBase64(o.value(QStringLiteral("salt")).toString().toLatin1());
        e.fingerprint = QByteArray::fromBase64(o.value(QStringLiteral("fingerprint")).toString().toLatin1());
        // Only what a refusal can be: anything else would keep a device from its logins for good.
        if (device > 0 && COnlineStateKeys::IsRefusal(e.refusal.onlineState) && e.salt.size() == kSaltBytes
            && e.fingerprint.size() == kDigestBytes)
            m_entries[device] = e;
    }
}

void CRefusedLogins::Save()
{
    if (m_path.isEmpty())
        return;
    QJsonArray devices;
    for (const auto& [device, e] : m_entries)
        devices.append(QJsonObject{{QStringLiteral("device"), device},
                                   {QStringLiteral("state"), e.refusal.onlineState},
                                   {QStringLiteral("lockedAnswers"), e.refusal.lockedAnswers},
                                   {QStringLiteral("salt"), QString::fromLatin1(e.salt.toBase64())},
                                   {QStringLiteral("fingerprint"), QString::fromLatin1(e.fingerprint.toBase64())}});
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson();
    QString why;
    m_saved = CPrivateFile::Write(m_path, data.constData(), data.size(), &why);
    if (!m_saved)
        qWarning().noquote() << "refused logins:" << m_path << "not written:" << why
                             << "- a restart may send a refused login once more";
}
