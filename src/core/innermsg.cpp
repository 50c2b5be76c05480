/*
 * Reads and writes Inner_Msg_t by byte position and moves texts in and out of its 256-byte blocks
 * within their bounds.
 */
#include "core/innermsg.h"

#include <cstring>

qint32 Inner_Msg_t::IntAt(int pos) const
{
    // The last valid position is 832 - 4 = 828.
    if (pos < 0 || pos > kSize - 4 || pos % 4 != 0)
        return 0;
    qint32 v = 0;
    std::memcpy(&v, reinterpret_cast<const char*>(this) + pos, sizeof v);
    return v;
}

bool Inner_Msg_t::SetIntAt(int pos, qint32 v)
{
    if (pos < 0 || pos > kSize - 4 || pos % 4 != 0)
        return false;
    std::memcpy(reinterpret_cast<char*>(this) + pos, &v, sizeof v);
    return true;
}

void Inner_Msg_t::SetBlockText(char (&block)[256], const QByteArray& utf8)
{
    int n = qMin<int>(int(utf8.size()), kBlockSize - 1);
    // Never leave half a multi-byte character: step back over continuation bytes.
    if (n < utf8.size()) {
        // If a three-byte character covers bytes 254 to 256, n goes from 255 to 254 and the whole
        // character is left out.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memset(block, 0, sizeof block);
    std::memcpy(block, utf8.constData(), size_t(n));
}

QByteArray Inner_Msg_t::BlockText(const char (&block)[256])
{
    // A block without a zero byte gives all 256 bytes.
    return QByteArray(block, int(strnlen(block, sizeof block)));
}
