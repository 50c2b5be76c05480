/*
 * Answers cloud requests for three platforms, nuvola, kora and cirrus, from tables held in memory.
 * Handle picks the work by op, reads the arguments from the Reader, appends answer records to data
 * and returns a result code. A login checks a proof against the stored verifier and gives out a
 * random token; list, edit and share requests bring that token back, and SessionOf turns it into
 * the account whose devices they may touch. Registration and password reset take two requests:
 * SendCode makes a code, and CheckCode uses it up before the new verifier is stored.
 */
#include "cloudplatform.h"

#include "authcode.h"
#include "cloudops.h"
#include "norvcodec.h"
#include "norvwiretypes.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstring>

using namespace norvwire;

namespace {
// The line feed keeps the parts apart: without it platform "a" with account "bc" and platform "ab"
// with account "c" would share one key.
QString Key(const QString& platform, const QString& account)
{
    return platform + QLatin1Char('\n') + account;
}

// Handle calls this for the three login ops only, so the default stands for kCloudLogin.
QString PlatformOfLogin(int op)
{
    switch (op) {
    case kCloudKoraLogin: return QStringLiteral("kora");
    case kCloudCirLogin: return QStringLiteral("cirrus");
    default: return QStringLiteral("nuvola");
    }
}

// The bytes go out exactly as they lie in memory, so T must be a plain struct without pointers or
// Qt types. Callers start from a zeroed record, or fields they leave unset would carry stray
// memory to the client.
template <typename T>
void Append(std::vector<uint8_t>& data, const T& rec)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
    data.insert(data.end(), p, p + sizeof rec);
}

// Accepts something shaped like a mail address, or 6 to 15 digits with an optional plus:
// "+4912345" passes, "12345" is too short. SendCode applies it; accounts from the roster are taken
// as they are.
bool ValidAccountName(const QString& a)
{
    static const QRegularExpression mail(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9]{6,15}$"));
    return a.size() <= 64 && (mail.match(a).hasMatch() || phone.match(a).hasMatch());
}
} // namespace

// The device list is a copy, so adding, renaming and deleting at run time leave the roster as it
// was. Passwords become verifiers here and are not kept; if the roster names an account twice on
// one platform, the later entry wins.
CCloudPlatform::CCloudPlatform(const Roster& roster) : m_devices(roster.cloudDevices)
{
    for (const RosterCloudAccount& a : roster.accounts)
        m_verifiers[Key(a.platform, a.name)] = CloudVerifier(a.name.toStdString(), a.password.toStdString());
}

// A token counts only on the platform that issued it: a kora token gives null when nuvola is asked
// for. The pointer leads into m_sessions, so don't use it after that map has changed.
const CCloudPlatform::Session* CCloudPlatform::SessionOf(const std::string& token, const QString& platform) const
{
    auto it = m_sessions.find(QString::fromStdString(token));
    return (it != m_sessions.end() && it->platform == platform) ? &it.value() : nullptr;
}

// The pointer leads into m_devices and is void after an append or a removal there.
RosterCloudDevice* CCloudPlatform::FindDevice(const QString& platform, const QString& id)
{
    for (RosterCloudDevice& d : m_devices)
        if (d.platform == platform && d.id == id)
            return &d;
    return nullptr;
}

int CCloudPlatform::Login(const QString& platform, Reader& args, const std::vector<uint8_t>& nonce,
                          std::vector<uint8_t>& data)
{
    std::string account;
    std::vector<uint8_t> clientNonce, proof;
    args.Str(account, 256);
    args.Blob(clientNonce, 256);
    args.Blob(proof, 256);
    // The three reads are judged together here, so a failure in any of them ends the login before
    // the account is looked up.
    if (!args.Ok() || clientNonce.size() < 16)
        return kCloudParamError;
    const QString name = QString::fromStdString(account);
    auto it = m_verifiers.find(Key(platform, name));
    if (it == m_verifiers.end())
        return kCloudNoUser;
    // The expected proof is rebuilt from the stored verifier, the server's nonce, the client's
    // nonce and the account name, so the password itself is not needed here.
    if (!SameBytes(proof, CloudProof(it.value(), nonce, clientNonce, account))) {
        qInfo().noquote() << "devsim: cloud" << platform << "login of" << name << "refused";
        return kCloudBadPassword;
    }
    // 16 random bytes become 32 hex characters. That text is both the answer and the key in
    // m_sessions, so SessionOf can look up what the client sends back without converting it. Each
    // login adds a session, and earlier ones of the same account stay valid.
    QByteArray token(16, '\0');
    for (char& c : token)
        c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray hex = token.toHex();
    m_sessions[QString::fromLatin1(hex)] = Session{platform, name};
    data.assign(hex.begin(), hex.end());
    qInfo().noquote() << "devsim: cloud" << platform << "account" << name << "logged in";
    return kCloudOk;
}

