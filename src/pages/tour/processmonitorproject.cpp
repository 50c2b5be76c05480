/*
 * Drives the tour as two nested clocks, one for the task on screen and one for each of its
 * windows. A tick first lets the task step choose or change the current task, then lets the window
 * step lay out the page and open the channels that are due. Two reload flags carry work from one
 * step to the next: one asks for the first task, the other for a new layout. The current task is a
 * copy of its own, apart from the task list, and the remembered channels point into it, so they
 * must be cleared whenever it is replaced.
 */
#include "pages/tour/processmonitorproject.h"

#include "data/monitorplan.h"
#include "data/xmlchannel.h"
#include "pages/tour/monitorprojecthandler.h"

#include <QDateTime>

namespace {

// Has to match the form the handler's GetWindowTitle returns, since the two are compared: device
// 12, channel 3 gives "12:3".
QByteArray ChannelTitle(const XMLChannel* c)
{
    return QByteArray::number(c->id) + ':' + QByteArray::number(c->no);
}

} // namespace

CProcessMonitorProject::CProcessMonitorProject(IMonitorProjectHandler* handler, QObject* parent)
    : QObject(parent), m_handler(handler)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CProcessMonitorProject::Tick);
}

CProcessMonitorProject::~CProcessMonitorProject() = default;

qint64 CProcessMonitorProject::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

bool CProcessMonitorProject::Due(qint64 now, qint64 since, qint64 span)
{
    // With since 100 and span 10, 109 is not yet due and 110 is; 95 gives -5 and is due. A span of
    // 0 is due on every call.
    const qint64 elapsed = now - since;
    return elapsed < 0 || elapsed >= span;
}

void CProcessMonitorProject::SetPlan(CMonitorPlan* plan, bool /*setSplit: every task start lays the page out*/)
{
    m_plan = plan;
    CopyPlan();
    m_taskIndex = -1;
    m_reloadTask = true;
    m_reloadWindows = true;
}

void CProcessMonitorProject::CopyPlan()
{
    m_tasks.clear();
    if (!m_plan)
        return;
    // Tasks that come back null are left out, so an index in m_tasks can be lower than the one in
    // the plan.
    for (int i = 0; i < m_plan->GetTaskCount(); ++i)
        if (const XMLTask* t = m_plan->GetTaskAt(i))
            m_tasks.emplace_back(t->Clone());
}

void CProcessMonitorProject::PlanEdited(const CMonitorPlan* plan)
{
    if (!plan || plan != m_plan)
        return;
    CopyPlan();
    if (!m_running)
        return;
    if (m_tasks.empty()) {
        Stop();
        emit sig_planEmptied();
        return;
    }
    if (!m_current)
        return;
    // The task on screen keeps running and the next one follows it in the new list; deleted,
    // it gives way at once to the task that took its place (the first after the last).
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        // The ids are compared because the current task is a separate copy. Only the index is
        // corrected here; changed contents of this task show when it next starts.
        if (m_tasks[i]->GetId() == m_current->GetId()) {
            m_taskIndex = int(i);
            return;
        }
    }
    const qint64 now = Now();
    // With four tasks and index 1 deleted, index 1 is now the former third task. With index 3
    // deleted, three tasks remain, 3 is out of range and the tour goes on at 0.
    SwitchTo(m_taskIndex >= 0 && m_taskIndex < int(m_tasks.size()) ? m_taskIndex : 0, now);
    WindowStep(now);
}

bool CProcessMonitorProject::Start()
{
    if (m_running)
        return true;
    if (m_tasks.empty())
        return false;
    m_running = true;
    m_timer.start();
    // The first task shows at once rather than a second later.
    Tick();
    return true;
}

void CProcessMonitorProject::Stop()
{
    if (!m_running)
        return;
    m_timer.stop();
    m_running = false;
    // Must come before the reset, because it walks the windows of the current task.
    if (m_current)
        ReleaseStep();
    m_current.reset();
    ClearWindows();
    m_taskIndex = -1;
    m_reloadTask = true;
    m_reloadWindows = true;
}

