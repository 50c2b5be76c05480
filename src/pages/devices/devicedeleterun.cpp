#include "pages/devices/devicedeleterun.h"

#include "data/organizationdata.h"
#include "logic/deviceref.h"

#include <algorithm>

CDeviceDeleteRun::CDeviceDeleteRun(CDevicesEnv env, QVector<int> deviceIds, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_ids(std::move(deviceIds))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CDeviceDeleteRun::Step);
}

void CDeviceDeleteRun::Start()
{
    m_running = true;
    m_timer.start();
}

void CDeviceDeleteRun::Step()
{
    // Stopped while a slice works: an event loop that its work runs (a message box) starts no
    // further slice meanwhile, and the last one never runs twice.
    m_timer.stop();
    if (m_done > 0 && m_env.DeleteHeld()) {
        m_timer.start(kHeldPollMs);
        return;
    }
    const int end = std::min(Total(), m_done + kSlice);
    QVector<DEVICE_INFO> slice;
    slice.reserve(end - m_done);
    COrganizationData* store = m_env.Store();
    for (int i = m_done; i < end; ++i) {
        // One deleted meanwhile (its row's own button, its group) is not deleted again.
        CDeviceRef d(store->GetDevice(m_ids[i]));
        if (!d)
            continue;
        slice.append(*d.get());
    }
    m_done = end;
    const bool last = m_done == Total();
    if (!slice.isEmpty() || last) {
        const int result = m_env.DeleteDevices(slice, last);
        if (m_result == 0)
            m_result = result;
    }
    emit sig_Progress(m_done, Total());
    if (!last) {
        m_timer.start(0);
        return;
    }
    m_running = false;
    emit sig_Finished(m_result);
}