// One function serves both first steps: a password reset passes mustExist as true and needs a
// known account, a registration passes false and needs an unknown one.
int CCloudPlatform::SendCode(const QString& account, bool mustExist)
{
    if (!ValidAccountName(account))
        return kCloudBadEmail;
    const bool exists = m_verifiers.contains(Key(QStringLiteral("nuvola"), account));
    if (mustExist && !exists)
        return kCloudNoAccount;
    if (!mustExist && exists)
        return kCloudAlreadyRegistered;
    Code c;
    // The upper bound is excluded, so the code runs from 100000 to 999999 and has six digits
    // without padding.
    c.code = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
    c.expires = QDateTime::currentDateTimeUtc().addSecs(600);
    // A new request replaces the account's earlier code, and the count of wrong attempts starts
    // again at 0.
    m_codes[account] = c;
    qInfo().noquote() << "devsim: cloud sent a verification code to" << account;
    return kCloudOk;
}

// A code works once: success erases it, and so does finding it expired. Handle calls this after
// its other checks, so a request refused for another reason neither uses up the code nor counts as
// a guess.
int CCloudPlatform::CheckCode(const QString& account, const QString& code)
{
    auto it = m_codes.find(account);
    if (it == m_codes.end())
        return kCloudBadCode;
    if (it->expires < QDateTime::currentDateTimeUtc()) {
        m_codes.erase(it);
        return kCloudCodeExpired;
    }
    // The fifth wrong guess raises attempts from 4 to 5 and erases the code. From then on even the
    // right code gets kCloudBadCode, because the lookup above finds nothing.
    if (it->code != code) {
        // A few guesses only; then the code is gone and a new one must be requested.
        if (++it->attempts >= 5)
            m_codes.erase(it);
        return kCloudBadCode;
    }
    m_codes.erase(it);
    return kCloudOk;
}

// The flag comes as a pointer to member, which lets SetOnline and SetListed share this loop.
bool CCloudPlatform::SetFlag(const QString& id, bool RosterCloudDevice::*flag, bool on)
{
    bool found = false;
    for (RosterCloudDevice& d : m_devices)
        if (d.id == id) {
            d.*flag = on;
            found = true;
        }
    return found;
}

