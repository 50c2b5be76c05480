#include "pages/deviceconfig/subremotecfg.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"
#include "data/runtimetypes.h"
#include "logic/deviceref.h"
#include "logic/objectregistry.h"
#include "logic/remotecfghost.h"
#include "media/videowidget.h"
#include "setwise/setwise.h"
#include "core/playwndinfo.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

namespace {

// Play type of the configuration preview window.
constexpr int kPlayTypeConfig = 4;

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

int GetCallback(int command, int channel, int value3, void* buffer, void* user, int value6)
{
    auto* pane = static_cast<CSubRemoteCfg*>(user);
    return pane ? pane->GetParam(command, channel, value3, buffer, value6) : 0;
}

int SetCallback(int command, int channel, void* value3, void* user, void* data)
{
    auto* pane = static_cast<CSubRemoteCfg*>(user);
    return pane ? pane->SetParam(command, channel, value3, data) : 0;
}

// Where the configuration module sends upgrade progress: on a device SDK thread, so it is handed
// to the pane on the GUI thread, and dropped once the pane is gone.
class CUpgradeRoute : public CRemoteCfgHost
{
public:
    explicit CUpgradeRoute(CSubRemoteCfg* pane) : m_pane(pane) {}
    void OnGetParamAck(int, int, int, int) override {}
    void OnSetParamAck(int, int, int, int) override {}
    void OnUpgradeProgress(int loginHandle, int state, int position1, int position2) override
    {
        QPointer<CSubRemoteCfg> pane = m_pane;
        QMetaObject::invokeMethod(
            pane.data(),
            [pane, loginHandle, state, position1, position2] {
                if (pane)
                    pane->OnUpgradeProgress(loginHandle, state, position1, position2);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<CSubRemoteCfg> m_pane;
};

} // namespace

CSubRemoteCfg::CSubRemoteCfg(QWidget* parent, CDeviceConfigEnv env) : QWidget(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CSubRemoteCfg"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("CSubRemoteCfg"));
    setMinimumSize(300, 300);
    // Until a device is shown the pane says what to do; the library's window, made after it,
    // lies above it.
    auto* layout = new QVBoxLayout(this);
    labChooseDevice = new QLabel(
        Tr(LANG_KEY("Config.Choose a device in the tree on the left to see and change its settings.")), this);
    labChooseDevice->setObjectName(QStringLiteral("labChooseDevice"));
    labChooseDevice->setAlignment(Qt::AlignCenter);
    labChooseDevice->setWordWrap(true);
    layout->addWidget(labChooseDevice);
    Setwise_Language(m_env.LanguageFile());
    Setwise_Init(this);
    Setwise_SetCallbackFunc(&GetCallback, &SetCallback, quintptr(this));
    m_env.ListenUpgrade(this, [this](int result) { slot_UpgradeResult(result); });
    m_route = std::make_shared<CUpgradeRoute>(this);
    m_routeId = CObjectRegistry::GetInstance()->Add(m_route);
}

CSubRemoteCfg::~CSubRemoteCfg()
{
    CObjectRegistry::GetInstance()->Remove(m_routeId);
    Setwise_UnInit();
}

QByteArray CSubRemoteCfg::Description(const DEVICE_INFO& d)
{
    QByteArray out(48, '\0');
    auto put = [&out](int at, int32_t v) { std::memcpy(out.data() + at, &v, sizeof v); };
    put(0, d.TotalChannel);
    put(4, d.AlarmChannel);
    put(8, d.AlarmOutChannel);
    put(12, d.LoginValue3);
    put(16, d.DigitChannel);
    put(28, d.DevType);
    out[32] = char(d.LoginValue8);
    put(36, d.LoginValue9);
    put(40, d.RemoteChannel);
    put(44, d.LoginValue11);
    return out;
}

void CSubRemoteCfg::SelectDevice(int deviceId)
{
    m_deviceId = deviceId;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
        if (dev)
            Setwise_IP(dev->bIp, QString::fromUtf8(dev->Adress, int(qstrnlen(dev->Adress, sizeof dev->Adress))));
    }
    Setwise_Refresh();
}

void CSubRemoteCfg::EndStreams()
{
    if (CPlayWndInfo* w = m_env.PreviewRecord(); w && w->nPlayStatus == 1)
        Preview(w->nChannel, nullptr, 0);
}

void CSubRemoteCfg::ForgetDevice()
{
    if (CPlayWndInfo* w = m_env.PreviewRecord(); w && w->nPlayStatus == 1 && w->nDevId == m_deviceId)
        Preview(w->nChannel, nullptr, 0);
    m_deviceId = 0;
    // The library forgets the address it showed and reads no device's description.
    Setwise_IP(0, QString());
    Setwise_Refresh();
    labChooseDevice->setText(
        CDeviceWindowNote::Text(CDeviceWindowNote::kDeleted) + QLatin1Char('\n')
        + Tr(LANG_KEY("Config.Choose a device in the tree on the left to see and change its settings.")));
    MoveConfigWindow(false);
}

int CSubRemoteCfg::MoveConfigWindow(bool show)
{
    setVisible(true);
    // A device shown again: the pane no longer speaks of one that was deleted.
    if (show && m_deviceId != 0)
        labChooseDevice->setText(
            Tr(LANG_KEY("Config.Choose a device in the tree on the left to see and change its settings.")));
    labChooseDevice->setVisible(!show || m_deviceId == 0);
    QRect r = geometry();
    return Setwise_MoveWindow(&r, show);
}

int CSubRemoteCfg::Wait(int sequence)
{
    if (sequence <= 0)
        return -1;
    if (m_replies.contains(sequence))
        return m_replies.take(sequence);
    m_pending = sequence;
    int result = -1;
    QEventLoop loop;
    auto done = connect(this, &CSubRemoteCfg::sig_exit, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_env.waitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(done);
    m_pending = 0;
    // A time-out gives -1; a reply left its result.
    if (m_replies.contains(sequence))
        result = m_replies.take(sequence);
    return result;
}

void CSubRemoteCfg::OnReply(int sequence, int result)
{
    // Replies of requests nobody waits for any more (timed out, or sent by another page) are
    // kept only while a wait could still take them.
    if (sequence == m_pending || m_busy) {
        m_replies.insert(sequence, result);
        if (m_replies.size() > 64)
            m_replies.clear();
    }
    if (sequence == m_pending)
        emit sig_exit();
}

void CSubRemoteCfg::OnGetParamAck(int sequence, int, int, int result)
{
    OnReply(sequence, result);
}

void CSubRemoteCfg::OnSetParamAck(int sequence, int, int, int result)
{
    OnReply(sequence, result);
}

int CSubRemoteCfg::GetParam(int command, int channel, int, void* buffer, int value6)
{
    if (!buffer)
        return -1;
    if (command == SETWISE_DESCRIPTION) {
        CDeviceRef dev(m_env.Store()->GetDevice(m_deviceId));
        if (!dev)
            return -1;
        const QByteArray d = Description(*dev.get());
        std::memcpy(buffer, d.constData(), size_t(d.size()));
        return 0;
    }
    if (command == SETWISE_LOGIN_USER) {
        // The account this client logs in with, so the library can warn before it is deleted.
        CDeviceRef dev(m_env.Store()->GetDevice(m_deviceId));
        if (!dev)
            return -1;
        const size_t size = qstrnlen(dev->UserName, sizeof dev->UserName - 1);
        std::memcpy(buffer, dev->UserName, size);
        static_cast<char*>(buffer)[size] = '\0';
        return 0;
    }
    if (command == SETWISE_CHANNEL_NAME) {
        // The channel's name as the device reported it at login; none known: the library numbers it.
        VG_CHANNELNAME_CFG names{};
        if (channel < 0 || channel >= int(std::size(names.Entries))
            || m_env.Store()->GetChannelNames(m_deviceId, &names) != 0)
            return -1;
        const char* name = names.Entries[channel].Name;
        const size_t size = qstrnlen(name, sizeof names.Entries[channel].Name - 1);
        if (size == 0)
            return -1;
        std::memcpy(buffer, name, size);
        static_cast<char*>(buffer)[size] = '\0';
        return 0;
    }
    // One request at a time: a library call made while another waits gets -1.
    if (m_busy)
        return -1;
    m_busy = true;
    auto out = std::make_shared<QByteArray>(kSetwiseBufferSize, '\0');
    const int outId = CObjectRegistry::GetInstance()->Add(out);
    const int result = Wait(m_env.GetConfig(m_deviceId, channel, command, 0, outId, value6));
    CObjectRegistry::GetInstance()->Remove(outId);
    if (result == 0)
        std::memcpy(buffer, out->constData(), size_t(kSetwiseBufferSize));
    m_busy = false;
    return result;
}

int CSubRemoteCfg::SetParam(int command, int channel, void* value3, void* data)
{
    Q_UNUSED(value3);
    if (command == SETWISE_RELOGIN) {
        // The log out ends what runs on the device: asked first, as every log out is.
        if (!m_env.AskEndingWork(
                m_deviceId,
                Tr(LANG_KEY("Config.Log %1 out and in again?")).arg(m_env.Store()->GetDeviceTitle(m_deviceId))))
            return -1;
        m_env.Logout(m_deviceId);
        m_env.Login(m_deviceId);
        return 0;
    }
    if (command == SETWISE_CONFIRM) {
        // The library's questions are the program's own modal questions.
        const char* text = static_cast<const char*>(data);
        if (!text)
            return -1;
        return m_env.Ask(QString::fromUtf8(text, int(qstrnlen(text, kSetwiseBufferSize)))) ? 0 : -1;
    }
    if (command == SETWISE_PREVIEW)
        return Preview(channel, static_cast<QWidget*>(value3), quintptr(data));
    if (m_busy)
        return -1;
    if (command == SETWISE_UPGRADE) {
        QString name;
        {
            CDeviceRef dev(m_env.Store()->GetDevice(m_deviceId));
            if (!dev)
                return -1;
            name = QString::fromUtf8(dev->DevName, int(qstrnlen(dev->DevName, sizeof dev->DevName)));
        }
        const QByteArray path = data
            ? QByteArray(static_cast<const char*>(data), int(qstrnlen(static_cast<const char*>(data), 767)))
            : QByteArray();
        // Firmware runs on the device unchecked: the operator says yes first.
        const QString what = path.isEmpty() ? Tr(LANG_KEY("Config.the newest firmware of the upgrade server"))
                                            : QFileInfo(QString::fromUtf8(path)).fileName();
        if (!m_env.Ask(Tr(LANG_KEY("Config.Upgrade the firmware of %1 with %2?")).arg(name, what)))
            return -1;
        Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::UpgradeRequest{m_deviceId, m_routeId, path});
        m_env.Post(m);
    }
    m_busy = true;
    std::shared_ptr<QByteArray> copy;
    int copyId = 0;
    if (data && command != SETWISE_UPGRADE) {
        copy = std::make_shared<QByteArray>(static_cast<const char*>(data), kSetwiseBufferSize);
        copyId = CObjectRegistry::GetInstance()->Add(copy);
    }
    const int result = Wait(m_env.SetConfig(m_deviceId, channel, command, copyId, 0));
    if (copyId)
        CObjectRegistry::GetInstance()->Remove(copyId);
    m_busy = false;
    return result;
}

int CSubRemoteCfg::Preview(int channel, QWidget* area, quintptr data)
{
    CPlayWndInfo* w = m_env.PreviewRecord();
    if (!w)
        return 0;
    if (data == 0) {
        if (w->nPlayStatus != 1)
            return 0;
        InnerMsgCodec::CloseWindowRequest close;
        close.deviceId = w->nDevId;
        close.channel = w->nChannel;
        close.windowCode = w->nPageNo * 1000 + w->nWndIndex;
        close.family = kPlayTypeConfig;
        close.windowId = qint32(w->nNativeWnd);
        Inner_Msg_t m = InnerMsgCodec::Encode(close);
        m_env.Post(m);
        w->Reset();
        if (auto* video = CVideoWidget::FromWindowId(int(w->nNativeWnd))) {
            video->SetVideoMode(false);
            video->ClearPicture();
        }
        return 0;
    }
    if (w->nPlayStatus == 1 || !area)
        return 0;
    long handle = 0;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(m_deviceId));
        if (!dev)
            return 0;
        handle = dev->LoginHandle;
    }
    // The stream is drawn by a video widget of ours that fills the library's area.
    auto* video = area->findChild<CVideoWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!video) {
        video = new CVideoWidget(area);
        video->setObjectName(QStringLiteral("videoConfigPreview"));
        auto* layout = area->layout() ? area->layout() : new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(video);
        video->show();
    }
    m_env.BindPreview(video->WindowId());
    if (handle == 0)
        return 0;
    // The widget shows pictures from now on, as the map's pop-up does: nothing else switches a
    // widget that is not in a grid to video.
    video->ClearPicture();
    video->SetVideoMode(true);
    m_env.OpenPreview(m_deviceId, channel, data == 1 ? 0 : int(data));
    return 0;
}

void CSubRemoteCfg::OnUpgradeProgress(int loginHandle, int, int position1, int position2)
{
    CDeviceRef dev(m_env.Store()->GetDevice(m_deviceId));
    if (dev && dev->LoginHandle == loginHandle)
        Setwise_UpgradePos(position1, position2);
}

void CSubRemoteCfg::slot_UpgradeResult(int result)
{
    if (result == -1)
        m_env.Tell(Tr(LANG_KEY("Config.Device does not support!")));
    else if (result == -2)
        m_env.Tell(Tr(LANG_KEY("Config.It is the latest version!")));
}
