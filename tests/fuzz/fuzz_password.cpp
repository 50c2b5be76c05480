// The password decipher: any hex text and suffix are refused or deciphered without a fault, and a
// text it accepts enciphers and deciphers back to itself.
#include "core/blowfish.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte splits the input into the suffix and the hex text.
    if (size == 0)
        return 0;
    const size_t cut = std::min<size_t>(data[0], size - 1);
    const QString suffix = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(cut));
    const QString hex = QString::fromLatin1(reinterpret_cast<const char*>(data + 1 + cut), int(size - 1 - cut));
    QString text = QStringLiteral("unchanged");
    const int result = DecryptPasswordFromHex(hex, text, suffix);
    if (result != 1) {
        if (result != 0 || text != QStringLiteral("unchanged"))
            std::abort();
        return 0;
    }
    QString again;
    QString back;
    if (EncryptPasswordToHex(text, again, suffix) == 1 && DecryptPasswordFromHex(again, back, suffix) == 1
        && back != text) {
        std::fprintf(stderr, "enciphered text does not decipher back\n");
        std::abort();
    }
    return 0;
}
