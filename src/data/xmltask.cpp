/*
 * Keeps a task's windows in 64 fixed slots and tells a slot without a window from one whose window
 * is just not made yet. A null pointer with a clear bit in m_dropped stands for an empty window,
 * which GetWindow makes on demand; a null pointer with the bit set means there is none. Code that
 * changes a slot therefore has to keep pointer and bit in step, and the task owns the windows it
 * stores.
 */
#include "data/xmltask.h"

#include "data/xmldocfile.h"

XMLTask::XMLTask(int id, const QString& name, int windows, int time)
    : m_name(CXmlDocFile::Cut(name, NameBytes)), m_time(time), m_windows(windows), m_id(id)
{
}

XMLTask::~XMLTask() = default;

void XMLTask::SetName(const QString& name)
{
    m_name = CXmlDocFile::Cut(name, NameBytes);
}

void XMLTask::Drop(int slot)
{
    m_slots[slot].reset();
    m_dropped |= uint64_t(1) << slot;
}

XMLWindow* XMLTask::GetWindow(int slot) const
{
    if (slot < 0 || slot >= MaxWindows || !Holds(slot))
        return nullptr;
    if (!m_slots[slot])
        m_slots[slot] = std::make_unique<XMLWindow>(slot);
    return m_slots[slot].get();
}

int XMLTask::SetWindowCount(int n)
{
    if (n > MaxWindows || n < 0)
        return -1;
    for (int i = n; i < m_windows && i < MaxWindows; ++i)
        Drop(i);
    // Going from 9 windows to 4, the loop above drops slots 4 to 8; going back to 9, this one
    // marks them as held again and they return empty.
    for (int i = std::max(m_windows, 0); i < n; ++i)
        Keep(i);
    m_windows = n;
    return 0;
}

int XMLTask::EnsureWindows(int n)
{
    if (n > MaxWindows)
        return -1;
    // Unlike SetWindowCount, this drops no slot at or above n.
    m_windows = n;
    for (int i = 0; i < n; ++i)
        Keep(i);
    return 0;
}

int XMLTask::PutWindow(XMLWindow* window)
{
    if (!window)
        return -1;
    const int slot = window->GetNumber();
    if (slot < 0 || slot >= MaxWindows) {
        delete window; // the task owns what it is given, even when it has no slot for it
        return -1;
    }
    // Resetting a unique_ptr to the pointer it already holds would delete the window and leave the
    // slot dangling.
    if (m_slots[slot].get() != window)
        m_slots[slot].reset(window);
    Keep(slot);
    return 0;
}

void XMLTask::ClearWindows()
{
    for (int i = 0; i < MaxWindows; ++i)
        Drop(i);
    m_windows = 0;
}

void XMLTask::SwapWindows(int a, int b)
{
    if (a < 0 || b < 0 || a >= MaxWindows || b >= MaxWindows)
        return;
    std::swap(m_slots[a], m_slots[b]);
    // Whether a slot's window was dropped moves with it.
    const uint64_t bitA = uint64_t(1) << a;
    const uint64_t bitB = uint64_t(1) << b;
    const bool droppedA = m_dropped & bitA;
    const bool droppedB = m_dropped & bitB;
    // With a = 0, b = 1 and only slot 0 dropped, the mask goes from 1 to 2.
    m_dropped = (m_dropped & ~(bitA | bitB)) | (droppedA ? bitB : 0) | (droppedB ? bitA : 0);
    if (m_slots[a])
        m_slots[a]->SetNumber(a);
    if (m_slots[b])
        m_slots[b]->SetNumber(b);
}

int XMLTask::CopyFrom(const XMLTask* other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    if (m_windows != 0) {
        for (int i = 0; i < MaxWindows; ++i)
            Drop(i);
        m_windows = 0;
    }
    for (int i = 0; i < other->m_windows && i < MaxWindows; ++i) {
        if (!other->Holds(i))
            continue;
        // A window not made yet is an empty one: so is its copy.
        m_slots[i].reset(other->m_slots[i] ? other->m_slots[i]->Clone() : nullptr);
        // The pass above may have dropped this slot; without clearing its bit, an unmade window
        // would read as none.
        Keep(i);
    }
    m_id = other->m_id;
    m_name = other->m_name;
    m_windows = other->m_windows;
    m_time = other->m_time;
    return 0;
}

XMLTask* XMLTask::Clone() const
{
    auto* copy = new XMLTask(0, QString(), 0, 10);
    copy->CopyFrom(this);
    return copy;
}
