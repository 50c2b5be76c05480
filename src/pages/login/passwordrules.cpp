/*
 * Decides which administrator passwords are acceptable and how their strength is shown. The
 * validator limits what can be typed, while Check judges the finished pair of entries when the
 * user confirms. Grade feeds both sides: Check demands at least two character classes, and LitBars
 * turns the same number into the bars, colours and word of the meter. The functions keep no state,
 * so they can be called in any order.
 */
#include "pages/login/passwordrules.h"

#include "core/initlanguage.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

// The pattern also accepts an empty text, so a field can be cleared; the minimum length is left to
// Check. arg() replaces only a percent sign followed by a digit, so the "%^" inside the class
// survives and the end becomes {0,64}.
QString CPasswordRules::AllowedPattern()
{
    // Inside the class only "-", "]", "\" and "^" need care: the hyphen comes last, the
    // circumflex is not first, and neither backslash nor brackets are listed.
    return QStringLiteral("[a-zA-Z0-9`=;',./~!@#$%^&*()_+|{}:\"<>?-]{0,%1}").arg(kMaxPasswordLength);
}

QValidator* CPasswordRules::NewValidator(QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(AllowedPattern()), parent);
}

// Each class counts once however often it occurs: "abc12345" has lower case and digits and gives
// 2. Whatever is not an ASCII letter or digit falls into the last class.
int CPasswordRules::Grade(const QString& password)
{
    bool digit = false, lower = false, upper = false, other = false;
    for (const char c : password.toLatin1()) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else
            other = true;
    }
    return int(digit) + int(lower) + int(upper) + int(other);
}

// Check refuses grades below 2, so a password it accepts lights at least two bars.
int CPasswordRules::LitBars(int grade)
{
    if (grade <= 0)
        return 0;
    if (grade == 1)
        return 1;
    return grade >= 4 ? 3 : 2;
}

QString CPasswordRules::BarStyle(bool lit, int litBars, bool darkSkin)
{
    // Qt 6 refuses rgba() with three values, so the colours are given as rgb().
    if (!lit)
        return darkSkin ? QStringLiteral("background-color:rgb(58,63,71);")
                        : QStringLiteral("background-color:rgb(214,219,226);");
    // The colour follows the number of lit bars, not the bar's position, so all lit bars look the
    // same.
    if (litBars <= 1)
        return QStringLiteral("background-color:rgb(222,58,48);");
    if (litBars == 2)
        return QStringLiteral("background-color:rgb(237,140,2);");
    return QStringLiteral("background-color:rgb(46,170,80);");
}

// "Abcdef12" has three classes, which light two bars: the first two are orange and the third takes
// the empty colour.
QStringList CPasswordRules::BarStyles(const QString& password, bool darkSkin)
{
    const int lit = LitBars(Grade(password));
    QStringList styles;
    for (int i = 0; i < 3; ++i)
        styles << BarStyle(i < lit, lit, darkSkin);
    return styles;
}

const char* CPasswordRules::GradeKey(int litBars)
{
    switch (litBars) {
    case 0: return "";
    case 1: return LANG_KEY("Login.Weak");
    case 2: return LANG_KEY("Login.Medium");
    default: return LANG_KEY("Login.Strong");
    }
}

CPasswordRules::Result CPasswordRules::Check(const QString& password, const QString& confirm)
{
    Result r;
    // Fills r through the reference and returns a copy, so each check below can leave in one
    // statement.
    auto fail = [&r](int check, Field field, const char* key, bool hideOther) {
        r.failedCheck = check;
        r.field = field;
        r.key = QString::fromLatin1(key);
        r.hideOther = hideOther;
        return r;
    };
    if (password.isEmpty())
        return fail(1, PasswordField, LANG_KEY("Login.Password should not be empty!"), false);
    if (password.size() < kMinPasswordLength)
        return fail(2, PasswordField, LANG_KEY("Login.Password should not be less than 8 characters!"), false);
    if (confirm.isEmpty())
        return fail(3, ConfirmField, LANG_KEY("Login.Please confirm password!"), true);
    if (confirm != password)
        return fail(4, ConfirmField, LANG_KEY("Login.Password is noy same!"), true);
    // Comes last, so it is reached only with two equal entries of sufficient length. "abcdefgh"
    // typed twice passes the first four checks, has grade 1 and fails here as check 5.
    if (Grade(password) < 2)
        return fail(5, PasswordField, LANG_KEY("Login.Please enter a min of two different types of character!"), false);
    return r;
}
