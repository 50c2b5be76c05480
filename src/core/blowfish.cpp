/*
 * Implements the Blowfish block cipher and, on top of it, the storing of passwords as hex text. A
 * cipher object expands its key once in the constructor; after that, encryption and decryption
 * read the tables without changing them, eight bytes at a time. The password functions join text
 * and suffix, pad with zeros, encrypt each block independently and write hex, and the way back
 * checks each of these steps before it yields a text. They share one process-wide key behind a
 * mutex, so a text can be read back only under the key it was written with.
 */
#include "core/blowfish.h"

#include "core/blowfishtables.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstring>

// Reads each half with the high byte first, whatever the machine's byte order: 01 02 03 04 becomes
// 0x01020304. Widening before the shift keeps a byte of 128 or more out of the sign bit of an int.
BlowfishBlock BytesToBlock(const unsigned char* b)
{
    return BlowfishBlock((quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]),
                         (quint32(b[4]) << 24) | (quint32(b[5]) << 16) | (quint32(b[6]) << 8) | quint32(b[7]));
}

void BlockToBytes(const BlowfishBlock& block, unsigned char* b)
{
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<unsigned char>(block.left >> (24 - 8 * i));
        b[4 + i] = static_cast<unsigned char>(block.right >> (24 - 8 * i));
    }
}

CBlowfish::CBlowfish(const unsigned char* key, int keyLength, const BlowfishBlock& iv) : m_iv(iv), m_chainStart(iv)
{
    // Blowfish keys have at most 56 bytes; longer ones are cut, so bytes beyond that make no
    // difference.
    if (keyLength > 56)
        keyLength = 56;
    std::memcpy(m_p, kBlowfishInitP, sizeof(m_p));
    std::memcpy(m_s, kBlowfishInitS, sizeof(m_s));
    if (keyLength > 0 && key) {
        int pos = 0;
        for (quint32& p : m_p) {
            quint32 word = 0;
            for (int i = 0; i < 4; ++i) {
                word = (word << 8) | key[pos];
                // The key repeats until all 18 words are covered. With an 8-byte key, words 0 and
                // 2 both receive bytes 0 to 3.
                pos = (pos + 1) % keyLength;
            }
            p ^= word;
        }
    }
    // The block is carried on through both loops, and each encryption already uses the entries
    // replaced so far, so the order must not change. This takes 9 + 4 * 128 = 521 block
    // encryptions, which makes constructing an object far dearer than encrypting a short text.
    BlowfishBlock block;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(block);
        m_p[i] = block.left;
        m_p[i + 1] = block.right;
    }
    for (auto& box : m_s) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(block);
            box[i] = block.left;
            box[i + 1] = block.right;
        }
    }
}

quint32 CBlowfish::F(quint32 x) const
{
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 255]) ^ m_s[2][(x >> 8) & 255]) + m_s[3][x & 255];
}

// Each pass does two rounds with the halves in exchanged roles, which saves swapping them. Eight
// passes use m_p[1] to m_p[16]; entries 0 and 17 are mixed in before and after, and the halves are
// stored crosswise at the end.
void CBlowfish::EncryptBlock(BlowfishBlock& block) const
{
    quint32 l = block.left ^ m_p[0];
    quint32 r = block.right;
    for (int i = 1; i <= 16; i += 2) {
        r ^= F(l) ^ m_p[i];
        l ^= F(r) ^ m_p[i + 1];
    }
    r ^= m_p[17];
    block.left = r;
    block.right = l;
}

// The same network with the m_p entries taken from 17 down to 0, which undoes EncryptBlock.
void CBlowfish::DecryptBlock(BlowfishBlock& block) const
{
    quint32 l = block.left ^ m_p[17];
    quint32 r = block.right;
    for (int i = 16; i >= 1; i -= 2) {
        r ^= F(l) ^ m_p[i];
        l ^= F(r) ^ m_p[i - 1];
    }
    r ^= m_p[0];
    block.left = r;
    block.right = l;
}

void CBlowfish::Encrypt(unsigned char* buffer, unsigned int length, int mode) const
{
    Encrypt(buffer, buffer, length, mode);
}

void CBlowfish::Decrypt(unsigned char* buffer, unsigned int length, int mode) const
{
    Decrypt(buffer, buffer, length, mode);
}

void CBlowfish::Encrypt(const unsigned char* in, unsigned char* out, unsigned int length, int mode) const
{
    // A length that is zero or not a multiple of 8 leaves the output untouched and is not
    // reported, so callers must pad first.
    if (length == 0 || length % 8 != 0)
        return;
    // The chain starts afresh on each call. In the chained modes, two calls of 8 bytes therefore
    // differ from one call of 16.
    BlowfishBlock chain = m_chainStart;
    for (unsigned int off = 0; off < length; off += 8) {
        BlowfishBlock block = BytesToBlock(in + off);
        if (mode == BlowfishCbc) {
            block ^= chain;
            EncryptBlock(block);
            chain = block;
        } else if (mode == BlowfishCfb) {
            EncryptBlock(chain);
            block ^= chain;
            chain = block;
        } else {
            EncryptBlock(block);
        }
        BlockToBytes(block, out + off);
    }
}

