#pragma once

#include <QObject>

#include <atomic>

// The alarm event list's counts: alarms listed, handled and unhandled. The list is the only
// writer (on the GUI thread); the badge and the title row read them and hear of every change
// at once, so both always show the same number.
class CAlarmCount : public QObject
{
    Q_OBJECT
public:
    // The process-wide counts.
    static CAlarmCount& Instance();

    int Total() const { return m_total.load(); }
    int Handled() const { return m_handled.load(); }
    int Unhandled() const { return m_unhandled.load(); }

    // Rows added unhandled.
    void Added(int rows);
    // Rows handled.
    void Handle(int rows);
    // Rows taken off the list, so many of them handled.
    void Removed(int handled, int unhandled);
    // All three at once (a fresh list, a test).
    void Set(int total, int handled, int unhandled);

signals:
    void sig_Changed();

private:
    std::atomic<int> m_total{0};
    std::atomic<int> m_handled{0};
    std::atomic<int> m_unhandled{0};
};
