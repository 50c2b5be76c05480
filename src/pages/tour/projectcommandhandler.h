#pragma once

#include "pages/tour/monitorprojecthandler.h"
#include "pages/tour/processmonitorproject.h"

class CAppContext;
class CDeviceHandle;

// The tour runner's hands on the first live page: its window records and the device handle.
// One instance serves the program, from the first tour start until the main window goes.
class CProjectCommandHandler : public IMonitorProjectHandler
{
public:
    static CProjectCommandHandler* GetInstance();
    // The instance when one exists; never creates it.
    static CProjectCommandHandler* PeekInstance();
    static void ReleaseInstance();

    // handle and context default to the process-wide ones.
    explicit CProjectCommandHandler(CDeviceHandle* handle = nullptr, CAppContext* context = nullptr);
    ~CProjectCommandHandler() override;

    CProcessMonitorProject* Runner() { return &m_runner; }

    bool IsWindowBusy(int window) override;
    int SetWindowCount(int count) override;
    QByteArray GetWindowTitle(int window) override;
    int OpenChannel(const XMLChannel* channel, int window) override;
    int Reserved(int a, int b, int c, int d) override;
    int CloseIfDifferent(int device, int channel, int window) override;

private:
    CDeviceHandle* Handle() const;

    CDeviceHandle* m_handle;
    CAppContext* m_context;
    CProcessMonitorProject m_runner;
};
