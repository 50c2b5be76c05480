#pragma once

#include "data/xmlwindow.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// One task of a tour plan: a grid split, a run time and up to 64 windows.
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
    std::array<std::unique_ptr<XMLWindow>, MaxWindows> m_slots;
};
