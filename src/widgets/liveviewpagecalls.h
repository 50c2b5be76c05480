#pragma once

// What the main window calls on the live view page when it saves and restores the last session.
class CLiveViewPageCalls
{
public:
    virtual ~CLiveViewPageCalls() = default;
    virtual void StartTourPlan(int planId) = 0;
    // Windows the page's grid shows in its split (a window enlarged alone still counts its split).
    virtual int ShownWindowCount() const = 0;
    // The operator's layout as the grid takes it back (10 x split position + page) and its window
    // count: while a tour lays the grid out, the layout the tour found.
    virtual int OperatorLayout(int* windows) const = 0;
    // The page's tab was closed (or replaced): a tour playing on its windows stops.
    virtual void PageClosed() = 0;
};
