/*
 * Turns configuration calls into inner messages for the handle window, and their acknowledgements
 * into signals and store updates. Request methods encode their arguments and hand them to Post;
 * OnLogicMsgAck later receives the request together with its reply and picks the reaction by the
 * request's code. A channel-name table is held in the object registry between those two steps,
 * with only its id in the message.
 */
#include "handles/configurehandle.h"

#include "core/innermsgcodecs.h"
#include "data/deviceinfo.h"
#include "data/organizationdata.h"
#include "data/runtimetypes.h"
#include "logic/configurerecords.h"
#include "logic/deviceref.h"
#include "logic/objectregistry.h"
#include "handles/devicehandle.h"
#include "handles/handlewindow.h"

#include <cstring>

namespace {

// Set by the first handle constructed, not on demand, so GetInstance returns null before that and
// after destruction.
CConfigureHandle* g_instance = nullptr;

// The login record field by field; the network record passes as the SDK wrote it.
template <typename Net>
InnerMsgCodec::NetworkChange NetworkChangeOf(qint32 code, const Net& net, const LOGININFO& login)
{
    InnerMsgCodec::NetworkChange c;
    c.code = code;
    // The explicit size keeps zero bytes inside the record; building from a plain C string would
    // cut it at the first one.
    c.network = QByteArray(reinterpret_cast<const char*>(net.Bytes), int(sizeof net.Bytes));
    c.token = login.Reserved0;
    c.row = login.Reserved1;
    c.sdkNo = login.SdkNo;
    // The length stops at the terminator or at the end of the array, so an address that fills its
    // field without a terminator is not read past it. The user name and password follow the same
    // rule.
    c.address = QByteArray(login.Address, int(qstrnlen(login.Address, sizeof login.Address)));
    c.port = login.Port;
    c.userName = QByteArray(login.UserName, int(qstrnlen(login.UserName, sizeof login.UserName)));
    c.password = QByteArray(login.PassWord, int(qstrnlen(login.PassWord, sizeof login.PassWord)));
    return c;
}

} // namespace

CConfigureHandle* CConfigureHandle::GetInstance()
{
    return g_instance;
}

void CConfigureHandle::DestroyInstance()
{
    // The registration is withdrawn before the delete, so CRequestHandles never keeps a pointer to
    // a destroyed handle. A different handle registered there is left alone.
    if (CRequestHandles::GetConfigure() == g_instance)
        CRequestHandles::SetConfigure(nullptr);
    delete g_instance;
    g_instance = nullptr;
}

CConfigureHandle::CConfigureHandle(CHandleWindow* window, COrganizationData* store) : m_window(window), m_store(store)
{
    // A further handle built while one exists works on its own but does not replace the instance,
    // and its destructor leaves the pointer untouched.
    if (!g_instance)
        g_instance = this;
}

CConfigureHandle::~CConfigureHandle()
{
    if (g_instance == this)
        g_instance = nullptr;
}

int CConfigureHandle::Post(Inner_Msg_t& msg)
{
    // A negative result means nothing was posted, so no acknowledgement will follow;
    // SetChannelName relies on this to release its table.
    return m_window ? m_window->PostInnerMessage(&msg) : -1;
}

int CConfigureHandle::GetDeviceConfig(long device, int channel, int command, int inBufferId, int outBufferId, int extra)
{
    // The message takes the out buffer before the in buffer, the reverse of the parameters here.
    // Both are plain ints, so a swap would compile unnoticed.
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::ConfigRequest{InnerMsgCode::kReadConfig, qint32(device), extra,
                                                                       channel, outBufferId, inBufferId, command});
    return Post(m);
}

int CConfigureHandle::SetDeviceConfig(long device, int channel, int command, int bufferId, int extra)
{
    // The single buffer goes in the place where a read puts its out buffer; the other place is 0.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::ConfigRequest{InnerMsgCode::kWriteConfig, qint32(device), extra, channel, bufferId, 0, command});
    return Post(m);
}

void CConfigureHandle::GetChannelName(long device)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::TableRequest{InnerMsgCode::kReadChannelNames, qint32(device)});
    Post(m);
}

void CConfigureHandle::SetChannelName(long device, const VG_CHANNELNAME_CFG& names)
{
    // The table travels as a registry buffer; the configuration module stores it once the device
    // has taken it, so a refused write leaves the store as it was.
    auto table = std::make_shared<QByteArray>(reinterpret_cast<const char*>(&names), int(sizeof names));
    // The registry holds a copy of the names, so the caller's structure may go as soon as this
    // returns. After a successful post the entry is removed in OnLogicMsgAck; after a failed one
    // it is removed below, since no reply would do it.
    const int tableId = CObjectRegistry::GetInstance()->Add(table);
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::TableRequest{InnerMsgCode::kWriteChannelNames, qint32(device), 0, tableId});
    if (Post(m) < 0)
        CObjectRegistry::GetInstance()->Remove(tableId);
}

void CConfigureHandle::GetDigitalChannelTour(long device, int a, int b)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::TableRequest{InnerMsgCode::kReadDecoderOutputs, qint32(device), a, b});
    Post(m);
}

void CConfigureHandle::SetDigitalChannelTour(long device, int a, int b)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::TableRequest{InnerMsgCode::kWriteDecoderOutput, qint32(device), a, b});
    Post(m);
}

