#pragma once

#include "core/innermsg.h"
#include "handles/requesthandles.h"

#include <QHash>
#include <QMutex>
#include <QObject>

class CDeviceHandle;
class CHandleWindow;
class COrganizationData;
struct LOGININFO;
struct VG_CHANNELNAME_CFG;
struct VG_CONFIG_NET_COMMON;
struct VG_NET_CONFIGURE;

// Sends the pages' configuration work to the configuration module (requests 262 to 275) and
// turns the replies the main window hands it into signals. Buffers of 262 and 263 travel as
// registry ids of the caller's QByteArray buffers, never as addresses.
class CConfigureHandle : public QObject, public CRequestHandles::Configure
{
    Q_OBJECT

public:
    static CConfigureHandle* GetInstance();
    static void DestroyInstance();

    explicit CConfigureHandle(CHandleWindow* window, COrganizationData* store = nullptr);
    ~CConfigureHandle() override;
    void SetWindow(CHandleWindow* window) { m_window = window; }

    // Both return the sequence number the bridge gave the request.
    int GetDeviceConfig(long device, int channel, int command, int inBufferId, int outBufferId, int extra);
    int SetDeviceConfig(long device, int channel, int command, int bufferId, int extra);
    void GetChannelName(long device);
    void SetChannelName(long device, const VG_CHANNELNAME_CFG& names);
    void GetDigitalChannelTour(long device, int a, int b);
    void SetDigitalChannelTour(long device, int a, int b);
    void LinkVideoWall(long sourceDevice, int sourceChannel, long decoderDevice, int decoderWindow);
    void GetDecoderScreenDiv(long device);
    void SetDecoderScreenDiv(long device, int a, int b);
    void SetAlarmOutput(long device, int output, int value, bool on);
    void ChangeDevInfo(const VG_NET_CONFIGURE& net, const LOGININFO& login);
    void ChangeOverNetDevInfo(const VG_CONFIG_NET_COMMON& net, const LOGININFO& login);
    void LoginDevice(long device);
    void OnDeviceLogined(long device);

    // The store's decoder mode of a logged-in device: 4 or 1 once a reply told it; 0 before.
    int DecoderMode(long device) const;

    void OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply) override;

signals:
    void sig_deviceLogined(long lDevID);
    void updateCfgInfo();
    void updateDigiChTourCfg(bool);
    void digiChTourSeted(bool);
    void linkWallResponse(bool);
    void refreshDecodeScreenDiv(ulong);
    void sig_RefreshChannelName(long lDevID);
    void sig_GetChannelNameResult(long lDevid, int nResult);
    void sig_SetChannelResult(long lDevID, int nResult);

private:
    int Post(Inner_Msg_t& msg);

    CHandleWindow* m_window;
    COrganizationData* m_store; // null: the process-wide store, looked up when used
    COrganizationData* Store() const;
};
