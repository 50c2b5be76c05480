/*
 * Runs a piece of work on a second thread while the calling thread keeps handling events, with a
 * progress window for longer waits. The worker never touches the window or the finished flag
 * directly: it queues calls that the owning thread's event loop carries out. So Start must be
 * followed by Wait, or by other event processing, before the end is noticed.
 */
#include "widgets/busywait.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <limits>

CBusyWait::CBusyWait(const QString& text, int showAfterMs) : m_showAfterMs(showAfterMs)
{
    // The range 0 to 0 makes the bar move without showing a percentage.
    m_window = new QProgressDialog(text, QString(), 0, 0);
    m_window->setObjectName(QStringLiteral("busyWait"));
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->setCancelButton(nullptr);
    // Shown by our own timer below, not by the dialog's own estimate.
    m_window->setMinimumDuration(std::numeric_limits<int>::max());
    m_window->setAutoClose(false);
    m_window->setAutoReset(false);
    m_window->setMinimumWidth(420);
    m_window->hide();
}

CBusyWait::~CBusyWait()
{
    // Blocks without handling events until the work ends; destroying a joinable std::thread would
    // terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    delete m_window;
}

void CBusyWait::Start(std::function<void(const Say&)> work)
{
    // Stays joinable after the work ends, until Wait joins it; a Start before that is ignored and
    // its work dropped.
    if (m_thread.joinable())
        return;
    m_finished = false;
    // With 500 ms, work whose end is handled after 300 ms never shows the window.
    QTimer::singleShot(m_showAfterMs, Qt::PreciseTimer, m_window, [this] {
        if (!m_finished)
            m_window->show();
    });
    // The window and this object go only after the thread has been joined; a call still queued
    // then is dropped with its receiver.
    QProgressDialog* window = m_window;
    m_thread = std::thread([this, window, work = std::move(work)] {
        const Say say = [window](const QString& text) {
            QMetaObject::invokeMethod(
                window, [window, text] { window->setLabelText(text); }, Qt::QueuedConnection);
        };
        work(say);
        // Queued after the work's last text, so m_finished changes only on this object's thread
        // and needs no lock.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_finished = true;
                m_window->hide();
                emit sig_finished();
            },
            Qt::QueuedConnection);
    });
}

void CBusyWait::Wait()
{
    if (!m_thread.joinable())
        return;
    if (!m_finished) {
        QEventLoop loop;
        connect(this, &CBusyWait::sig_finished, &loop, &QEventLoop::quit);
        if (!m_finished)
            loop.exec();
    }
    m_thread.join();
}

void CBusyWait::Run(const QString& text, std::function<void(const Say&)> work, int showAfterMs)
{
    CBusyWait wait(text, showAfterMs);
    wait.Start(std::move(work));
    wait.Wait();
}
