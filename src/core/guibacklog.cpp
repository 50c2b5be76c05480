#include "core/guibacklog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {
const QEvent::Type kPassEvent = QEvent::Type(QEvent::registerEventType());
}

CGuiBacklog::CGuiBacklog(QObject* parent, qint64 budgetNs, Clock clock)
    : QObject(parent), m_budgetNs(budgetNs), m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->nsecsElapsed(); };
    }
}

CGuiBacklog::~CGuiBacklog() = default;

void CGuiBacklog::Post(Task task)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_tasks.push_back(std::move(task));
    WakeLocked();
}

int CGuiBacklog::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_tasks.size());
}

void CGuiBacklog::WakeLocked()
{
    if (m_woken)
        return;
    m_woken = true;
    // At low priority, as Qt posts its paints: input and other events posted before the pass
    // comes up go ahead of it, also those posted after this wake-up.
    QCoreApplication::postEvent(this, new QEvent(kPassEvent), Qt::LowEventPriority);
}

bool CGuiBacklog::event(QEvent* event)
{
    if (event->type() != kPassEvent)
        return QObject::event(event);
    RunPass();
    return true;
}

void CGuiBacklog::RunPass()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_woken = false;
    }
    ++m_passes;
    const qint64 start = m_clock();
    // At least one task a pass, however slow; then as many as the budget holds.
    do {
        Task task;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    } while (m_clock() - start < m_budgetNs);
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_tasks.empty())
        WakeLocked();
}
