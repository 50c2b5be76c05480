#pragma once

#include <QString>

// Outside text (file names above all) written one item a line: a backslash and every control or
// line-breaking character are written as C escapes (\\, \n, \r, \t, \xHH, \uHHHH), so a name
// can neither break a line nor pass for another; the rest stays as it is, readable.
class CLineEscape
{
public:
    static QString Escape(const QString& text);
    // Whether c breaks a line (a control character, DEL, or a line or paragraph separator): what
    // Escape writes as an escape besides the backslash.
    static bool BreaksLine(char16_t c);
    // The text Escape was given; an escape it never writes is kept as it stands.
    static QString Unescape(const QString& line);
};
