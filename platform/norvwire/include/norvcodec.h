#pragma once
// Payload fields: little-endian integers, texts and blobs with a uint32 length prefix.
#include <cstdint>
#include <string>
#include <vector>

namespace norvwire {

class Writer
{
public:
    Writer& I32(int32_t v);
    Writer& I64(int64_t v);
    Writer& Str(const std::string& s);
    Writer& Blob(const void* data, size_t len);
    Writer& Blob(const std::vector<uint8_t>& b) { return Blob(b.data(), b.size()); }
    const std::vector<uint8_t>& Data() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// Every read is bounds-checked; after the first failure all reads fail and Ok() is false.
class Reader
{
public:
    Reader(const uint8_t* data, size_t len) : m_data(data), m_len(len) {}
    explicit Reader(const std::vector<uint8_t>& v) : Reader(v.data(), v.size()) {}
    bool I32(int32_t& v);
    bool I64(int64_t& v);
    bool Str(std::string& s, size_t maxLen = 4096);
    bool Blob(std::vector<uint8_t>& b, size_t maxLen);
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_pos == m_len; }

private:
    bool Take(size_t n, const uint8_t*& p);
    const uint8_t* m_data;
    size_t m_len;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Bounded, terminated copy of a text into a fixed-size field (cut on a UTF-8 boundary).
void CopyText(char* dst, size_t dstSize, const std::string& src);
// Text of a fixed-size field, stopping at the first zero or the field end.
std::string FieldText(const char* src, size_t size);

} // namespace norvwire
