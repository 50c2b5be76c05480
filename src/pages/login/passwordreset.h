#pragma once

#include "pages/login/attemptthrottle.h"

#include <QString>

// The administrator's password reset by the security questions, without widgets.
class CPasswordReset
{
public:
    enum Answers {
        Right,
        Empty,
        Wrong,
        TooSoon
    };

    explicit CPasswordReset(CAttemptThrottle::Clock clock = CAttemptThrottle::Clock());

    // Config.ini Login/Question1..3 as stored.
    static QString StoredQuestion(int index);
    // Only "admin" can be reset, and only once the wizard has stored the three answers.
    static bool Offered(const QString& user);
    // Each typed answer enciphered and compared with Login/Answer1..3. An answer that cannot
    // be enciphered, or a missing stored answer, never matches. Wrong answers are counted and
    // written to the file log; after three the next try has to wait.
    Answers CheckAnswers(const QString (&answers)[3]);
    qint64 MsUntilAllowed() const { return m_throttle.MsUntilAllowed(); }

    // Stores the new password of "admin". A password remembered for "admin" in Config.ini is
    // removed with automatic login, since it no longer logs in. 0, or the user document's error.
    static int SetAdminPassword(const QString& password);

private:
    CAttemptThrottle m_throttle;
};
