#pragma once
// A logic layer with the device login module on a store of its own, the device SDK stand-in of
// the run-time tree and a recorder of what reaches the user interface. Answers notification 1 of
// a disconnected device with 206 (sub-kind 16) as the main window's device handle does.
#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"
#include "data/xmldeviceinfo.h"
#include "fakemainwindowops.h"
#include "logic/logicmdl.h"
#include "logic/logindevicemdl.h"
#include "logic/netsdk.h"
#include "logic/sdkmanager.h"
#include "simdevices.h"

#include <QList>
#include <QMutex>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

class CLoginHarness
{
public:
    // Points the SDK stand-ins at the simulator's service and loads them once per process.
    static void LoadSdks(int servicePort)
    {
        qputenv("NORVSDK_SERVICE", QByteArray("127.0.0.1:") + QByteArray::number(servicePort));
        CAppContext::SetProgramFolder(QString::fromLocal8Bit(qgetenv("LUMORA_DIST")) + QStringLiteral("/bin"));
        CSdkManager::GetInstance()->LoadAll();
    }

    // Starts the simulator with the roster and loads the SDKs against its service; false (with the
    // reason in sim.ErrorText()) when either fails.
    static bool StartSimulator(CSimDevices& sim, const char* roster)
    {
        if (!sim.Start(QString::fromLatin1(roster)))
            return false;
        LoadSdks(sim.ServicePort());
        return CSdkManager::GetInstance()->GetNetSdk(0) != nullptr;
    }

    // Fills in the store, the fake main window and the notification path before the module starts.
    explicit CLoginHarness(CLoginDeviceMdl::Options options = CLoginDeviceMdl::Options())
    {
        XMLDeviceInfo::CreateDefaultFile(m_dir.path());
        m_store = std::make_unique<COrganizationData>(m_dir.path(), false);
        m_store->LoadAll();
        m_ops = std::make_unique<CFakeMainWindowOps>(m_store.get(), [this](int code, int device) {
            Post(InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{code, device}));
        });
        options.store = m_store.get();
        if (!options.ops)
            options.ops = m_ops.get();
        CLogicMdl::FactoryMap factories;
        factories.insert(MODULE_LOGIN, [options](CProcessBase* router) -> std::unique_ptr<CProcessBase> {
            return std::make_unique<CLoginDeviceMdl>(router, options);
        });
        m_logic = std::make_unique<CLogicMdl>(factories);
        m_logic->SetNotifyCallback(&CLoginHarness::OnMessage, this);
    }

    ~CLoginHarness()
    {
        m_logic.reset();
        m_store.reset();
    }

    CLoginDeviceMdl* Login() const { return static_cast<CLoginDeviceMdl*>(m_logic->Module(MODULE_LOGIN)); }
    COrganizationData* Store() const { return m_store.get(); }
    CFakeMainWindowOps* Ops() const { return m_ops.get(); }
    CLogicMdl* Logic() const { return m_logic.get(); }

    void Post(Inner_Msg_t m) { m_logic->PostFromUi(&m); }
    // One-way login control (203 ... 206, 219) of a device.
    void PostNotify(int code, int device, int session = 0, int subKind = 0)
    {
        Post(InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{code, device, session, subKind}));
    }
    // Sends request 202 and returns its sequence id; asked: the operator's own login (Log in).
    int RequestLogin(int device, bool asked = false)
    {
        InnerMsgCodec::LoginRequest login;
        login.deviceId = device;
        login.asked = asked ? 1 : 0;
        Inner_Msg_t m = InnerMsgCodec::Encode(login);
        m.seqId = ++m_seq;
        Post(m);
        return m.seqId;
    }

    int AddDevice(const QByteArray& name, const QByteArray& address, int port, const QByteArray& user,
                  const QByteArray& password, int addMethod = ADD_METHOD_IP, const QByteArray& serial = QByteArray())
    {
        DEVICE_INFO d;
        std::strncpy(d.DevName, name.constData(), sizeof d.DevName - 1);
        std::strncpy(d.Adress, address.constData(), sizeof d.Adress - 1);
        std::strncpy(d.UserName, user.constData(), sizeof d.UserName - 1);
        std::strncpy(d.PassWord, password.constData(), sizeof d.PassWord - 1);
        std::strncpy(d.MAC, serial.constData(), sizeof d.MAC - 1);
        d.Port = port;
        d.bIp = addMethod;
        d.DevFac = 0;
        d.DevType = 1;
        return m_store->AddDevice(&d);
    }

    DEVICE_INFO Device(int id) const
    {
        DEVICE_INFO copy;
        if (const DEVICE_INFO* rec = m_store->GetDevice(id)) {
            copy = *rec;
            rec->Release();
        }
        return copy;
    }

    QList<Inner_Msg_t> Messages(int code, int kind = MSG_KIND_NOTIFY, int device = -1) const
    {
        QMutexLocker lock(&m_mutex);
        QList<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : m_messages)
            if (m.code == code && m.kind == kind && (device < 0 || m.deviceId == device))
                out << m;
        return out;
    }
    // The reply to a request, or a message with code 0 while none came.
    Inner_Msg_t Reply(int seqId) const
    {
        QMutexLocker lock(&m_mutex);
        for (const Inner_Msg_t& m : m_messages)
            if (m.kind == MSG_KIND_REPLY && m.seqId == seqId)
                return m;
        return Inner_Msg_t();
    }
    void ClearMessages()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

    std::atomic<bool> answerDisconnects{true};
    // Also hands every message to this, on the logic layer's thread (set before the module runs).
    std::function<void(const Inner_Msg_t&)> forward;

private:
    static int OnMessage(const Inner_Msg_t* msg, void* user)
    {
        auto* self = static_cast<CLoginHarness*>(user);
        {
            QMutexLocker lock(&self->m_mutex);
            self->m_messages << *msg;
        }
        // The device handle's answer to a device that is no longer logged in.
        if (msg->code == NOTIFY_LOGIN_STATE && msg->kind == MSG_KIND_NOTIFY && msg->value != 0
            && self->answerDisconnects && self->m_store->GetDeviceState(msg->deviceId) != DEVICE_STATE_LOGGED_IN)
            self->PostNotify(InnerMsgCode::kLogoutDevice, msg->deviceId, msg->value, 16);
        if (self->forward)
            self->forward(*msg);
        return 0;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<COrganizationData> m_store;
    std::unique_ptr<CFakeMainWindowOps> m_ops;
    std::unique_ptr<CLogicMdl> m_logic;
    mutable QMutex m_mutex;
    QList<Inner_Msg_t> m_messages;
    int m_seq = 0;
};
