#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <thread>

class QProgressDialog;

// Work the operator has to wait for before any window can open (the start's look at the data
// folder): it runs on a thread of its own while this thread keeps painting. When it takes longer
// than a moment, a small window says what is being waited for, in the words the work last said,
// with a moving bar, and goes when the work ends.
class CBusyWait : public QObject
{
    Q_OBJECT
public:
    // The work's way to say what it is doing now; callable from the work's thread.
    using Say = std::function<void(const QString&)>;

    // text: what is waited for until the work says otherwise; the window shows after showAfterMs.
    explicit CBusyWait(const QString& text, int showAfterMs = 500);
    ~CBusyWait() override;
    CBusyWait(const CBusyWait&) = delete;
    CBusyWait& operator=(const CBusyWait&) = delete;

    void Start(std::function<void(const Say&)> work);
    // Runs this thread's events until the work has ended; the window is gone on return.
    void Wait();
    bool Finished() const { return m_finished; }
    QProgressDialog* Window() const { return m_window; }

    // Start and Wait in one.
    static void Run(const QString& text, std::function<void(const Say&)> work, int showAfterMs = 500);

signals:
    void sig_finished();

private:
    QProgressDialog* m_window = nullptr;
    int m_showAfterMs;
    bool m_finished = false;
    std::thread m_thread;
};
