#pragma once

#include "core/innermsg.h"
#include "data/deviceinfo.h"
#include "data/organizationdata.h"
#include "data/orgtypes.h"
#include "mainwindow/devicechangelog.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

class COrganizationData;
class COrganizationSignals;

// The organisation services of the main window: adds, changes and removes devices and groups in
// the store, has the login module follow (through the device handle, or its requests 203-206
// when there is none) and announces each change once on the organisation signals, which the
// trees and lists follow.
//
// Threads: called on the GUI thread by the pages and on the login module's thread by its cloud
// take-over; the store guards itself and the signals reach their receivers queued.
class COrganizationService
{
public:
    // What the service reaches outside the store and the device handle.
    struct Host
    {
        std::function<int(Inner_Msg_t* msg)> post;              // the main window's PostInnerMessage
        std::function<void(std::function<void()>)> onGuiThread; // runs a call on the GUI thread
        CDeviceChangeLog::Clock clock;                          // operation-log times; default now
        // Says to the operator, on the GUI thread, that a change could not be written to data.xml.
        std::function<void(const QString& text)> tell;
        // Runs a call on the GUI thread's next turn, after the work that asked for it returned;
        // default: onGuiThread. The warning goes this way, so a message box's own event loop
        // never runs more of the work that failed (a timer's next slice, a retry).
        std::function<void(std::function<void()>)> later;
    };

    // With Host::tell (and later or onGuiThread), operation records of the log that are kept
    // nowhere or dropped are told as it happens (not only with a change), once.
    explicit COrganizationService(Host host, COrganizationSignals* announcer = nullptr);
    ~COrganizationService();
    COrganizationService(const COrganizationService&) = delete;
    COrganizationService& operator=(const COrganizationService&) = delete;

    COrganizationSignals* Signals() const { return m_signals; }

    // An add, move, delete or group change whose write of data.xml fails stays in the store: the
    // autosave writes it again, the close says so if it never could, and the operator is told
    // (Host::tell) once the change has returned, one warning for the failures that come while it
    // waits or shows. Their results: 0, or the save's error.
    //
    // Every device change below writes its operation-log records with the change (CDeviceChangeLog):
    // record is the text of an added or changed device's record; a deleted device's record names
    // it (CLogService::DeletedDeviceText).
    //
    // AddDevice: 0; -1 when the store added nothing (a duplicate, an unknown group); the save's
    // error when the device was added but data.xml could not take it.
    int AddDevice(DEVICE_INFO device, const QString& record);
    // A list of devices added as one change (COrganizationData::AddDevices: checked first, one
    // write, all or nothing); then the added devices are announced (sig_AddDevices) and put on the
    // login list a slice at a time, with progress(done, total) after each slice. 0, or the store's
    // error with nothing added. records[i] is the record of devices[i], written when it was added.
    static constexpr int kAnnounceSlice = 500;
    int AddDevices(QVector<DEVICE_INFO>& devices, QVector<int>* results,
                   const std::function<void(int done, int total)>& progress, const QStringList& records);
    // 0, or the error of the write of data.xml.
    int DeleteDevice(DEVICE_INFO device);
    // Devices deleted as one change: each as DeleteDevice takes one (logged out with its windows
    // closed when logged in, taken off the login list), announced a slice at a time
    // (sig_DelDevices, while the store still holds them), then removed from the store together,
    // data.xml written once when save is true (a caller that deletes a long list in turns saves
    // with the last). The store's result.
    int DeleteDevices(const QVector<DEVICE_INFO>& devices, bool save);
    // record: the change's operation-log text; none when null (a change the operator did not make).
    // An edit of the operator (with a record) that data.xml cannot take is undone, so the store
    // holds what the file does, and the caller says so (the dialog stays open to try again); a
    // change without a record stays and is told. 0, -1 refused, or the save's error.
    int UpdateDevice(DEVICE_INFO device, const QString* record = nullptr);
    void DropDevice(long deviceId, long orgId);
    // A device dragged onto another group: announced first (the trees find it under its old
    // group), then moved in the store and data.xml written; the lists follow (sig_UpdateDevice).
    // 0, -1 for an unknown device or group or a move into a cloud group data.xml would lose it
    // by, or the save's error.
    int MoveDevice(long deviceId, long orgId);
    int AddGroupOrg(ORG_INFO* org);
    // The cloud group of this run (COrganizationData::EnsureCloudGroup), announced when new.
    int AddCloudGroup(COrganizationData::CloudGroup kind, const QByteArray& name);
    int DeleteGroupOrg(ORG_INFO org);
    int EditGroupOrg(ORG_INFO org);
    void DropGroup(long childId, long fatherId);

    // An operation-log record of no device change of its own (what a cloud sign-in did): it waits
    // with the records of the changes before it and is written with them.
    void RecordOperation(const QString& text);

    // Writes data.xml when it has unsaved changes, and the records that waited for it.
    int SaveDevices();
    int WaitingRecords() const { return m_changeLog.Waiting(); }

    // Announcements without a store change.
    void LoginDevice(long deviceId);
    void LogoutDevice(long deviceId, long orgId);
    // The login module changed the device's online state. A refusal (also one remembered from an
    // earlier run) is told to every window of the device, which then waits for its next login
    // and says why it does not come; a refusal of a login a cloud account's list gave it puts its
    // working login back instead (KeepWorkingLogin).
    void DeviceUpdated(long deviceId);
    // The login a logged-in device has while a cloud account's list gives it another one the
    // operator took: should the device refuse the new login, this one is put back (store and
    // data.xml), the device logs in with it again and the operator is told; once the device takes
    // the new login it is forgotten.
    void KeepWorkingLogin(const DEVICE_INFO& working);
    void ForgetWorkingLogin(int deviceId);
    // What the windows of the devices say and do now (CDeviceWindowNote::Kind); every delete
    // above announces kDeleted itself once the store no longer holds the devices.
    void DeviceWindowsNote(const QVector<int>& deviceIds, int kind);

    // The login module's list of devices to log in.
    void AutoLogin(int deviceId);
    void AutoLoginAllDevices();
    void CloseDeviceAndLogout(int deviceId, int loginHandle, int sdk);
    void RemoveFromLoginList(int deviceId);
    void RefreshLoginEntry(int deviceId);
    // Every delete of devices ends with this, once the store no longer holds them: the alarm
    // handle ends the alarms they had raised and stops following them.
    void ReleaseAlarms(const QVector<int>& deviceIds);

    // Posts a device request or notice with the given fields; PostInnerMessage's result.
    int PostDeviceRequest(int code, int kind, int deviceId, int value = 0, int arg2 = 0);

private:
    // Tells the operator, once the work returned, when saved is a failed write of data.xml and when
    // records of the change are kept nowhere a kill spares (said once until taken); returns saved.
    int Said(int saved);

    // Runs fn on the GUI thread after the work that asked for it returned.
    void Later(std::function<void()> fn);
    // A login a cloud list gave that the device refused: the working one is back (true).
    bool PutBackWorkingLogin(long deviceId);

    Host m_host;
    COrganizationData* m_noticeStore = nullptr; // whose log queue tells this service
    std::atomic<bool> m_warning{false};         // a warning waits or shows
    COrganizationSignals* m_signals;
    CDeviceChangeLog m_changeLog;
    std::mutex m_workingLock;
    std::map<int, DEVICE_INFO> m_workingLogins; // under m_workingLock
};
