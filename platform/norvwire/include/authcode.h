#pragma once
// Challenge-response: the secret never crosses the wire; only an HMAC-SHA256 over both nonces.
#include <cstdint>
#include <string>
#include <vector>

namespace norvwire {

constexpr size_t kNonceSize = 32;

std::vector<uint8_t> RandomNonce();
// Device login: key = password.
std::vector<uint8_t> LoginProof(const std::string& password, const std::vector<uint8_t>& serverNonce,
                                const std::vector<uint8_t>& clientNonce, const std::string& user);
// Cloud accounts: the platform stores only this verifier, never the password.
std::vector<uint8_t> CloudVerifier(const std::string& account, const std::string& password);
std::vector<uint8_t> CloudProof(const std::vector<uint8_t>& verifier, const std::vector<uint8_t>& serverNonce,
                                const std::vector<uint8_t>& clientNonce, const std::string& account);
// Key of a login session for attaching stream connections; both sides derive it from the login
// exchange, so it never crosses the wire.
std::vector<uint8_t> StreamSessionKey(const std::string& password, const std::vector<uint8_t>& serverNonce,
                                      const std::vector<uint8_t>& clientNonce, const std::string& user);
// Proof of a stream connection: HMAC over its own challenge, the client's nonce and the stream id.
std::vector<uint8_t> StreamAttachProof(const std::vector<uint8_t>& sessionKey, const std::vector<uint8_t>& serverNonce,
                                       const std::vector<uint8_t>& clientNonce, int32_t streamId);
bool SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b); // constant time

} // namespace norvwire