void CBlowfish::Decrypt(const unsigned char* in, unsigned char* out, unsigned int length, int mode) const
{
    if (length == 0 || length % 8 != 0)
        return;
    BlowfishBlock chain = m_chainStart;
    for (unsigned int off = 0; off < length; off += 8) {
        // Kept aside because in and out may be the same buffer, and the chained modes need the
        // cipher block after its place has been overwritten.
        const BlowfishBlock cipher = BytesToBlock(in + off);
        BlowfishBlock block = cipher;
        if (mode == BlowfishCbc) {
            DecryptBlock(block);
            block ^= chain;
            chain = cipher;
        } else if (mode == BlowfishCfb) {
            // This mode encrypts the chain value in both directions; the data itself is merely
            // XORed with the result.
            EncryptBlock(chain);
            block ^= chain;
            chain = cipher;
        } else {
            DecryptBlock(block);
        }
        BlockToBytes(block, out + off);
    }
}

QByteArray BytesToHex(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // A plain char may be negative, which would give a negative index into digits.
        const auto b = static_cast<unsigned char>(c);
        hex.append(digits[b >> 4]);
        hex.append(digits[b & 15]);
    }
    return hex;
}

namespace {
// Accepts capitals only, matching what BytesToHex writes; "af" is rejected where "AF" gives 175.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QMutex g_keyMutex;
QByteArray g_key;

constexpr int kMaxCipherBytes = 96; // 12 blocks, the most the stored format reads back
} // namespace

// Fills bytes on success only, so a failed call leaves the caller's value alone. Empty text
// succeeds with an empty array.
bool HexToBytes(const QByteArray& hex, QByteArray& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    QByteArray result;
    result.reserve(hex.size() / 2);
    for (int i = 0; i < hex.size(); i += 2) {
        const int hi = HexValue(hex[i]);
        const int lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        result.append(static_cast<char>((hi << 4) | lo));
    }
    bytes = result;
    return true;
}

QByteArray DefaultPasswordCipherKey()
{
    return QByteArray::fromHex("7d2a9e04c61bf358");
}

QByteArray PasswordCipherKey()
{
    QMutexLocker lock(&g_keyMutex);
    // An empty g_key means that none was set, since the setter accepts exactly 8 bytes. The copy
    // is made under the lock.
    return g_key.isEmpty() ? DefaultPasswordCipherKey() : g_key;
}

bool SetPasswordCipherKey(const QByteArray& key)
{
    if (key.size() != 8)
        return false;
    QMutexLocker lock(&g_keyMutex);
    g_key = key;
    return true;
}

int EncryptPasswordToHex(const QString& text, QString& outHex, const QString& suffix)
{
    const QByteArray joined = text.toUtf8() + suffix.toUtf8();
    if (joined.size() > kMaxJoinedSecretBytes || joined.contains('\0'))
        return 0;
    // Rounds up to the next block and adds a full one when the size already fits: 5 bytes become
    // 8, and 8 become 16. At least one zero thus ends the text, which is why text containing a
    // zero byte is refused above.
    const int n = (joined.size() / 8) * 8 + 8;
    QByteArray plain(n, '\0');
    std::memcpy(plain.data(), joined.constData(), joined.size());
    QByteArray cipher(n, '\0');
    const QByteArray key = PasswordCipherKey();
    CBlowfish bf(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
    bf.Encrypt(reinterpret_cast<const unsigned char*>(plain.constData()),
               reinterpret_cast<unsigned char*>(cipher.data()), n, BlowfishEcb);
    outHex = QString::fromLatin1(BytesToHex(cipher));
    return 1;
}

int DecryptPasswordFromHex(const QString& hex, QString& outText, const QString& suffix)
{
    QByteArray cipher;
    if (!HexToBytes(hex.toLatin1(), cipher))
        return 0;
    if (cipher.isEmpty() || cipher.size() % 8 != 0 || cipher.size() > kMaxCipherBytes)
        return 0;
    QByteArray plain(cipher.size(), '\0');
    const QByteArray key = PasswordCipherKey();
    CBlowfish bf(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
    bf.Decrypt(reinterpret_cast<const unsigned char*>(cipher.constData()),
               reinterpret_cast<unsigned char*>(plain.data()), cipher.size(), BlowfishEcb);
    const int end = plain.indexOf('\0');
    if (end < 0)
        return 0; // no padding: not written by us
    // After the first zero there may be nothing but zeros; other bytes there point to a wrong key
    // or damaged data.
    for (int i = end; i < plain.size(); ++i) {
        if (plain[i] != '\0')
            return 0;
    }
    const QByteArray joined = plain.left(end);
    const QByteArray suffixBytes = suffix.toUtf8();
    // Compared as bytes before decoding. With suffix "X1", "abcX1" yields "abc", and a text stored
    // with another ending fails.
    if (!joined.endsWith(suffixBytes))
        return 0;
    outText = QString::fromUtf8(joined.left(joined.size() - suffixBytes.size()));
    return 1;
}

bool PasswordMatchesHex(const QString& typed, const QString& hex, const QString& suffix)
{
    QString secret;
    if (DecryptPasswordFromHex(hex, secret, suffix) != 1)
        return false;
    return secret == typed;
}
