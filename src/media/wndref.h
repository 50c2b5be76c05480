#pragma once

#include <atomic>
#include <memory>

// One window attached to one decode channel: the window's registry id (the id of its video
// surface in CObjectRegistry) and the kind its opener gave. The record is the identity of the
// attachment; the registry keys its per-window drawing state by it. Shared ownership replaces
// a hand-kept reference count, so the record lives while any thread still uses it.
class CWndRef
{
public:
    CWndRef(int windowId, int kind);
    CWndRef(const CWndRef&) = delete;
    CWndRef& operator=(const CWndRef&) = delete;

    int WindowId() const { return m_windowId; }
    int Kind() const { return m_kind; }
    // Kind 4 (the configuration preview) never hears of picture size changes.
    bool WantsResize() const { return m_kind != 4; }

private:
    const int m_windowId;
    const int m_kind;
};

using WndRefPtr = std::shared_ptr<CWndRef>;
