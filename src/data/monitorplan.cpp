/*
 * Keeps an ordered, owning list of tasks with ids drawn from a counter and one walk cursor shared
 * by all callers. AddTask takes ownership, and the pointers the getters return stay the plan's.
 */
#include "data/monitorplan.h"

#include "data/listwalk.h"
#include "data/xmldocfile.h"

CMonitorPlan::CMonitorPlan(int id, const QString& name) : m_id(id), m_name(CXmlDocFile::Cut(name, NameBytes))
{
}

void CMonitorPlan::SetName(const QString& name)
{
    m_name = CXmlDocFile::Cut(name, NameBytes);
}

int CMonitorPlan::AddTask(XMLTask* task)
{
    if (!task)
        return -1;
    // Ids start at 1; that of a removed task is not given out again until ClearTasks resets the
    // counter.
    task->SetId(++m_taskIdCounter);
    m_tasks.emplace_back(task);
    return 0;
}

int CMonitorPlan::RemoveTask(int id)
{
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i]->GetId() == id) {
            m_tasks.erase(m_tasks.begin() + static_cast<long>(i));
            // With the cursor on 3, removing index 1 moves it to 2; removing index 3 ends the
            // walk.
            listwalk::Removed(m_cursor, static_cast<int>(i));
            return 0;
        }
    }
    return -1;
}

int CMonitorPlan::SwapTasks(int a, int b)
{
    const int n = static_cast<int>(m_tasks.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return -1;
    const int idA = m_tasks[a]->GetId();
    const int idB = m_tasks[b]->GetId();
    std::swap(m_tasks[a], m_tasks[b]);
    m_tasks[a]->SetId(idA);
    m_tasks[b]->SetId(idB);
    return 0;
}

void CMonitorPlan::ClearTasks()
{
    m_tasks.clear();
    m_cursor = -1;
    m_taskIdCounter = 0;
}

XMLTask* CMonitorPlan::GetFirstTask()
{
    return listwalk::First(m_tasks, m_cursor);
}

XMLTask* CMonitorPlan::GetNextTask()
{
    return listwalk::Next(m_tasks, m_cursor);
}

XMLTask* CMonitorPlan::GetTaskAt(int position) const
{
    if (position < 0 || position >= static_cast<int>(m_tasks.size()))
        return nullptr;
    return m_tasks[position].get();
}
