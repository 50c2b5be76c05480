#pragma once

#include "handles/streamowner.h"
#include "pages/deviceconfig/deviceconfigenv.h"

#include <QHash>
#include <QWidget>

#include <memory>

class CRemoteCfgHost;
class QLabel;

// The pane in which the remote configuration library draws its screens for the current device.
// It answers the library's parameter requests by sending them to the device (requests 262, 263)
// and waiting, with user input held back, for the reply or a time-out; it starts firmware
// upgrades (277) after the operator confirmed them, and hands their progress to the library on
// the GUI thread. A preview (command 150) plays a channel's main stream in a video widget the pane
// lays into the library's preview area.
//
// Buffers cross the logic layer as registry ids of copies: the library's buffers hold
// kSetwiseBufferSize bytes, which are copied in before a request and out after its reply.
// The preview's stream ends at the program's shut-down with every other window's.
class CSubRemoteCfg : public QWidget, public CStreamOwner
{
    Q_OBJECT
public:
    explicit CSubRemoteCfg(QWidget* parent = nullptr, CDeviceConfigEnv env = {});
    ~CSubRemoteCfg() override;

    void SelectDevice(int deviceId);
    int MoveConfigWindow(bool show);
    // The current device was deleted: its preview ends, the library shows no device and the pane
    // says so until another device is chosen.
    void ForgetDevice();
    int GetParam(int command, int channel, int value3, void* buffer, int value6);
    int SetParam(int command, int channel, void* value3, void* data);
    int CurrentDevice() const { return m_deviceId; }

    // The replies to 262 and 263 (sequence number, two unused values, result), on the GUI thread.
    void OnGetParamAck(int sequence, int value1, int value2, int result);
    void OnSetParamAck(int sequence, int value1, int value2, int result);
    void OnUpgradeProgress(int loginHandle, int state, int position1, int position2);

    // Says what to do while no device is shown.
    QLabel* labChooseDevice = nullptr;

    // The 48-byte description of a device record that the library asks for with command 0.
    static QByteArray Description(const struct DEVICE_INFO& device);

signals:
    void sig_exit();

public slots:
    void slot_UpgradeResult(int result);

protected:
    void EndStreams() override;

private:
    int Wait(int sequence);
    int Preview(int channel, QWidget* area, quintptr data);
    void OnReply(int sequence, int result);

    CDeviceConfigEnv m_env;
    int m_deviceId = 0;
    int m_pending = 0;         // sequence number waited for; 0 none
    bool m_busy = false;       // a request of the library is being answered
    QHash<int, int> m_replies; // results of replies that came before their wait began
    std::shared_ptr<CRemoteCfgHost> m_route;
    int m_routeId = 0;
};
