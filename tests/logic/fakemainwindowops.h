#pragma once
// The main window's device and group operations as the tests need them: the store is changed as
// the main window would, the follow-up messages are posted through a given function, and every
// call is recorded.
#include "core/innermsg.h"
#include "data/organizationdata.h"
#include "logic/mainwindowops.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

class CFakeMainWindowOps : public CMainWindowOps
{
public:
    struct Call
    {
        QByteArray op;
        int id = 0;
        QByteArray name;    // device or group name
        QByteArray address; // device address
        DEVICE_INFO device;
        QString record; // the operation-log text handed with an add, or of RecordOperation
    };

    // post(code, deviceId): a one-way login control (InnerMsgCode) for the login module, as the
    // device handle sends it.
    CFakeMainWindowOps(COrganizationData* store, std::function<void(int, int)> post)
        : m_store(store), m_post(std::move(post))
    {
    }

    int AddDevice(DEVICE_INFO device, const QString& record) override
    {
        const int id = m_store->AddDevice(&device);
        Record("AddDevice", id, device, record);
        if (id <= 0)
            return -1;
        m_post(InnerMsgCode::kAddRetryLogin, id);
        return 0;
    }
    int DeleteDevice(DEVICE_INFO device) override
    {
        Record("DeleteDevice", device.ID, device);
        m_post(InnerMsgCode::kRemoveRetryLogin, device.ID);
        return m_store->DeleteDevice(device.ID);
    }
    int UpdateDevice(DEVICE_INFO device, std::function<void(int)>) override
    {
        Record("UpdateDevice", device.ID, device);
        return m_store->ModifyDevice(device.ID, &device);
    }
    void DropDevice(long, long) override {}
    int MoveDevice(long deviceId, long orgId) override
    {
        Call c;
        c.op = "MoveDevice";
        c.id = int(deviceId);
        Append(c);
        return m_store->UpdateDevice(int(deviceId), [orgId](DEVICE_INFO& d) { d.OrgID = int32_t(orgId); });
    }
    int AddGroupOrg(ORG_INFO* org) override
    {
        Call c;
        c.op = "AddGroupOrg";
        c.name = org->OrgName;
        c.id = org->OrgID; // the parent
        Append(c);
        if (m_store->GetOrganizationIdByName(org->OrgName) != 0)
            return -1;
        return m_store->AddOrganization(org) > 0 ? 0 : -1;
    }
    int AddCloudGroup(COrganizationData::CloudGroup kind, const QByteArray& name) override
    {
        Call c;
        c.op = "AddCloudGroup";
        c.name = name;
        Append(c);
        return m_store->EnsureCloudGroup(kind, name.constData());
    }
    int DeleteGroupOrg(ORG_INFO) override { return -1; }
    int EditGroupOrg(ORG_INFO) override { return -1; }
    void DropGroup(long, long) override {}
    void RecordOperation(const QString& text) override
    {
        Call c;
        c.op = "RecordOperation";
        c.record = text;
        Append(c);
    }

    QList<Call> Calls(const QByteArray& op = QByteArray()) const
    {
        QMutexLocker lock(&m_mutex);
        QList<Call> out;
        for (const Call& c : m_calls)
            if (op.isEmpty() || c.op == op)
                out << c;
        return out;
    }
    void Clear()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }

private:
    void Record(const char* op, int id, const DEVICE_INFO& device, const QString& record = QString())
    {
        Call c;
        c.record = record;
        c.op = op;
        c.id = id;
        c.name = device.DevName;
        c.address = device.Adress;
        c.device = device;
        Append(c);
    }
    void Append(const Call& c)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << c;
    }

    COrganizationData* m_store;
    std::function<void(int, int)> m_post;
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};
