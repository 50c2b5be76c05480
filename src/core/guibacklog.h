#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Work that other threads hand to the GUI thread (alarm rows, armed alarms), taken in order
// within a time budget per pass of the event loop: a storm's backlog never stands between the
// operator's input or a paint and the GUI thread, which answers them between passes (input that
// came while the next pass waited to come up goes ahead of it). Nothing is
// dropped; what did not fit in a pass waits for the next one. Long work of the GUI thread's own
// goes the same way in steps, each step posting the next.
class CGuiBacklog : public QObject
{
public:
    using Task = std::function<void()>;
    // Steady time in nanoseconds.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kBudgetNs = 8000000;

    // The owner lives on the GUI thread; the clock is steady time by default.
    explicit CGuiBacklog(QObject* parent = nullptr, qint64 budgetNs = kBudgetNs, Clock clock = Clock());
    ~CGuiBacklog() override;

    // Any thread: queued behind the tasks already waiting.
    void Post(Task task);
    int Waiting() const;
    // Passes run so far (each takes at least one task).
    int Passes() const { return m_passes; }

protected:
    bool event(QEvent* event) override;

private:
    void RunPass();
    // Under m_lock: a wake-up for the next pass, unless one is on its way.
    void WakeLocked();

    const qint64 m_budgetNs;
    Clock m_clock;
    mutable std::mutex m_lock;
    std::deque<Task> m_tasks;
    bool m_woken = false;
    int m_passes = 0;
};
