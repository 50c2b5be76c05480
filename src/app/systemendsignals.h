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

private:
    // One signal to the handler; false when none was waiting.
    bool Read();

    Handler m_handler;
    QSocketNotifier* m_notifier = nullptr;
};
