/*
 * Declares the named list of schedule items that XMLMonitorScheme loads, edits and saves. The
 * project owns its items, so pointers from the add, find and walk methods end with the item's
 * removal or the project.
 */
#pragma once

#include "data/xmlitemtask.h"

#include <QString>

#include <memory>
#include <unordered_set>
#include <vector>

// One tour schedule ("project"): which plan runs from which minute of the day.
class XMLProject
{
public:
    enum {
        NameBytes = 64
    };

    explicit XMLProject(const QString& name);
    virtual ~XMLProject();

    QString GetName() const { return m_name; }
    void SetName(const QString& name);

    XMLItemTask* AddItemTask(int id, int beginTime, int endTime);
    bool HasItemTask(int id, int beginTime) const;
    XMLItemTask* FindItemTask(int id, int beginTime) const;
    int RemoveItemTask(int id, int beginTime);
    int RemoveItemTasksOfPlan(int id);
    int RemoveItemTasksOfPlans(const std::unordered_set<int>& ids);
    void ClearItemTasks();
    XMLItemTask* GetFirstItemTask();
    XMLItemTask* GetNextItemTask();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int CopyFrom(const XMLProject* other);
    XMLProject* Clone() const;

private:
    QString m_name;
    std::vector<std::unique_ptr<XMLItemTask>> m_items;
    // Place of the walk by GetFirstItemTask and GetNextItemTask; there is one per project, so
    // walks cannot be nested.
    int m_cursor = -1;
};
