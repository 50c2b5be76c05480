/*
 * Turns text into one line and back, a UTF-16 unit at a time. Escape doubles each backslash, so
 * every backslash in its output belongs to an escape and Unescape can read from left to right.
 */
#include "core/lineescape.h"

bool CLineEscape::BreaksLine(char16_t c)
{
    // C0 and C1 controls, DEL, and the line and paragraph separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

QString CLineEscape::Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Hex escapes have a fixed width, so a digit after them stays text: 0x1B followed by 4
        // becomes \x1b4 and reads back as the same two characters.
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (BreaksLine(c) && c <= 0xFF)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (BreaksLine(c))
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

QString CLineEscape::Unescape(const QString& line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c != u'\\' || i + 1 >= line.size()) {
            out += c;
            continue;
        }
        const QChar k = line[i + 1];
        const int digits = k == u'x' ? 2 : k == u'u' ? 4 : 0;
        bool ok = false;
        const uint code = digits ? line.mid(i + 2, digits).toUInt(&ok, 16) : 0;
        if (k == u'\\' || k == u'n' || k == u'r' || k == u't') {
            out += k == u'\\' ? u'\\' : k == u'n' ? u'\n' : k == u'r' ? u'\r' : u'\t';
            ++i;
        } else if (ok && line.mid(i + 2, digits).size() == digits) {
            out += QChar(char16_t(code));
            // For \x1b this adds 3 and the loop 1, passing all four characters.
            i += 1 + digits;
        } else {
            out += c;
        }
    }
    return out;
}
