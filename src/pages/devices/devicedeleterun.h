#pragma once

#include "pages/devices/devicesenv.h"

#include <QObject>
#include <QTimer>
#include <QVector>

// Deletes a list of devices a slice at a time, one slice per turn of the event loop, so that the
// window answers while thousands go. Each slice of the devices still in the store is deleted
// through the main window as one change (logout, windows, login list, one announcement, the
// store); data.xml is written with the last slice only, and the operation-log records of every
// slice with it. While the environment holds deletes, the run waits after its first slice.
class CDeviceDeleteRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlice = 500;
    // How often a held run looks whether it may go on.
    static constexpr int kHeldPollMs = 100;

    CDeviceDeleteRun(CDevicesEnv env, QVector<int> deviceIds, QObject* parent = nullptr);

    // The first slice goes on the next turn of the event loop.
    void Start();
    int Total() const { return int(m_ids.size()); }
    int Done() const { return m_done; }
    bool Running() const { return m_running; }

signals:
    void sig_Progress(int done, int total);
    // After the last slice: 0, or the first error (a failed write of data.xml).
    void sig_Finished(int result);

private:
    void Step();

    CDevicesEnv m_env;
    QVector<int> m_ids;
    int m_done = 0;
    int m_result = 0;
    bool m_running = false;
    QTimer m_timer;
};
