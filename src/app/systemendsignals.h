#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a system shutdown, a desktop logout, Ctrl+C) end the program through
// its own close instead of killing it. The signal handler only writes the signal's number into a
// socket pair; a notifier reads it on the thread that installed the object and calls the handler
// there, once per signal. Deleting the object gives the signals their default action back.
class CSystemEndSignals : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int signalNumber)>;

    // One object per process; IsInstalled() is false when the socket pair or a handler could not
    // be set up (the signals then keep their default action).
    explicit CSystemEndSignals(Handler handler, QObject* parent = nullptr);
    ~CSystemEndSignals() override;

    bool IsInstalled() const { return m_notifier != nullptr; }
    // "SIGTERM", "SIGHUP", "SIGINT" (the number for any other).
    static QString Name(int signalNumber);
    // Hands the signals that came and are not handled yet to the handler now, without an event
    // loop: outside the loop (the program's end) they would otherwise never be heard.
    void TakePending();
    // The program's last steps: the signals that came go to the handler now; from here until the
    // process ends a signal is said on standard error by the signal handler itself and the end
    // goes on (its status as it was). The signals never get their default action back: one that
    // came as the program ends would otherwise kill it.
    void KeepToTheEnd();
    // Whether a new instance may be let go (a restart, a switch of user): true once, unless one of
    // the signals came since the object was installed, whether or not it was handled yet; after a
    // true answer a signal no longer stops it. Safe against a signal at any moment.
    static bool CommitRestart();

private:
    // One signal to the handler; false when none was waiting.
    bool Read();

    Handler m_handler;
    QSocketNotifier* m_notifier = nullptr;
    bool m_keptToTheEnd = false;
};
