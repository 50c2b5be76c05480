#pragma once

#include "data/xmlwindow.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// One task of a tour plan: a grid split, a run time and up to 64 windows. A window slot that holds
// an empty window costs no memory until the window is asked for: a scheme of 100,000 plans made
// 6.4 million empty windows at load.
class XMLTask
{
public:
    enum {
        MaxWindows = 64,
        NameBytes = 64
    };

    XMLTask(int id, const QString& name, int windows, int time);
    virtual ~XMLTask();

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    QString GetName() const { return m_name; }
    void SetName(const QString& name);
    int GetTime() const { return m_time; }
    void SetTime(int time) { m_time = time; }
    int GetWindowCount() const { return m_windows; }

    // Null for a slot outside the grid's 64 or one whose window was dropped (by a smaller count).
    XMLWindow* GetWindow(int slot) const;
    int SetWindowCount(int n);
    int EnsureWindows(int n);
    int PutWindow(XMLWindow* window);
    void ClearWindows();
    void SwapWindows(int a, int b);
    int CopyFrom(const XMLTask* other);
    XMLTask* Clone() const;

private:
    QString m_name;
    int32_t m_time;
    int32_t m_windows;
    int32_t m_id;
    bool Holds(int slot) const { return m_slots[slot] || !(m_dropped >> slot & 1u); }
    void Drop(int slot);
    void Keep(int slot) { m_dropped &= ~(uint64_t(1) << slot); }

    // A slot holds a window when it has one made or, not made yet, was never dropped: an empty one
    // is made the first time it is asked for.
    mutable std::array<std::unique_ptr<XMLWindow>, MaxWindows> m_slots;
    uint64_t m_dropped = 0;
};
