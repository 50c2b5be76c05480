#pragma once

#include "pages/deviceconfig/deviceconfigenv.h"
#include "widgets/deviceconfigpagecalls.h"

#include <QWidget>

class CLoginDeviceTree;
class CSubRemoteCfg;

// The remote configuration page: the logged-in devices on the left, the pane of the remote
// configuration library for the chosen device on the right.
class CDeviceConfig : public QWidget, public CDeviceConfigPageCalls
{
    Q_OBJECT
public:
    explicit CDeviceConfig(QWidget* parent = nullptr, CDeviceConfigEnv env = {});

    CLoginDeviceTree* treeWnd = nullptr;
    CSubRemoteCfg* SubRenoteCfgwnd = nullptr;

    // Whether the pane may show a device: cloud devices only when online, status 0 or 5, not P2P_V6.
    static bool Accepts(int addMethod, int cloudOnline, int status);

public slots:
    void SelectDevice(int deviceId) override;
    int MoveConfigWindow(bool show) override;
    void OnGetParamAck(int sequence, int value1, int value2, int result) override;
    void OnSetParamAck(int sequence, int value1, int value2, int result) override;
    void slot_disable();
    void slot_currentCHNNL(int deviceId, int channel, int kind);
    // The operator deleted devices (CDeviceWindowNote::Kind): a deleted device shown here is
    // forgotten, and the page says so; the next device chosen is shown as usual.
    void slot_DeviceWindowsNote(const QVector<int>& deviceIds, int kind);

private:
    CDeviceConfigEnv m_env;
    int m_selections = 0; // devices the tree reported
};