void CConfigureHandle::LinkVideoWall(long sourceDevice, int sourceChannel, long decoderDevice, int decoderWindow)
{
    // The decoder pair goes first in the message and the source pair second, opposite to the
    // parameter order.
    Inner_Msg_t m = InnerMsgCodec::Encode(
        InnerMsgCodec::VideoWallLink{qint32(decoderDevice), decoderWindow, qint32(sourceDevice), sourceChannel});
    Post(m);
}

void CConfigureHandle::GetDecoderScreenDiv(long device)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::TableRequest{InnerMsgCode::kReadDisplayBlock, qint32(device)});
    Post(m);
}

void CConfigureHandle::SetDecoderScreenDiv(long device, int a, int b)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::DisplayModeRequest{qint32(device), a, b});
    Post(m);
}

void CConfigureHandle::SetAlarmOutput(long device, int output, int value, bool on)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::AlarmOutputRequest{qint32(device), on ? 1 : 0, output, value});
    Post(m);
}

void CConfigureHandle::ChangeDevInfo(const VG_NET_CONFIGURE& net, const LOGININFO& login)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(NetworkChangeOf(InnerMsgCode::kNetworkChangeWithLogin, net, login));
    Post(m);
}

void CConfigureHandle::ChangeOverNetDevInfo(const VG_CONFIG_NET_COMMON& net, const LOGININFO& login)
{
    Inner_Msg_t m = InnerMsgCodec::Encode(NetworkChangeOf(InnerMsgCode::kNetworkChangeOverNet, net, login));
    Post(m);
}

void CConfigureHandle::LoginDevice(long device)
{
    if (CDeviceHandle* h = CDeviceHandle::GetInstance())
        h->LoginDevice(device);
}

void CConfigureHandle::OnDeviceLogined(long device)
{
    // Asks for the display block at each login; its answer updates the store in OnLogicMsgAck and
    // emits refreshDecodeScreenDiv. Listeners of sig_deviceLogined should wait for that signal
    // before relying on the refreshed screen state.
    GetDecoderScreenDiv(device);
    emit sig_deviceLogined(device);
}

int CConfigureHandle::DecoderMode(long device) const
{
    return Store()->GetVideoWallState(int(device));
}

void CConfigureHandle::OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    // The request's code decides, not the reply's; codes without a case are ignored.
    switch (request.code) {
    case InnerMsgCode::kReadChannelNames:
        // A failed read is reported as -1 whatever the reply's code, while a write passes the code
        // on unchanged.
        if (reply.result == 0)
            emit sig_RefreshChannelName(request.deviceId);
        else
            emit sig_GetChannelNameResult(request.deviceId, -1);
        break;
    case InnerMsgCode::kWriteChannelNames: {
        InnerMsgCodec::TableRequest names;
        if (!InnerMsgCodec::Decode(request, &names)) {
            InnerMsgCodec::Dropped(request);
            break;
        }
        // The table is released whether the device took it or refused it; its journey ends with
        // this reply.
        CObjectRegistry::GetInstance()->Remove(names.table);
        if (reply.result == 0)
            emit sig_RefreshChannelName(request.deviceId);
        emit sig_SetChannelResult(request.deviceId, reply.result);
        break;
    }
    // The flag is true on failure: result 0 emits false. The write case below does the same.
    case InnerMsgCode::kReadDecoderOutputs: emit updateDigiChTourCfg(reply.result != 0); break;
    case InnerMsgCode::kWriteDecoderOutput: emit digiChTourSeted(reply.result != 0); break;
    case InnerMsgCode::kLinkVideoWall:
    case InnerMsgCode::kReadDisplayBlock: {
        InnerMsgCodec::DisplayAnswer answer;
        if (!InnerMsgCodec::Decode(reply, &answer)) {
            InnerMsgCodec::Dropped(reply);
            break;
        }
        const long device = answer.deviceId;
        // Only zero or non-zero matters: a count of 9 stores 4, a count of 0 stores 1. The device
        // is the one named in the answer.
        Store()->SetVideoWallLink(int(device), answer.count != 0 ? 4 : 1);
        emit refreshDecodeScreenDiv(ulong(device));
        break;
    }
    case InnerMsgCode::kAlarmOutput: {
        InnerMsgCodec::AlarmOutputRequest sent;
        InnerMsgCodec::AlarmOutputRequest answer;
        // Both messages are needed: the on state is taken from the request, the device and output
        // from the answer.
        if (!InnerMsgCodec::Decode(request, &sent) || !InnerMsgCodec::Decode(reply, &answer)) {
            InnerMsgCodec::Dropped(reply);
            break;
        }
        if (reply.result != 0 || !m_window)
            break;
        // The device may have left the store while the request was under way; then there is no
        // image to change.
        CDeviceRef dev(Store()->GetDevice(answer.deviceId));
        if (!dev)
            break;
        const bool ipc = dev->DevType == 2 || dev->DevType == 3;
        // The image index runs against the switch: on gives 0, off gives 1.
        m_window->SetChannelImage(answer.deviceId, answer.output, sent.on != 0 ? 0 : 1, ipc, true);
        break;
    }
    default: break;
    }
}

COrganizationData* CConfigureHandle::Store() const
{
    return m_store ? m_store : COrganizationData::GetInstance();
}
