#pragma once

// What the main window calls on the live view page when it restores the last session.
class CLiveViewPageCalls
{
public:
    virtual ~CLiveViewPageCalls() = default;
    virtual void StartTourPlan(int planId) = 0;
};
