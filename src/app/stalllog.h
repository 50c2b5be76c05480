#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

#include <array>

class QEvent;
class QTimer;

// For walks and benchmarks only: installed when the environment variable LUMORA_STALL_LOG is a
// number of milliseconds (50 when it is not a number). The window thread ticks every 10 ms; a
// tick later than that by more than the bound is logged ("stall: N ms, ended at hh:mm:ss.zzz"),
// so a walk reads the longest time the windows did not answer from the program's log. The line
// goes on with the longest delivery of the stall that the application saw through Entered and
// Left: how long it ran, the event's type and its receiver's class, name and parent's class, so
// that a stall is found without a profiler; and, when most of the stall was spent outside any
// delivery (code run between event loops, as main() does), how long that was.
class CStallLog : public QObject
{
    Q_OBJECT
public:
    static void InstallIfAsked();

    // The application's notify calls Entered before and Left after each delivery on the window's
    // thread while Watching(); one test of a flag otherwise.
    static bool Watching() { return s_log != nullptr; }
    static void Entered(const QObject* receiver, const QEvent* event);
    static void Left();

    ~CStallLog() override;

private:
    // One delivery: what it was, named when it started (the receiver may be gone at its end).
    struct Delivery
    {
        qint64 startNs = 0;
        qint64 ns = -1; // how long it ran; -1: nothing recorded
        int type = 0;
        const char* className = nullptr;
        const char* parentClass = nullptr;
        QString objectName;
    };

    CStallLog(int boundMs, QObject* parent);
    void Tick();
    // The longest delivery since the last tick that ran beside the tick's own (at its depth in
    // the delivery nesting), or one still running that began since then (a nested event loop).
    Delivery Longest(qint64 nowNs, qint64 sinceNs) const;
    static QString Describe(const Delivery& d);

    static CStallLog* s_log;
    static constexpr int kTickMs = 10;
    static constexpr int kDepths = 16;
    int m_boundMs;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_since;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    QVector<Delivery> m_running;
    std::array<Delivery, kDepths> m_longestAt{};   // finished since the last tick, by depth
    std::array<qint64, kDepths> m_deliveredNsAt{}; // their time together, by depth
    const QThread* m_thread = nullptr;
};
