#pragma once

// What the main window calls on the remote configuration page: the device to show, and the
// replies to the configuration reads and writes its pane waits for. The page implements it and
// the main window calls it directly, so a renamed call breaks the build.
class CDeviceConfigPageCalls
{
public:
    virtual ~CDeviceConfigPageCalls() = default;
    virtual void SelectDevice(int deviceId) = 0;
    virtual int MoveConfigWindow(bool show) = 0;
    virtual void OnGetParamAck(int sequence, int value1, int value2, int result) = 0;
    virtual void OnSetParamAck(int sequence, int value1, int value2, int result) = 0;
};
