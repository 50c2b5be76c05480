/*
 * Makes the random nonces, keyed digests and byte comparison behind logins and stream attachment.
 * Proofs and session keys come from one HMAC-SHA-256 helper that covers both sides' nonces and a
 * name, so a value made for one pair of nonces does not fit another. Keys are chained: the cloud
 * verifier keys the cloud proof, and the stream session key, itself made from the password, keys
 * the attach proof.
 */
#include "authcode.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace norvwire {

namespace {
QByteArray Bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}
std::vector<uint8_t> Vec(const QByteArray& b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

std::vector<uint8_t> Mac(const QByteArray& key, const std::vector<uint8_t>& serverNonce,
                         const std::vector<uint8_t>& clientNonce, const std::string& name)
{
    // Both ends must feed the parts in this order, because the MAC runs over their concatenation.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(Bytes(serverNonce));
    mac.addData(Bytes(clientNonce));
    mac.addData(QByteArray::fromStdString(name));
    return Vec(mac.result());
}
} // namespace

std::vector<uint8_t> RandomNonce()
{
    std::vector<uint8_t> n(kNonceSize);
    QRandomGenerator* g = QRandomGenerator::system();
    // The bound is exclusive, so the values are 0 to 255 and the cast loses nothing.
    for (auto& b : n)
        b = uint8_t(g->bounded(256));
    return n;
}

std::vector<uint8_t> LoginProof(const std::string& password, const std::vector<uint8_t>& serverNonce,
                                const std::vector<uint8_t>& clientNonce, const std::string& user)
{
    return Mac(QByteArray::fromStdString(password), serverNonce, clientNonce, user);
}

std::vector<uint8_t> CloudVerifier(const std::string& account, const std::string& password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayLiteral("norv-cloud\n"));
    h.addData(QByteArray::fromStdString(account));
    // The newline marks where the account ends: "ab" with password "c" hashes differently from "a"
    // with "bc".
    h.addData(QByteArrayLiteral("\n"));
    h.addData(QByteArray::fromStdString(password));
    return Vec(h.result());
}

std::vector<uint8_t> CloudProof(const std::vector<uint8_t>& verifier, const std::vector<uint8_t>& serverNonce,
                                const std::vector<uint8_t>& clientNonce, const std::string& account)
{
    return Mac(Bytes(verifier), serverNonce, clientNonce, account);
}

std::vector<uint8_t> StreamSessionKey(const std::string& password, const std::vector<uint8_t>& serverNonce,
                                      const std::vector<uint8_t>& clientNonce, const std::string& user)
{
    // A distinct label keeps this value apart from the login proof sent over the wire.
    return Mac(QByteArray::fromStdString(password), serverNonce, clientNonce, "norv-stream-key\n" + user);
}

std::vector<uint8_t> StreamAttachProof(const std::vector<uint8_t>& sessionKey, const std::vector<uint8_t>& serverNonce,
                                       const std::vector<uint8_t>& clientNonce, int32_t streamId)
{
    // The id goes in as decimal text, so stream 7 is covered as "norv-stream-attach\n7".
    return Mac(Bytes(sessionKey), serverNonce, clientNonce, "norv-stream-attach\n" + std::to_string(streamId));
}

bool SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length without an early exit, so the time taken does
    // not tell how many leading bytes match.
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= uint8_t(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace norvwire
