/*
 * Packs and unpacks message payloads as little-endian integers and length-prefixed blobs, and
 * converts text to and from fixed-size char fields. Writer calls append and can be chained. Reader
 * calls must follow the order of writing, and one failed read makes the later ones fail too, so
 * checking the last result is enough.
 */
#include "norvcodec.h"

#include <cstring>

namespace norvwire {

Writer& Writer::I32(int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        m_data.push_back(uint8_t(u >> (8 * i)));
    return *this;
}

Writer& Writer::I64(int64_t v)
{
    const uint64_t u = uint64_t(v);
    for (int i = 0; i < 8; ++i)
        m_data.push_back(uint8_t(u >> (8 * i)));
    return *this;
}

Writer& Writer::Str(const std::string& s)
{
    return Blob(s.data(), s.size());
}

Writer& Writer::Blob(const void* data, size_t len)
{
    I32(int32_t(len));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (len > 0)
        m_data.insert(m_data.end(), p, p + len);
    return *this;
}

bool Reader::Take(size_t n, const uint8_t*& p)
{
    // The remaining length is compared, not m_pos + n, because that sum could wrap around for a
    // huge n.
    if (!m_ok || n > m_len - m_pos) {
        m_ok = false;
        return false;
    }
    p = m_data + m_pos;
    m_pos += n;
    return true;
}

bool Reader::I32(int32_t& v)
{
    const uint8_t* p;
    if (!Take(4, p))
        return false;
    v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    return true;
}

bool Reader::I64(int64_t& v)
{
    const uint8_t* p;
    if (!Take(8, p))
        return false;
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | p[i];
    v = int64_t(u);
    return true;
}

bool Reader::Blob(std::vector<uint8_t>& b, size_t maxLen)
{
    int32_t n;
    if (!I32(n))
        return false;
    const uint8_t* p;
    // A negative length is refused before the cast would make it huge. m_ok is cleared here
    // because the first two tests fail without reaching Take.
    if (n < 0 || size_t(n) > maxLen || !Take(size_t(n), p)) {
        m_ok = false;
        return false;
    }
    b.assign(p, p + n);
    return true;
}

bool Reader::Str(std::string& s, size_t maxLen)
{
    std::vector<uint8_t> b;
    if (!Blob(b, maxLen))
        return false;
    s.assign(b.begin(), b.end());
    return true;
}

void CopyText(char* dst, size_t dstSize, const std::string& src)
{
    if (dstSize == 0)
        return;
    // One byte is kept for the terminating zero. With dstSize 5 and the 5 bytes of "abcé", n
    // starts at 4, where the second byte of "é" sits, and steps back to 3, so "abc" is copied.
    size_t n = std::min(src.size(), dstSize - 1);
    // Never leave half a UTF-8 sequence at the end.
    if (n < src.size())
        while (n > 0 && (uint8_t(src[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, dstSize - n);
}

std::string FieldText(const char* src, size_t size)
{
    // A field filled to its end has no zero, and then all size bytes are the text.
    const void* z = std::memchr(src, 0, size);
    return std::string(src, z ? static_cast<const char*>(z) - src : size);
}

} // namespace norvwire
