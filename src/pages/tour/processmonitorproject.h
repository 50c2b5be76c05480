#pragma once

#include "data/xmltask.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CMonitorPlan;
class IMonitorProjectHandler;
class XMLChannel;

// Plays a tour plan on the first live page: the plan's tasks one after the other, each for its
// task time, and inside a task every window through its channel ring, each channel for its dwell
// time. Windows the operator took over are left alone.
//
// The runner plays its own copy of the plan's task list, taken at SetPlan and again when the
// plan page reports an edit (PlanEdited), so edits never pull a task away under it; a task
// deleted while it shows gives way at once, and a plan left without tasks ends the tour (a plan
// without tasks does not start: nothing would show, yet the tour would look running). Ticks come
// from a one-second timer on the GUI thread, where the window records and the device handle
// live; Tick() is public so that a test drives it with its own clock.
class CProcessMonitorProject : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWindows = 75;
    using Clock = std::function<qint64()>; // seconds since 1970

    explicit CProcessMonitorProject(IMonitorProjectHandler* handler, QObject* parent = nullptr);
    ~CProcessMonitorProject() override;

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // Called while stopped; the next tick starts the plan from its first task.
    void SetPlan(CMonitorPlan* plan, bool setSplit);
    const CMonitorPlan* Plan() const { return m_plan; }
    // There is a task to play in the plan set.
    bool HasTasks() const { return !m_tasks.empty(); }
    // The plan's tasks changed: a running tour takes the new list from the next task on; the
    // task on screen, deleted, makes way for the one that took its place at once. Left without
    // tasks, the tour stops and says so (sig_planEmptied).
    void PlanEdited(const CMonitorPlan* plan);
    // False, and nothing runs, without a task to play.
    bool Start();
    // Closes what the tour still shows and forgets the current task; the plan stays.
    void Stop();
    bool IsRunning() const { return m_running; }

    // One step: the task step, then the window step.
    void Tick();

    const XMLTask* CurrentTask() const { return m_current.get(); }
    int CurrentTaskIndex() const { return m_taskIndex; }
    const XMLChannel* CurrentChannel(int window) const;

signals:
    // The running plan lost its last task: the tour has stopped.
    void sig_planEmptied();

private:
    void TaskStep(qint64 now);
    void WindowStep(qint64 now);
    void ReleaseStep();
    void ClearWindows();
    void MakeCurrent(int index);
    // The current task's tour video closed, task `index` starts now.
    void SwitchTo(int index, qint64 now);
    void CopyPlan();
    qint64 Now() const;
    // Elapsed seconds; a clock set back makes everything due at once.
    static bool Due(qint64 now, qint64 since, qint64 span);

    IMonitorProjectHandler* m_handler;
    CMonitorPlan* m_plan = nullptr;
    std::vector<std::unique_ptr<XMLTask>> m_tasks; // the runner's copy of the plan's tasks
    int m_taskIndex = -1;
    std::unique_ptr<XMLTask> m_current;
    qint64 m_taskStart = 0;
    std::array<qint64, kWindows> m_lastSwitch{};
    std::array<XMLChannel*, kWindows> m_channel{};
    bool m_reloadTask = true;
    bool m_reloadWindows = true;
    bool m_running = false;
    QTimer m_timer;
    Clock m_clock;
};
