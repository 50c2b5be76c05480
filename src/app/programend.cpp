#include "app/programend.h"

#include "app/systemendwatchdog.h"
#include "mainwindow/fathertabwidget.h"
#include "widgets/information.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>

CProgramEnd::CProgramEnd(CSystemEndWatchdog* watchdog, std::function<void(const QString&)> say)
    : m_watchdog(watchdog), m_say(std::move(say)), m_signals([this](int signalNumber) { OnSignal(signalNumber); })
{
}

void CProgramEnd::OnSignal(int signalNumber)
{
    if (m_ended)
        return;
    m_ended = true;
    const QString cause = CSystemEndSignals::Name(signalNumber);
    const QString line = QStringLiteral("the system ended the program (%1)").arg(cause);
    if (m_say) {
        m_say(line);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    }
    if (m_watchdog)
        m_watchdog->Arm(CSystemEndWatchdog::BoundFromEnvironment(), cause.toStdString());
    CInformation::SetNobodyAnswers(true);
    if (m_tearingDown) {
        // The program closes already (a restart or switch of user among them): it ends, and no
        // new instance follows. The operation log says so while the window is whole.
        if (m_window)
            m_window->CloseForSystem(cause);
        FatherTabWidget::ClearRestartRequest();
        return;
    }
    if (m_window)
        m_window->CloseForSystem(cause);
    else
        QApplication::closeAllWindows();
    // Outside any event loop (events processed while the session comes back) the exit would be
    // lost: the main loop takes it as soon as it runs.
    if (QThread::currentThread()->loopLevel() == 0)
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    else
        QCoreApplication::exit(0);
}

void CProgramEnd::LoopEnded()
{
    m_tearingDown = true;
    m_signals.TakePending();
    // Not called while it is taken down.
    m_window = nullptr;
}

int CProgramEnd::Finish(int status, const StartNew& start)
{
    // A signal that came while nothing read it counts before a new instance is started.
    m_signals.TakePending();
    if (FatherTabWidget::RestartRequested() && !m_ended && start) {
        // The new instance waits at its gate until a signal can no longer stop it.
        if (!start([] { return CSystemEndSignals::CommitRestart(); }))
            m_signals.TakePending(); // the signal that came first: said, and the end is the system's
        else
            std::fputs("switch user: the new instance was let go\n", stderr); // a signal from here on is late
    }
    // From here on a signal is said by its handler and kills nothing.
    m_signals.KeepToTheEnd();
    return m_ended ? 0 : status;
}
