#pragma once

// What the main window calls on the live view page when it saves and restores the last session.
class CLiveViewPageCalls
{
public:
    virtual ~CLiveViewPageCalls() = default;
    virtual void StartTourPlan(int planId) = 0;
    // Windows the page's grid shows in its split (a window enlarged alone still counts its split).
    virtual int ShownWindowCount() const = 0;
};
