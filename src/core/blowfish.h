#pragma once

#include <QByteArray>
#include <QString>

// Two 32-bit halves of one 8-byte block; bytes 0-3 are the left word, 4-7 the right,
// each most significant byte first.
struct BlowfishBlock
{
    quint32 left = 0;
    quint32 right = 0;
    BlowfishBlock() = default;
    BlowfishBlock(quint32 l, quint32 r) : left(l), right(r) {}
    BlowfishBlock& operator^=(const BlowfishBlock& other)
    {
        left ^= other.left;
        right ^= other.right;
        return *this;
    }
};

BlowfishBlock BytesToBlock(const unsigned char* bytes);
void BlockToBytes(const BlowfishBlock& block, unsigned char* bytes);

// 1 CBC, 2 CFB (64-bit feedback), anything else ECB.
enum BlowfishMode {
    BlowfishEcb = 0,
    BlowfishCbc = 1,
    BlowfishCfb = 2
};

// The published Blowfish block cipher. Buffer operations ignore a length that is 0 or
// not a multiple of 8; every call starts its chain from the initialisation vector.
class CBlowfish
{
public:
    CBlowfish(const unsigned char* key, int keyLength, const BlowfishBlock& iv = BlowfishBlock());

    void EncryptBlock(BlowfishBlock& block) const;
    void DecryptBlock(BlowfishBlock& block) const;

    void Encrypt(unsigned char* buffer, unsigned int length, int mode = BlowfishEcb) const;
    void Decrypt(unsigned char* buffer, unsigned int length, int mode = BlowfishEcb) const;
    void Encrypt(const unsigned char* in, unsigned char* out, unsigned int length, int mode = BlowfishEcb) const;
    void Decrypt(const unsigned char* in, unsigned char* out, unsigned int length, int mode = BlowfishEcb) const;

private:
    quint32 F(quint32 x) const;

    BlowfishBlock m_iv;
    BlowfishBlock m_chainStart;
    quint32 m_p[18];
    quint32 m_s[4][256];
};

// Upper-case hexadecimal, high nibble first.
QByteArray BytesToHex(const QByteArray& bytes);
// Refuses an odd length or any character outside "0"-"9", "A"-"F" (lower case included).
bool HexToBytes(const QByteArray& hex, QByteArray& bytes);

// The 8-byte key of stored secrets. It is a setting: Config.ini [Security] Key (16 hex
// digits) when present, otherwise the default that every existing file was written with.
QByteArray DefaultPasswordCipherKey();
QByteArray PasswordCipherKey();
// Returns false (and keeps the current key) unless the key is exactly 8 bytes.
bool SetPasswordCipherKey(const QByteArray& key);

// Largest text (secret followed by suffix, UTF-8 bytes) that can be stored and read back.
constexpr int kMaxJoinedSecretBytes = 95;

// Secret + suffix, zero-padded to whole blocks (always at least one zero byte), Blowfish
// ECB, upper-case hex. Returns 1, or 0 when the joined text is too long to be read back.
int EncryptPasswordToHex(const QString& text, QString& outHex, const QString& suffix);
// Returns 1 and the secret only when the hex text is well formed, whole blocks of at most
// 96 bytes, the padding is zero and the deciphered text ends with the suffix; otherwise 0
// and outText is left as it was.
int DecryptPasswordFromHex(const QString& hex, QString& outText, const QString& suffix);
// True only when the stored text deciphers with the suffix and equals the typed secret.
bool PasswordMatchesHex(const QString& typed, const QString& hex, const QString& suffix);
