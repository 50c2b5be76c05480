/*
 * Prepares what logic modules need in order to talk to simulated devices. Start() launches the
 * simulator, loads the SDKs, writes a data file with the simulator's addresses and ports, and
 * loads the store from it. Login() and Logout() then act directly on an SDK and keep the store's
 * handle and state in step, with no login module involved. Separately, the collector copies each
 * message the router delivers, so a test can search for replies and notifications or wait for
 * them.
 */
#pragma once
// A logic-layer test bed on the device simulator: devsim started with the test's roster, a data
// store holding the test's devices at the simulator's addresses, the shipped device SDKs loaded
// from the run-time tree, and a collector for what the router delivers to the user interface.
#include "simprocess.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "logic/logicmdl.h"
#include "logic/netsdk.h"
#include "logic/sdkmanager.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <memory>
#include <optional>

// What the router hands to the user interface, with waits on it.
class CUiCollector
{
public:
    // A static function, because the router takes a plain callback and a user pointer, which
    // Attach() sets to the collector. The collector must therefore stay alive while the router can
    // still deliver. The message is copied, and the mutex allows delivery on a thread other than
    // the test's.
    static int Callback(const Inner_Msg_t* msg, void* user)
    {
        auto* self = static_cast<CUiCollector*>(user);
        QMutexLocker lock(&self->m_mutex);
        self->m_msgs.append(*msg);
        // Appended under the same lock as the message, so an index means the same entry in both
        // lists. Clear() empties both for that reason.
        self->m_times.append(self->m_clock.elapsed());
        return 0;
    }
    void Attach(CLogicMdl& router) { router.SetNotifyCallback(&CUiCollector::Callback, this); }

    std::optional<Inner_Msg_t> Reply(int seq) const
    {
        QMutexLocker lock(&m_mutex);
        for (const Inner_Msg_t& m : m_msgs)
            if (m.kind == MSG_KIND_REPLY && m.seqId == seq)
                return m;
        return std::nullopt;
    }
    // Waits for the reply of that sequence id; a reply with result -9999 when none came.
    Inner_Msg_t WaitReply(int seq, int ms = 15000) const
    {
        std::optional<Inner_Msg_t> reply;
        // Reply() takes the lock anew for each poll and releases it, so the callback can add
        // messages in between. qWaitFor also keeps the event loop running meanwhile.
        if (QTest::qWaitFor([&] { return (reply = Reply(seq)).has_value(); }, ms))
            return *reply;
        Inner_Msg_t none;
        none.result = -9999;
        return none;
    }
    // Notifications of that code, with when each arrived (ms) when times is given.
    QVector<Inner_Msg_t> Notifications(int code, QVector<qint64>* times = nullptr) const
    {
        QMutexLocker lock(&m_mutex);
        QVector<Inner_Msg_t> out;
        for (int i = 0; i < m_msgs.size(); ++i) {
            if (m_msgs[i].kind == MSG_KIND_NOTIFY && m_msgs[i].code == code) {
                out.append(m_msgs[i]);
                // Times are added to the caller's vector, which is not cleared first. They match
                // the returned messages by index only if it was empty.
                if (times)
                    times->append(m_times[i]);
            }
        }
        return out;
    }
    void Clear()
    {
        QMutexLocker lock(&m_mutex);
        m_msgs.clear();
        m_times.clear();
    }

private:
    mutable QMutex m_mutex;
    QVector<Inner_Msg_t> m_msgs;
    QVector<qint64> m_times;
    // Starts with the collector and is not restarted by Clear(), so times from before and after a
    // Clear() can be compared.
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

// One device of the store, at the simulator's address n.
struct SimDevice
{
    // The first four fields have no defaults and are given in this order, as in {1, 1, 0, 4}. The
    // sdk value is written to the store as DevFac, which later selects the SDK for the login.
    int id;
    int addressIndex;
    int sdk;
    int channels;
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("Adm1n-pass");
    int portIndex = 0; // 0: the port of addressIndex
};

class CLogicSimEnv
{
public:
    bool Start(const QString& roster, const QVector<SimDevice>& devices)
    {
        if (!m_sim.Start(roster, 1000)) {
            m_error = m_sim.ErrorText();
            return false;
        }
        qputenv("NORVSDK_SERVICE", QStringLiteral("127.0.0.1:%1").arg(m_sim.ServicePort()).toLatin1());
        CAppContext::SetProgramFolder(QString::fromLocal8Bit(qgetenv("LUMORA_DIST")) + QStringLiteral("/bin"));
        m_sdks = CSdkManager::GetInstance();
        // The manager is shared by the whole process, so a second environment finds the SDKs
        // loaded and does not load them again.
        if (m_sdks->NetSdkCount() == 0)
            m_sdks->LoadAll();
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"100\"/>\n<OrgInfo>\n"
                         "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/>\n</OrgInfo>\n<DeviceInfo>\n";
        for (const SimDevice& d : devices) {
            // Each arg() fills the lowest-numbered marker left, so the calls must keep this order.
            // The id fills both places of %1: device 3 becomes ID 3 with the name "Dev 3".
            xml += QStringLiteral(
                       "    <Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"Dev %1\" Adress=\"%2\" Port=\"%3\" "
                       "UserName=\"%4\" PassWord=\"%5\" TotalChannel=\"%6\" DigitChannel=\"0\" "
                       "AlarmChannel=\"0\" DevFac=\"%7\" DevType=\"1\" OrgID=\"0\"/>\n")
                       .arg(d.id)
                       .arg(m_sim.Address(d.addressIndex))
                       .arg(m_sim.Port(d.portIndex ? d.portIndex : d.addressIndex))
                       .arg(d.user, d.password)
                       .arg(d.channels)
                       .arg(d.sdk)
                       .toUtf8();
        }
        xml += "</DeviceInfo>\n";
        QFile f(m_dir.filePath(QStringLiteral("data.xml")));
        if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
            return false;
        // Closing writes out buffered data, so LoadAll() below reads the complete file.
        f.close();
        m_store = std::make_unique<COrganizationData>(m_dir.path(), false);
        if (m_store->LoadAll() != 0) {
            m_error = m_store->DataFileError();
            return false;
        }
        return true;
    }

