/*
 * Passes event deliveries on to QApplication, bracketed by stall log calls while Watching() holds.
 */
#include "app/watchedapplication.h"

#include "app/stalllog.h"

CWatchedApplication::CWatchedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool CWatchedApplication::notify(QObject* receiver, QEvent* event)
{
    if (!CStallLog::Watching())
        return QApplication::notify(receiver, event);
    CStallLog::Entered(receiver, event);
    const bool result = QApplication::notify(receiver, event);
    // A nested event loop re-enters notify, so these pairs can nest.
    CStallLog::Left();
    return result;
}
