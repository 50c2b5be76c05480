/*
 * Builds the operator's sentence for a window whose device work has ended. The kind selects a key
 * and the language object translates it; refusals then gain the retry time, if known, and a
 * closing hint.
 */
#include "core/devicewindownote.h"

#include "core/initlanguage.h"

#include <QDateTime>

QString CDeviceWindowNote::Text(int kind, qint64 nextTry)
{
    const char* key = nullptr;
    switch (kind) {
    case kDeleted: key = LANG_KEY("Tip.Device deleted: the window is empty."); break;
    case kLoggedOut: key = LANG_KEY("Tip.Device logged out: the window plays again once it is logged in."); break;
    case kRefused: key = LANG_KEY("Tip.Login refused: wrong user name or password."); break;
    case kRefusedLocked: key = LANG_KEY("Tip.Login refused: the device has locked the account."); break;
    case kRefusedBlacklisted: key = LANG_KEY("Tip.Login refused: the device has blacklisted the account."); break;
    // kNone and unknown kinds leave before the language object is touched.
    default: return QString();
    }
    CInitLanguage* lang = CInitLanguage::GetInstance();
    QString text = lang->Translate(QString::fromLatin1(key));
    // Only refusals go on; a nextTry passed with another kind is ignored.
    if (!IsRefused(kind))
        return text;
    if (nextTry > 0) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(nextTry);
        // The date appears only when the try falls on another day: asked at 23:58, a try at 00:05
        // reads with month and day.
        const bool today = at.date() == QDate::currentDate();
        text += QLatin1Char(' ')
            + lang->Translate(QStringLiteral(LANG_KEY("Tip.The next try is at %1.")))
                  .arg(at.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("MM-dd HH:mm:ss")));
    }
    // Nothing of the program's own sends a refused login again: the operator's does.
    text += QLatin1Char(' ')
        + lang->Translate(nextTry > 0 ? QStringLiteral(LANG_KEY("Tip.Log in to try now."))
                                      : QStringLiteral(LANG_KEY("Tip.Log in or Modify to try again.")));
    return text;
}
