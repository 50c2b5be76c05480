/*
 * Remembers for each device the login it refused, so that the same credentials are recognised
 * again, even after a restart, without being written to disk. Remember keeps a random salt and a
 * PBKDF2 fingerprint beside the refusal, and Of derives the fingerprint again to compare. The
 * constructor loads the file, and Remember and Forget write changes back through Save. With an
 * empty path everything stays in memory.
 */
#include "logic/refusedlogins.h"

#include "data/datafile.h"
#include "data/deviceinfo.h"
#include "data/refusedloginsfile.h"

#include <QDebug>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {
constexpr int kDigestRounds = 20000;
constexpr int kDigestBytes = CRefusedLoginsFile::kDigestBytes;
constexpr int kSaltBytes = CRefusedLoginsFile::kSaltBytes;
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

// Null means either that the device has no refusal or that its refusal was for other credentials.
const CRefusedLogins::Refusal* CRefusedLogins::Of(int device, const QByteArray& credentials)
{
    const auto it = m_entries.find(device);
    if (it == m_entries.end())
        return nullptr;
    Entry& e = it->second;
    // The derivation is slow on purpose, so credentials that matched once are kept in memory and
    // compared directly from then on. Loaded entries begin without them; the test for empty keeps
    // empty credentials from passing as already matched.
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
    // Locked answers add up while the credentials stay the same: 1, 2, 3. Other credentials start
    // again at 1, and any other state sets 0. The earlier count must be read before the entry is
    // replaced below.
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
    // The file is written only if there was something to remove.
    if (m_entries.erase(device) != 0)
        Save();
}

void CRefusedLogins::Load()
{
    if (m_path.isEmpty())
        return;
    const CRefusedLoginsFile::Reading r = CRefusedLoginsFile::Read(m_path);
    for (const CRefusedLoginsFile::Entry& f : r.entries) {
        Entry e;
        e.refusal = Refusal{f.onlineState, f.lockedAnswers};
        e.salt = f.salt;
        e.fingerprint = f.fingerprint;
        m_entries[f.device] = e;
    }
    if (!r.damaged)
        return;
    // The start's look at the data folder keeps such a file aside; here too, before any write.
    const QString copy = CDataFile::CopyAside(m_path);
    // Without a copy the damaged file is the only one there is, so Save leaves it alone from now
    // on; the entries that could be read still work in memory.
    m_keepFile = copy.isEmpty();
    qWarning().noquote() << "refused logins:" << m_path << "cannot be read whole:" << r.why << "-" << r.entries.size()
                         << "refusals kept, the devices it no longer remembers are tried once;"
                         << (copy.isEmpty() ? QStringLiteral("no copy could be made, it is not written over")
                                            : QStringLiteral("a copy is in ") + copy);
}

void CRefusedLogins::Save()
{
    if (m_path.isEmpty())
        return;
    if (m_keepFile) {
        m_saved = false;
        qWarning().noquote() << "refused logins:" << m_path
                             << "is damaged and could not be copied aside: not written over";
        return;
    }
    std::vector<CRefusedLoginsFile::Entry> entries;
    // The matched credentials are left out; only the salt and the fingerprint reach the file.
    for (const auto& [device, e] : m_entries)
        entries.push_back({device, e.refusal.onlineState, e.refusal.lockedAnswers, e.salt, e.fingerprint});
    QString why;
    m_saved = CRefusedLoginsFile::Write(m_path, entries, &why);
    if (!m_saved)
        qWarning().noquote() << "refused logins:" << m_path << "not written:" << why
                             << "- a restart may send a refused login once more";
}
