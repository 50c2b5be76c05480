#pragma once

// A page that may hold edits not saved yet. The main window asks it before the page's tab closes
// and before the program closes, restarts or switches user; the page asks the operator (save,
// discard or stay) only when something is unsaved, so asking twice costs nothing.
class CPageLeaveCalls
{
public:
    virtual ~CPageLeaveCalls() = default;
    // False when the operator chose to stay or the save failed: the tab or the program stays open.
    virtual bool ConfirmLeave() = 0;
};
