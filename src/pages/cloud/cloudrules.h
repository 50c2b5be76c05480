#pragma once

#include "core/innermsg.h"

#include <QString>

// The cloud-account panels' and dialogs' rules without widgets: the requests they send, the
// checks of their fields and what each platform result makes them do.
class CCloudRules
{
public:
    // A login that hears nothing back for this long is given up (no device SDK for the cloud,
    // platform gone); a code request likewise gives its button back after kCodeCooldownMs.
    static constexpr qint64 kLoginTimeoutMs = 30000;
    static constexpr qint64 kCodeCooldownMs = 60000;
    // Every text travels in a 256-byte block read as zero-terminated text.
    static constexpr int kMaxTextBytes = Inner_Msg_t::kBlockSize - 1;

    // One-way request with up to three UTF-8 texts at +60, +316 and +572; every other byte zero.
    static Inner_Msg_t Request(qint32 code, const QString& first, const QString& second = QString(),
                               const QString& third = QString());
    static bool Fits(const QString& text);

    // The key of the message for the first failed check, empty when all pass. Texts are not
    // trimmed: blanks count as filled. A text longer than its block is refused, never cut.
    static QString LoginProblem(const QString& account, const QString& password);
    static QString CodeRequestProblem(const QString& phone);
    // confirm: the repeated password, or null when the dialog does not ask for it.
    static QString SubmitProblem(const QString& phone, const QString& code, const QString& password,
                                 const QString* confirm);

    // What the nuvola panel does with one result.
    struct NuvoReaction
    {
        bool endsWait = false;     // the login in progress is over
        bool loginSuccess = false; // sig_LoginSuccess
        bool codeSent = false;     // sig_code
        bool codeAnswered = false; // the code button may come back, sent or not
        bool updateTable = false;  // sig_updataTable
        QString successKey;        // a success message to show
        bool showError = false;    // show the platform's text for the error
    };
    static NuvoReaction ForNuvoResult(int type, int error);

    // The key of the message after a failed CirrusCloud login.
    static QString CirFailureKey(int error);
};