const XMLChannel* CProcessMonitorProject::CurrentChannel(int window) const
{
    return window >= 0 && window < kWindows ? m_channel[window] : nullptr;
}

void CProcessMonitorProject::Tick()
{
    const qint64 now = Now();
    if (m_plan)
        TaskStep(now);
    if (m_current)
        WindowStep(now);
}

void CProcessMonitorProject::ClearWindows()
{
    m_lastSwitch.fill(0);
    m_channel.fill(nullptr);
}

// The index must be valid, as it is not checked here. Copying the task keeps the one on screen
// intact when CopyPlan rebuilds the list.
void CProcessMonitorProject::MakeCurrent(int index)
{
    m_taskIndex = index;
    const XMLTask* source = m_tasks[size_t(index)].get();
    if (m_current)
        m_current->CopyFrom(source);
    else
        m_current.reset(source->Clone());
    m_reloadWindows = true;
}

void CProcessMonitorProject::TaskStep(qint64 now)
{
    if (m_reloadTask) {
        m_taskStart = now;
        if (m_tasks.empty()) {
            m_current.reset();
            return; // tried again on every tick
        }
        MakeCurrent(0);
        m_reloadTask = false;
        return;
    }
    if (!m_current || !Due(now, m_taskStart, m_current->GetTime()))
        return;
    const int next = m_taskIndex + 1;
    if (m_tasks.empty()) {
        ReleaseStep();
        ClearWindows();
        m_current.reset();
        m_reloadTask = true;
        return;
    }
    // After the last task the tour wraps to 0, so a plan with a single task starts that task anew
    // each time its span ends.
    SwitchTo(next >= 0 && next < int(m_tasks.size()) ? next : 0, now);
}

void CProcessMonitorProject::SwitchTo(int index, qint64 now)
{
    // The old task's windows have to be closed while m_current still describes them; MakeCurrent
    // overwrites it.
    ReleaseStep();
    ClearWindows();
    MakeCurrent(index);
    m_taskStart = now;
}

void CProcessMonitorProject::WindowStep(qint64 now)
{
    if (m_reloadWindows) {
        // The layout closes the windows, so what was remembered of them no longer holds. With the
        // channels cleared to null, the dwell test below is passed over and free windows get a
        // channel in this same pass.
        m_handler->SetWindowCount(m_current->GetWindowCount());
        m_reloadWindows = false;
        ClearWindows();
    }
    const int count = qMin(m_current->GetWindowCount(), int(XMLTask::MaxWindows));
    for (int i = 0; i < count; ++i) {
        // A busy window keeps its old switch time, so if the dwell ran out meanwhile, it moves on
        // at the first tick after it is free.
        if (m_handler->IsWindowBusy(i))
            continue;
        const QByteArray title = m_handler->GetWindowTitle(i);
        const XMLChannel* shown = m_channel[size_t(i)];
        if (shown && !Due(now, m_lastSwitch[size_t(i)], shown->timeSpan))
            continue;
        XMLWindow* window = m_current->GetWindow(i);
        XMLChannel* next = window ? window->GetTourChannel(true) : nullptr;
        if (!next)
            continue;
        if (next == shown) {
            // A single channel: its dwell starts again while the window still shows it.
            if (title == ChannelTitle(shown))
                m_lastSwitch[size_t(i)] = now;
            continue;
        }
        // The result is not looked at: the channel and the time are noted either way, so the ring
        // moves on after the usual dwell even when opening failed.
        m_handler->OpenChannel(next, i);
        m_channel[size_t(i)] = next;
        m_lastSwitch[size_t(i)] = now;
    }
}

// Needs a current task. Windows the operator holds are passed over, and one without channels gets
// no close call.
void CProcessMonitorProject::ReleaseStep()
{
    const int count = qMin(m_current->GetWindowCount(), int(XMLTask::MaxWindows));
    for (int i = 0; i < count; ++i) {
        if (m_handler->IsWindowBusy(i))
            continue;
        XMLWindow* window = m_current->GetWindow(i);
        if (!window)
            continue;
        for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel())
            m_handler->CloseIfDifferent(c->id, c->no, i);
    }
}
