#pragma once

#include "data/deviceinfo.h"

// Holds a device record handed out by the store and gives its reference back when it goes out of
// scope, so every path out of a handler releases it.
class CDeviceRef
{
public:
    explicit CDeviceRef(const DEVICE_INFO* record = nullptr) : m_record(record) {}
    ~CDeviceRef() { Reset(); }
    CDeviceRef(const CDeviceRef&) = delete;
    CDeviceRef& operator=(const CDeviceRef&) = delete;

    void Reset(const DEVICE_INFO* record = nullptr)
    {
        if (m_record)
            m_record->Release();
        m_record = record;
    }
    const DEVICE_INFO* get() const { return m_record; }
    const DEVICE_INFO* operator->() const { return m_record; }
    explicit operator bool() const { return m_record != nullptr; }

private:
    const DEVICE_INFO* m_record;
};
