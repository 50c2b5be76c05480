#pragma once

#include "core/innermsg.h"
#include "data/deviceinfo.h"
#include "pages/cloud/cloudenv.h"
#include "widgets/information.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class COrganizationData;
class CDevicesSignals;
class QDialog;
struct LOGININFO;
struct VG_CONFIG_NET_COMMON;

// What the Devices page and its dialogs reach outside themselves: the data store, the main
// window's device operations and signals, the device handle's login and logout, the road into the
// logic layer, the remote configuration page, modal steps and the clock. The main window's
// device operations write the operation-log records of each change with it: callers hand in the
// record text of an added or changed device.
// Empty members mean the process-wide objects; tests fill them.
class CDevicesEnv
{
public:
    COrganizationData* store = nullptr;
    // Where the device signals arrive; null: Signals() relays the organisation signals.
    CDevicesSignals* signalSource = nullptr;
    // default: the main window's AddDevice: 0; -1 nothing added; another error: added, but
    // data.xml could not take it (the main window tells the operator)
    std::function<int(const DEVICE_INFO& device, const QString& record)> addDevice;
    using Progress = std::function<void(int done, int total)>;
    // A list added as one change (all or nothing), records[i] the record of devices[i]; default:
    // the main window's AddDevices.
    std::function<int(QVector<DEVICE_INFO>& devices, QVector<int>* results, const Progress& progress,
                      const QStringList& records)>
        addDevices;
    std::function<int(const DEVICE_INFO& device, const QString& record)> updateDevice; // default: UpdateDevice
    std::function<int(const DEVICE_INFO& device)> deleteDevice;                        // default: DeleteDevice
    // A list deleted as one change, data.xml written when save is true; default: DeleteDevices.
    std::function<int(const QVector<DEVICE_INFO>& devices, bool save)> deleteDevices;
    std::function<void(long device)> login; // default: the device handle
    // The operator's login of the device is under way; default: the device handle's LoggingIn.
    std::function<bool(long device)> loggingIn;
    std::function<void(long device)> logout;
    // Before a changed login logs the device in again; default: the device handle's
    // EndWorkForNewLogin.
    std::function<void(long device)> endWorkForNewLogin;
    std::function<int(Inner_Msg_t* msg)> post;             // default: PostInnerMessage
    std::function<bool(int deviceId)> showRemoteConfigure; // default: the main window's page
    std::function<bool(int tabType)> hasMenuRight;         // default: the logged-in user's rights
    std::function<bool(const QString& text)> ask;          // modal question, true on OK
    // A device's downloads that work or start by themselves; default: the playback page's.
    std::function<QStringList(int deviceId)> deviceDownloads;
    std::function<void(const QString& text)> notice; // corner notice
    std::function<void(const QString& text)> tell;   // modal message with OK only
    std::function<int(QDialog* dialog)> run;         // default: exec()
    // Request 275; default: the configuration handle.
    std::function<void(const VG_CONFIG_NET_COMMON& net, const LOGININFO& login)> changeOverNet;
    std::function<QDateTime()> clock; // default: now
    // While true, a delete of many devices waits after its first slice. Default: the end-to-end
    // scenarios' hold, a file named by LUMORA_HOLD_DELETE that exists; never held without it.
    std::function<bool()> deleteHeld;
    CCloudEnv cloud; // the cloud tabs' login panels

    COrganizationData* Store() const;
    // The page's signal source; without one the relay of the organisation signals.
    CDevicesSignals* Signals() const;
    int AddDevice(const DEVICE_INFO& device, const QString& record) const;
    int AddDevices(QVector<DEVICE_INFO>& devices, QVector<int>* results, const Progress& progress,
                   const QStringList& records) const;
    int UpdateDevice(const DEVICE_INFO& device, const QString& record) const;
    int DeleteDevice(const DEVICE_INFO& device) const;
    int DeleteDevices(const QVector<DEVICE_INFO>& devices, bool save) const;
    void Login(long device) const;
    bool LoggingIn(long device) const;
    void Logout(long device) const;
    void EndWorkForNewLogin(long device) const;
    int Post(Inner_Msg_t& msg) const;
    bool ShowRemoteConfigure(int deviceId) const;
    bool HasMenuRight(int tabType) const;
    // Translates the key and asks; true on OK.
    bool Ask(const QString& key) const;
    // Asks before the devices' work ends (recordings, talk, playbacks, downloads named under the
    // lead, already translated); askAlways asks even when nothing runs; downloadsResume for a log
    // out, whose downloads start again after the next login. True on OK.
    bool AskEndingWork(const QVector<int>& deviceIds, const QString& lead, bool askAlways,
                       bool downloadsResume = false) const;
    void Notice(const QString& key) const;
    // Translates the key (a text that is no key stays as it is) and shows it with OK only; the
    // kind picks the box's icon.
    void Tell(const QString& key, CInformation::MessageKind kind = CInformation::KindWarning) const;
    int Run(QDialog* dialog) const;
    void ChangeOverNet(const VG_CONFIG_NET_COMMON& net, const LOGININFO& login) const;
    QDateTime Now() const;
    bool DeleteHeld() const;

    // Set once the nuvola account has logged in (the add dialog then offers P2P_V6); never cleared.
    static bool NuvoLoggedIn();
    static void SetNuvoLoggedIn();
};
