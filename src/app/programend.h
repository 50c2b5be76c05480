#pragma once

#include "app/systemendsignals.h"

#include <QPointer>
#include <QString>

#include <functional>

class CSystemEndWatchdog;
class FatherTabWidget;

// The system's end (SIGTERM, SIGHUP, SIGINT: a shutdown, a desktop logout, Ctrl+C) and the program's
// last steps. A signal closes the program as the window manager's close does, without questions,
// and it ends with status 0; one that comes while the program closes (a restart or a switch of user
// among them) ends it too, and no new instance follows: the new instance is let go only if no
// signal came before that moment, and from then on a signal no longer kills the ending program.
class CProgramEnd
{
public:
    // Starts the new instance held, and lets it go when mayGo() says so; true when it was let go.
    using StartNew = std::function<bool(const std::function<bool()>& mayGo)>;

    // say: the line on standard error (a test hears it); watchdog ends a close that does not end.
    explicit CProgramEnd(CSystemEndWatchdog* watchdog, std::function<void(const QString&)> say = {});
    CProgramEnd(const CProgramEnd&) = delete;
    CProgramEnd& operator=(const CProgramEnd&) = delete;

    bool Installed() const { return m_signals.IsInstalled(); }
    // The system ended the program (a signal was handled).
    bool Ended() const { return m_ended; }
    // The window a signal closes while it is whole.
    void SetWindow(FatherTabWidget* window) { m_window = window; }
    // The event loop returned: a signal from here on ends the program without a new instance.
    void LoopEnded();
    // The windows are gone: the status to end with, after the new instance a restart or a switch of
    // user asked for was started through start (when the system did not end the program first).
    int Finish(int status, const StartNew& start);

private:
    void OnSignal(int signalNumber);

    CSystemEndWatchdog* const m_watchdog;
    const std::function<void(const QString&)> m_say;
    QPointer<FatherTabWidget> m_window;
    bool m_ended = false;
    bool m_tearingDown = false;
    CSystemEndSignals m_signals;
};
