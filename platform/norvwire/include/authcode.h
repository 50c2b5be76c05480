#pragma once
// Challenge-response: the secret never crosses the wire; only an HMAC-SHA256 over both nonces.
#include <cstdint>
#include <string>
#include <vector>

namespace norvwire {

constexpr size_t kNonceSize = 32;

std::vector<uint8_t> RandomNonce();
// Device login: key = password.
std::vector<uint8_t> LoginProof(const std::string &password, const std::vector<uint8_t> &serverNonce,
                                const std::vector<uint8_t> &clientNonce, const std::string &user);
// Cloud accounts: the platform stores only this verifier, never the password.
std::vector<uint8_t> CloudVerifier(const std::string &account, const std::string &password);
std::vector<uint8_t> CloudProof(const std::vector<uint8_t> &verifier, const std::vector<uint8_t> &serverNonce,
                                const std::vector<uint8_t> &clientNonce, const std::string &account);
bool SameBytes(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b); // constant time

} // namespace norvwire
