#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// For walks and benchmarks only: installed when the environment variable LUMORA_STALL_LOG is a
// number of milliseconds (50 when it is not a number). The window thread ticks every 10 ms; a
// tick later than that by more than the bound is logged ("stall: N ms, ended at hh:mm:ss.zzz"),
// so a walk reads the longest time the windows did not answer from the program's log.
class CStallLog : public QObject
{
    Q_OBJECT
public:
    static void InstallIfAsked();

private:
    CStallLog(int boundMs, QObject* parent);
    void Tick();

    static constexpr int kTickMs = 10;
    int m_boundMs;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_since;
};
