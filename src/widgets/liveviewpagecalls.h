#pragma once

#include "core/restoredwindow.h"

#include <QVector>

// What the main window calls on the live view page when it saves and restores the last session.
class CLiveViewPageCalls
{
public:
    virtual ~CLiveViewPageCalls() = default;
    // The tour of the last run: started when the page is on screen (at once when it is already),
    // so that no tour turns and no device serves its streams with nothing to see or stop it.
    virtual void StartTourPlanWhenShown(int planId) = 0;
    // The plan a restored tour waits with for the page to be shown, -1 for none.
    virtual int WaitingTourPlan() const = 0;
    // The windows of the last run, as many as the page's restored layout holds and the user may
    // see: opened when the page is on screen (at once when it is already). Until then they wait,
    // whatever happens to the page's tab, and are saved for the next run as they are.
    virtual void RestoreWindowsWhenShown(const QVector<CRestoredWindow>& windows) = 0;
    virtual QVector<CRestoredWindow> WaitingWindows() const = 0;
    // Windows the page's grid shows in its split (a window enlarged alone still counts its split).
    virtual int ShownWindowCount() const = 0;
    // The operator's layout as the grid takes it back (10 x split position + page) and its window
    // count: while a tour lays the grid out, the layout the tour found.
    virtual int OperatorLayout(int* windows) const = 0;
};
