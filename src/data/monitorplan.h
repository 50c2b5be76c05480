#pragma once

#include "data/xmltask.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One tour plan: an ordered list of tasks. Plan ids are kept as 32-bit values so that they never repeat.
class CMonitorPlan
{
public:
    enum {
        NameBytes = 64
    };

    CMonitorPlan(int id, const QString& name);

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    QString GetName() const { return m_name; }
    void SetName(const QString& name);

    int AddTask(XMLTask* task);
    int RemoveTask(int id);
    // Exchanges the tasks at list positions a and b; each position keeps its task id, so the ids stay
    // unique. -1 when a position is outside the list.
    int SwapTasks(int a, int b);
    void ClearTasks();
    XMLTask* GetFirstTask();
    XMLTask* GetNextTask();
    int GetTaskCount() const { return static_cast<int>(m_tasks.size()); }
    XMLTask* GetTaskAt(int position) const;

private:
    int32_t m_id;
    QString m_name;
    std::vector<std::unique_ptr<XMLTask>> m_tasks;
    int m_cursor = -1;
    int32_t m_taskIdCounter = 0;
};
