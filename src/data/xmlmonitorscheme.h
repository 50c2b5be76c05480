#pragma once

#include "data/monitorplan.h"
#include "data/xmlproject.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

// The tour scheme and its document MonitorScheme.xml: tour plans and time-of-day schedules.
// Codes: 0 success; -101 no path; -102 file cannot be read or written; -103 save refused because the
// last load did not read the file fully; -201 no MonitorScheme root; -202 a required attribute missing.
class XMLMonitorScheme
{
public:
    enum {
        PathBytes = 256
    };

    XMLMonitorScheme() = default;
    virtual ~XMLMonitorScheme();
    XMLMonitorScheme(const XMLMonitorScheme&) = delete;
    XMLMonitorScheme& operator=(const XMLMonitorScheme&) = delete;

    int Load(const char* path);
    // Writes to the path of the last load. After a load that did not read the file fully the file is
    // only replaced when the caller agrees (a copy of it is kept as "<file>.bad").
    int Save(bool overwriteDamaged = false);
    bool IsDamaged() const { return m_damaged; }
    QString GetLastError() const { return m_lastError; }
    QByteArray GetPath() const { return m_path; }

    // Null, respectively -1 (the plan is then deleted), when the id counter has no id left.
    CMonitorPlan* CreatePlan(const char* name);
    int AddPlan(CMonitorPlan* plan);
    CMonitorPlan* FindPlan(int id) const;
    CMonitorPlan* FindPlanByName(const char* name) const;
    bool PlanNameExists(const char* name) const;
    int RemovePlan(int id);
    int RemovePlanByName(const char* name);
    // Removes every listed plan (and its schedule entries) in one pass over the plans, so deleting
    // thousands of plans at once takes no longer than reading them. Returns how many went.
    int RemovePlans(const std::vector<int>& ids);
    void ClearPlans();
    CMonitorPlan* GetFirstPlan();
    CMonitorPlan* GetNextPlan();
    int GetPlanCount() const { return static_cast<int>(m_plans.size()); }
    int GetIdCreator() const { return m_idCreator; }

    XMLProject* CreateProject(const char* name);
    int AddProject(XMLProject* project);
    XMLProject* FindProject(const char* name) const;
    bool ProjectExists(const char* name) const;
    int RemoveProject(const char* name);
    void ClearProjects();
    XMLProject* GetFirstProject();
    XMLProject* GetNextProject();

private:
    int Fail(int code, const QString& text);
    int ReadDocument(const tinyxml2::XMLDocument& doc);
    int BuildDocument(tinyxml2::XMLDocument& doc);

    QByteArray m_path;
    std::vector<std::unique_ptr<XMLProject>> m_projects;
    int m_projectCursor = -1;
    std::vector<std::unique_ptr<CMonitorPlan>> m_plans;
    int m_planCursor = -1;
    int32_t m_idCreator = 0;
    QString m_lastError;
    bool m_damaged = false;
};
