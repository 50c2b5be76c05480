/*
 * Number parsing and bounded text copying for fixed-size record fields, plus a guard on id
 * counters.
 */
#include "data/datahelpers.h"

#include "core/toolfunction.h"

#include <QDebug>

#include <cstring>

namespace DataHelpers {

bool HasNextId(int32_t id, const char* document)
{
    if (id < std::numeric_limits<int32_t>::max())
        return true;
    qWarning().noquote() << document << ": id" << id << "leaves no room for a next id; it is skipped";
    return false;
}

int32_t ToInt(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    text = SkipToDigits(text, text + strlen(text), negative);
    // Unsigned arithmetic keeps overflow defined: "4294967297" wraps to 1, and "-5" becomes 0u -
    // 5, which casts to -5.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + uint32_t(*text - '0');
    if (negative)
        value = 0u - value;
    return int32_t(value);
}

void CopyText(char* dest, size_t size, const char* src)
{
    if (!dest || size == 0)
        return;
    // A len equal to size means no terminator was found within size bytes, so the text must be
    // cut. With size 4, "abé" (4 bytes) starts at len 3, lands on é's second byte and steps back
    // to "ab".
    size_t len = src ? strnlen(src, size) : 0;
    if (len >= size) {
        len = size - 1;
        // Step back over continuation bytes so the cut falls before a lead byte.
        while (len > 0 && (static_cast<unsigned char>(src[len]) & 0xC0) == 0x80)
            --len;
    }
    if (len > 0)
        memcpy(dest, src, len);
    memset(dest + len, 0, size - len);
}

} // namespace DataHelpers
