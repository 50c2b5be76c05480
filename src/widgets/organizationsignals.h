#pragma once

#include <QObject>
#include <QVector>

// The main window's notices about devices and organisations that trees and lists follow. The
// main window emits them after it has changed the store (or, for the drop signals, just before
// the store records the move); receivers connect with the default connection type, so a notice
// emitted on another thread reaches them queued on their own thread.
class COrganizationSignals : public QObject
{
    Q_OBJECT
public:
    // Process-wide instance, created on first use and kept until the process ends.
    static COrganizationSignals* GetInstance()
    {
        static COrganizationSignals* instance = new COrganizationSignals;
        return instance;
    }
    COrganizationSignals() = default;

signals:
    void sig_AddDevice(long deviceId);
    // Devices added as one change (an import): one notice for the whole list, so that trees and
    // lists grow once instead of once per device.
    void sig_AddDevices(const QVector<int>& deviceIds);
    void sig_DelDevTreeItem(long deviceId, bool deleteItem);
    // Devices deleted as one change (a mass delete), a slice at a time, each slice announced
    // once while the store still holds its devices: in place of sig_DelDevTreeItem and
    // sig_DelDevice for each of them, so every receiver of those follows this one too.
    void sig_DelDevices(const QVector<int>& deviceIds);
    void sig_DelOrgItem(long orgId, bool deleteItem);
    void sig_DelDevice(long deviceId, long orgId);
    void sig_UpdateDevice(long deviceId);
    void sig_DropDevice(long deviceId, long orgId);
    void sig_AddGroupOrg(long orgId);
    void sig_DropGroup(long childId, long fatherId);
    void sig_DelGroupOrg(long orgId);
    void sig_EditGroupOrg(long orgId);
    void sig_LogoutDevice(long deviceId, long orgId);
    void sig_LoginDevice(long deviceId);
    // A login the operator asked for began or ended; the device handle says which is the case.
    void sig_LoginUnderWay(long deviceId);
    // The operator deleted the devices or logged them out (CDeviceWindowNote::Kind): every window
    // and page that shows one of them says so in CDeviceWindowNote's words; on a delete it forgets
    // the device and waits for nothing, on a log out it plays again after the device's next login
    // (sig_LoginDevice). A delete is announced once the store no longer holds the devices.
    void sig_DeviceWindowsNote(const QVector<int>& deviceIds, int kind);
    // The device a voice talk runs with changed (started, stopped, or ended with its device);
    // receivers read which one from the context, whose record the device handle keeps.
    void sig_TalkChanged();
};
