#pragma once

#include "data/deviceinfo.h"
#include "data/organizationdata.h"
#include "data/orgtypes.h"

#include <QString>

#include <functional>

// The main window's device and group operations, as the logic layer calls them. The main window
// implements them; until it registers itself the logic layer does without (cloud take-overs then
// change nothing). The login module calls them on its own threads, so an implementation changes
// the data store there and posts whatever touches widgets to the GUI thread.
class CMainWindowOps
{
public:
    virtual ~CMainWindowOps() = default;

    // Adds the device to the store; on a new id announces it and asks the login module to log it
    // in (203), and writes the operation-log record with the text once data.xml holds it. 0; -1
    // when the store added nothing; the save's error when data.xml could not take the device
    // (it stays for the session and the operator is told).
    virtual int AddDevice(DEVICE_INFO device, const QString& record) = 0;
    // Logs the device out when needed, announces the removal, takes it off the retry list (204)
    // and deletes it from the store; the store's result.
    virtual int DeleteDevice(DEVICE_INFO device) = 0;
    // UpdateDevice's answer while a changed login of a logged-in device waits for the GUI thread,
    // where the operator is asked first when something runs on the device.
    static constexpr int kWaitsForOperator = 1;
    // The outcome of such a change the operator cancelled: the device keeps its login and what
    // runs on it; the change's other fields (name, type, group) were taken.
    static constexpr int kLoginKept = 2;
    // Replaces the stored device of device.ID; a changed login of a logged-in device is followed
    // by 205. The store's result, or kWaitsForOperator for a changed login of a logged-in device
    // that waits (see above): `answered`, when given, then gets its outcome on the GUI thread
    // once it is taken: the store's result, or kLoginKept (the store's error should the other
    // fields fail).
    virtual int UpdateDevice(DEVICE_INFO device, std::function<void(int outcome)> answered) = 0;
    virtual void DropDevice(long deviceId, long orgId) = 0;
    // Moves the device to another group: the trees follow first, then the store and data.xml; a
    // failed write is told. 0, -1 for an unknown device or group, or the save's error.
    virtual int MoveDevice(long deviceId, long orgId) = 0;
    // -1 when an organisation of that name exists or the store added nothing, else 0.
    virtual int AddGroupOrg(ORG_INFO* org) = 0;
    // The cloud group of that kind for this run (COrganizationData::EnsureCloudGroup), announced
    // when new; never a group found by its name. Its id, 0 when the store added nothing.
    virtual int AddCloudGroup(COrganizationData::CloudGroup kind, const QByteArray& name) = 0;
    virtual int DeleteGroupOrg(ORG_INFO org) = 0;
    // A new name or a new parent (the group moves with its sub-tree): -1 when the store refuses
    // it, else 0 or the save's error (the change stays and the operator is told).
    virtual int EditGroupOrg(ORG_INFO org) = 0;
    virtual void DropGroup(long childId, long fatherId) = 0;
    // Writes an operation-log record that goes with no device change (what a cloud sign-in did),
    // after the records of the changes made before it.
    virtual void RecordOperation(const QString& text) = 0;

    // The process-wide implementation (the main window), or null. Set before the logic layer is
    // created and cleared after it was deleted.
    static void Register(CMainWindowOps* ops);
    static CMainWindowOps* Registered();
};