// QMap iterates in key order, so the text is sorted by address whatever order the states came in,
// for example "a=1 b=0".
QString CCloudPlatform::States() const
{
    QStringList parts;
    for (auto it = m_states.begin(); it != m_states.end(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    return parts.join(QLatin1Char(' '));
}

int CCloudPlatform::Handle(int op, const std::string& token, Reader& args, const std::vector<uint8_t>& nonce,
                           std::vector<uint8_t>& data)
{
    // A result set with ForceResult is used once: it is removed before returning, so the next
    // request with this op runs normally. No argument is read and data stays untouched.
    auto forced = m_forced.find(op);
    if (forced != m_forced.end()) {
        const int code = forced.value();
        m_forced.erase(forced);
        return code;
    }
    const QString nuvola = QStringLiteral("nuvola");
    switch (op) {
    case kCloudLogin:
    case kCloudKoraLogin:
    case kCloudCirLogin: return Login(PlatformOfLogin(op), args, nonce, data);
    case kCloudRegister:
    case kCloudForget: {
        std::string account;
        if (!args.Str(account, 256))
            return kCloudParamError;
        return SendCode(QString::fromStdString(account), op == kCloudForget);
    }
    case kCloudRegisterCheck:
    case kCloudForgetCheck: {
        std::string account, code;
        std::vector<uint8_t> verifier;
        args.Str(account, 256);
        args.Blob(verifier, 64);
        args.Str(code, 64);
        // The client sends a finished verifier instead of a password. It is stored as it comes, so
        // its size is checked here.
        if (!args.Ok() || verifier.size() != 32)
            return kCloudParamError;
        const QString name = QString::fromStdString(account);
        const QString key = Key(nuvola, name);
        // m_codes does not record whether a code was requested for registering or for a reset, so
        // these two checks must be made again here and not only in SendCode.
        if (op == kCloudRegisterCheck && m_verifiers.contains(key))
            return kCloudAlreadyRegistered;
        if (op == kCloudForgetCheck && !m_verifiers.contains(key))
            return kCloudNoAccount;
        const int r = CheckCode(name, QString::fromStdString(code));
        if (r != kCloudOk)
            return r;
        m_verifiers[key] = verifier;
        // Old logins end with a password change.
        for (auto it = m_sessions.begin(); it != m_sessions.end();)
            it = (op == kCloudForgetCheck && it->account == name) ? m_sessions.erase(it) : std::next(it);
        qInfo().noquote() << "devsim: cloud account" << name
                          << (op == kCloudRegisterCheck ? "registered" : "password reset");
        return kCloudOk;
    }
    case kCloudDeviceList: {
        const Session* s = SessionOf(token, nuvola);
        int32_t first = 0, size = 0;
        args.I32(first);
        args.I32(size);
        // The session is tested before the arguments, so a bad token gives kCloudAuthError even
        // when the arguments are malformed too.
        if (!s)
            return kCloudAuthError;
        if (!args.Ok() || first < 0 || size <= 0)
            return kCloudParamError;
        // index counts the account's listed devices, taken those put on this page. With first 2,
        // size 2 and five devices, 0 and 1 are skipped, 2 and 3 are appended, and at 4 the loop
        // ends.
        int index = 0, taken = 0;
        for (const RosterCloudDevice& d : m_devices) {
            if (d.platform != nuvola || d.account != s->account || !d.listed)
                continue;
            if (index++ < first)
                continue;
            // A size above 1000 is cut to 1000 without an error, unlike in the kora list below,
            // which refuses it.
            if (taken++ >= qMin(size, 1000))
                break;
            NUVOLA_DEVICE e{};
            CopyText(e.cloudId, sizeof e.cloudId, d.id.toStdString());
            CopyText(e.name, sizeof e.name, d.name.toStdString());
            e.deviceType = d.type;
            Append(data, e);
        }
        return kCloudOk;
    }
    case kCloudAddDevice:
    case kCloudEditDevice:
    case kCloudDeleteDevice: {
        const Session* s = SessionOf(token, nuvola);
        std::string id, name;
        args.Str(id, 256);
        // A delete carries no name, so only the other two ops read one.
        if (op != kCloudDeleteDevice)
            args.Str(name, 1024);
        if (!s)
            return kCloudAuthError;
        if (!args.Ok() || id.empty())
            return kCloudParamError;
        RosterCloudDevice* d = FindDevice(nuvola, QString::fromStdString(id));
        if (op == kCloudAddDevice) {
            // Adding a device the account already owns just renames it, so the list gets no
            // duplicate; an id owned by another account is refused.
            if (d && d->account != s->account)
                return kCloudNotOwner;
            if (!d) {
                RosterCloudDevice nd;
                nd.platform = nuvola;
                nd.account = s->account;
                nd.id = QString::fromStdString(id);
                m_devices.append(nd);
                // nd was copied into the list, so d must point at the list's own element for the
                // name below to reach it.
                d = &m_devices.last();
            }
            d->name = QString::fromStdString(name);
            return kCloudOk;
        }
        if (!d)
            return kCloudNoDevice;
        if (d->account != s->account)
            return kCloudNotOwner;
        if (op == kCloudEditDevice) {
            d->name = QString::fromStdString(name);
        } else {
            // The id is copied first because d points into the list that removeIf rearranges;
            // comparing with d->id would read an element that may have been overwritten.
            const QString did = d->id;
            m_devices.removeIf([&](const RosterCloudDevice& x) { return x.platform == nuvola && x.id == did; });
        }
        return kCloudOk;
    }
    case kCloudShare: {
        const Session* s = SessionOf(token, nuvola);
        std::string address, account, text;
        int32_t value = 0;
        args.Str(address, 256);
        args.Str(account, 256);
        args.Str(text, 1024);
        args.I32(value);
        if (!s)
            return kCloudAuthError;
        if (!args.Ok() || address.empty() || account.empty())
            return 2400;
        RosterCloudDevice* d = FindDevice(nuvola, QString::fromStdString(address));
        if (!d)
            return kCloudNoDevice;
        if (d->account != s->account)
            return kCloudNotOwner;
        if (!m_verifiers.contains(Key(nuvola, QString::fromStdString(account))))
            return kCloudNoAccount;
        // The pair of device and receiving account is the key, so a device can be shared with
        // several accounts but only once with each.
        const QString share = d->id + QLatin1Char('\n') + QString::fromStdString(account);
        if (m_shares.contains(share))
            return kCloudAlreadyShared;
        m_shares.insert(share);
        return kCloudOk;
    }
    case kCloudStates: {
        std::vector<uint8_t> blob;
        // Takes at most 1000 whole records. A size with a remainder is refused before the loop, so
        // a malformed request stores none of its states.
        if (!args.Blob(blob, 1000 * sizeof(CLOUD_DEV_STATE)) || blob.size() % sizeof(CLOUD_DEV_STATE))
            return kCloudParamError;
        for (size_t off = 0; off < blob.size(); off += sizeof(CLOUD_DEV_STATE)) {
            // Copied out because the blob's bytes need not be aligned for the struct. A later
            // record with the same address replaces the earlier state.
            CLOUD_DEV_STATE st;
            std::memcpy(&st, blob.data() + off, sizeof st);
            m_states[QString::fromStdString(FieldText(st.address, sizeof st.address))] = st.online;
        }
        return kCloudOk;
    }
    case kCloudKoraList: {
        const Session* s = SessionOf(token, QStringLiteral("kora"));
        std::string parent;
        int32_t page = 0, size = 0;
        args.Str(parent, 256);
        args.I32(page);
        args.I32(size);
        if (!s)
            return kCloudAuthError;
        if (!args.Ok() || page < 0 || size <= 0 || size > 1000)
            return kCloudParamError;
        const QString p = QString::fromStdString(parent);
        // Widened before multiplying: page 3000000 with size 1000 gives 3000000000, more than an
        // int32_t can hold.
        const qint64 first = qint64(page) * size;
        qint64 index = 0;
        int taken = 0;
        for (const RosterCloudDevice& d : m_devices) {
            // Only direct children of the requested parent are listed, so a client walks the tree
            // with one series of pages per parent.
            if (d.platform != QLatin1String("kora") || d.account != s->account || d.parent != p || !d.listed)
                continue;
            if (index++ < first)
                continue;
            if (taken++ >= size)
                break;
            KORA_DEVICE e{};
            e.kind = d.kind;
            CopyText(e.name, sizeof e.name, d.name.toStdString());
            CopyText(e.address, sizeof e.address, d.id.toStdString());
            CopyText(e.user, sizeof e.user, d.user.toStdString());
            CopyText(e.password, sizeof e.password, d.password.toStdString());
            Append(data, e);
        }
        return kCloudOk;
    }
    case kCloudKoraEnd: return SessionOf(token, QStringLiteral("kora")) ? kCloudOk : kCloudAuthError;
    case kCloudCirList: {
        const Session* s = SessionOf(token, QStringLiteral("cirrus"));
        if (!s)
            return kCloudAuthError;
        // This list has no pages: devices beyond NORV_CIR_DEVICE_MAX are left out, and the client
        // still gets kCloudOk.
        int taken = 0;
        for (const RosterCloudDevice& d : m_devices) {
            if (d.platform != QLatin1String("cirrus") || d.account != s->account || !d.listed
                || taken >= NORV_CIR_DEVICE_MAX)
                continue;
            ++taken;
            CIR_DEVICE e{};
            CopyText(e.cloudId, sizeof e.cloudId, d.id.toStdString());
            CopyText(e.name, sizeof e.name, d.name.toStdString());
            e.deviceType = d.type;
            Append(data, e);
        }
        return kCloudOk;
    }
    default: return kCloudParamError;
    }
}