    // Logs the device in as the login module would: handle, state and talk abilities in the store.
    int Login(int deviceId)
    {
        const DEVICE_INFO* dev = m_store->GetDevice(deviceId);
        if (!dev)
            return 0;
        CNetSdk* sdk = m_sdks->GetNetSdk(dev->DevFac);
        int error = 32;
        int32_t info[12] = {};
        // With no SDK for the device the handle is 0, the same as a refused login. The store is
        // then left unchanged.
        const int handle = sdk ? sdk->LoginDevice(dev->Adress, dev->Port, dev->UserName, dev->PassWord, info, &error, 0)
                               : 0;
        if (handle) {
            m_store->UpdateDevice(deviceId, [handle](DEVICE_INFO& d) { d.LoginHandle = handle; });
            m_store->SetDeviceState(deviceId, 2);
            TALK_ABILITY talk{};
            // The ability is stored only if the device answers. A failed query does not make the
            // login fail.
            if (sdk->GetDevConfig(handle, 2, -1, nullptr, &talk, 1000, 0, false))
                m_store->SetTalkAbility(deviceId, talk);
        }
        // A device obtained from GetDevice() is given back with Release() once its fields are no
        // longer needed. Logout() and HandleOf() follow the same rule.
        dev->Release();
        return handle;
    }
    void Logout(int deviceId)
    {
        const DEVICE_INFO* dev = m_store->GetDevice(deviceId);
        if (!dev)
            return;
        // A device without a login skips the SDK call, but its handle and state are still reset
        // below, so Logout() can be repeated.
        if (CNetSdk* sdk = m_sdks->GetNetSdk(dev->DevFac); sdk && dev->LoginHandle)
            sdk->Logout(dev->LoginHandle);
        dev->Release();
        m_store->UpdateDevice(deviceId, [](DEVICE_INFO& d) { d.LoginHandle = 0; });
        m_store->SetDeviceState(deviceId, 0);
    }
    int HandleOf(int deviceId)
    {
        const DEVICE_INFO* dev = m_store->GetDevice(deviceId);
        // Copied before the release. The result is 0 for an unknown device as well as for one not
        // logged in.
        const int h = dev ? dev->LoginHandle : 0;
        if (dev)
            dev->Release();
        return h;
    }

    CSimProcess& Sim() { return m_sim; }
    COrganizationData* Store() { return m_store.get(); }
    CSdkManager* Sdks() { return m_sdks; }
    QString Error() const { return m_error; }
    QString Status(const QString& device) { return m_sim.Control(QStringLiteral("status %1").arg(device)); }

private:
    // Declared in this order so that the store is destroyed before the folder holding its data
    // file, and the simulator after both.
    CSimProcess m_sim;
    QTemporaryDir m_dir;
    std::unique_ptr<COrganizationData> m_store;
    CSdkManager* m_sdks = nullptr;
    QString m_error;
};

// The caller picks the sequence id and needs the same one for CUiCollector::WaitReply().
inline Inner_Msg_t Request(int code, int seq, int deviceId)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = MSG_KIND_REQUEST;
    m.seqId = seq;
    m.deviceId = deviceId;
    return m;
}
