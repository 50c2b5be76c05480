#pragma once

#include <QString>

#include <functional>

class CAppContext;
class CMonitorPlan;
class COrganizationData;
class XMLMonitorScheme;

// What the tour pages reach outside themselves: the store with its tour document, the running
// tour, the live page's plan combo and the modal questions. Empty members mean the process-wide
// objects; tests fill them.
class CTourEnv
{
public:
    COrganizationData* store = nullptr;
    std::function<bool(const QString& text)> ask;             // modal question, true on OK
    std::function<void(const QString& text)> inform;          // modal message
    std::function<void(const QString& text)> hint;            // corner notice
    std::function<void()> updateCmbTourPlan;                  // default: the main window's UpdateCmbTourPlan
    std::function<void(const CMonitorPlan* plan)> planEdited; // default: tells the program's tour runner

    COrganizationData* Store() const;
    XMLMonitorScheme& Scheme() const;
    // Translates the key and asks; true on OK.
    bool Ask(const QString& key) const;
    void Inform(const QString& key) const;
    void Hint(const QString& key) const;
    void UpdateCmbTourPlan() const;
    void PlanEdited(const CMonitorPlan* plan) const;
    // The id of the plan the tour plays, -1 when no tour runs.
    static int RunningPlanId();
};
