#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QValidator;

// The administrator password rules shared by the first-run wizard and the password reset:
// the character filter of both fields, the strength grade behind the three bars and the
// ordered checks of the confirming button.
class CPasswordRules
{
public:
    // The stored form holds password and suffix within the cipher's limit; with the suffix
    // "admin" that leaves 90 bytes, and every accepted character is one byte.
    static constexpr int kMaxPasswordLength = 64;
    static constexpr int kMinPasswordLength = 8;

    // Letters, digits and 29 punctuation characters; no backslash, space, brackets or
    // non-ASCII characters.
    static QString AllowedPattern();
    static QValidator* NewValidator(QObject* parent);

    // Number of classes present: lower-case, upper-case, digits, anything else (0 to 4).
    static int Grade(const QString& password);
    // Bars lit for a grade: 0 -> 0, 1 -> 1, 2 and 3 -> 2, 4 -> 3.
    static int LitBars(int grade);
    // A bar's colour: unlit bars take the skin's empty colour; lit bars go from red (one) over
    // orange (two) to green (three).
    static QString BarStyle(bool lit, int litBars, bool darkSkin);
    // The three bars' styles for a password, left to right: every page that grades a password
    // shows it so, in the colours of the word the wizard puts beside them.
    static QStringList BarStyles(const QString& password, bool darkSkin);
    // Translation key of the grade's word beside the bars ("" for no password).
    static const char* GradeKey(int litBars);

    enum Field {
        NoField = 0,
        PasswordField = 1,
        ConfirmField = 2
    };
    struct Result
    {
        int failedCheck = 0;    // 0 passed, else 1 to 5 in the order of the checks
        Field field = NoField;  // the field whose message label shows the text
        QString key;            // translation key of the message
        bool hideOther = false; // the password field's message is hidden
        bool Passed() const { return failedCheck == 0; }
    };
    // The checks in order: empty password, shorter than 8, empty confirm, confirm differs,
    // fewer than two classes. The first that fails decides. A password of one kind is a fault
    // of the password, so its message goes under the password field.
    static Result Check(const QString& password, const QString& confirm);
};
