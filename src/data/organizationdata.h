#pragma once

#include "data/alarmlinkconfig.h"
#include "data/backupdrivelist.h"
#include "data/deviceinfo.h"
#include "data/orgtypes.h"
#include "data/processinfodb.h"
#include "data/runtimetypes.h"
#include "data/usernamelist.h"
#include "data/xmlbackupmanager.h"
#include "data/xmlbackupperiodtimemanager.h"
#include "data/xmldeviceinfo.h"
#include "data/xmlmonitorscheme.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The process-wide store of devices, organisations, channel links and the run-time state learned
// from the devices. Results: 0 success, -1 not found or refused, unless said otherwise.
//
// Device records are shared and reference counted: every lookup that returns one adds a reference
// the caller gives back with DEVICE_INFO::Release(). Records are never changed once handed out;
// ModifyDevice and UpdateDevice publish a new record, so a holder keeps a consistent snapshot.
//
// Lock order: device lock, then channel-link, device-state or document lock. The run-time maps each
// have their own lock and never take a second one.
class COrganizationData
{
public:
    // Key of a channel in the per-channel maps: "<device>:<channel>".
    static QByteArray ChannelKey(int device, int channel);
    static COrganizationData* GetInstance();
    static void DestroyInstance();
    // Whether store is the process-wide store now (never makes one).
    static bool IsInstance(const COrganizationData* store);

    // dataFolder: where data.xml lives (empty: no file is read or written).
    // autosaveThread: false leaves the document's ticks to the caller (tests drive XMLDeviceInfo::Tick).
    explicit COrganizationData(const QString& dataFolder, bool autosaveThread = true);
    ~COrganizationData();
    COrganizationData(const COrganizationData&) = delete;
    COrganizationData& operator=(const COrganizationData&) = delete;

    // Loads organisations, devices and channel links from data.xml and starts the autosave thread.
    // Returns the load result of data.xml (0, -101, -102); see DataFileError() for the reason.
    int LoadAll();
    QString DataFolder() const { return m_dataFolder; }
    QString DataFilePath() const;
    // Why data.xml could not be loaded or saved; empty when it could.
    QString DataFileError() const { return m_doc.LastError(); }
    bool IsDataFileBroken() const { return m_doc.IsFileBroken(); }
    QString CurrentUserName() const;
    void SetCurrentUserName(const QString& name);
    XMLDeviceInfo& DeviceDocument() { return m_doc; }

    // ---- devices
    const DEVICE_INFO* GetDevice(int id);
    const DEVICE_INFO* GetDeviceByAddress(const char* addressAndPort); // "address:port"
    int GetDeviceIdByAddress(const char* address);
    const DEVICE_INFO* GetDeviceByLoginId(int handle);
    const DEVICE_INFO* GetDeviceByAuxLoginId(int handle);
    // One walk over the devices in id order, on a snapshot First() takes: walks of other threads
    // and nested walks never move it. The records stay valid while the walk lives; the walk gives
    // their references back itself.
    class DeviceWalk
    {
    public:
        explicit DeviceWalk(COrganizationData* store) : m_store(store) {}
        ~DeviceWalk() { Drop(); }
        DeviceWalk(const DeviceWalk&) = delete;
        DeviceWalk& operator=(const DeviceWalk&) = delete;
        const DEVICE_INFO* First();
        const DEVICE_INFO* Next();

    private:
        void Drop();
        COrganizationData* m_store;
        std::vector<const DEVICE_INFO*> m_records;
        size_t m_pos = 0;
    };
    const DEVICE_INFO* FindDeviceBySerial(const char* serial);
    const DEVICE_INFO* FindP2PDeviceByAddress(const char* address);
    // New id (also written into dev->ID), 0 for a duplicate, -1 for an unknown organisation.
    // saved: the write of data.xml (0, or its error: the device stays and the autosave tries again).
    int AddDevice(DEVICE_INFO* dev, int* saved = nullptr);
    // What AddDevice would answer for each device of a list added in this order, without adding
    // anything: 1 addable, 0 a duplicate (of a stored device or of one before it in the list), -1
    // an unknown organisation. One pass over the stored devices, whatever the list's length.
    QVector<int> CheckNewDevices(const QVector<DEVICE_INFO>& devs);
    // Adds the list as one change: checked first (as CheckNewDevices), then every addable device is
    // stored and data.xml written once. results[i]: the new id, 0 or -1 as AddDevice. Returns 0, or
    // the write's error with nothing added (store and file as before).
    int AddDevices(QVector<DEVICE_INFO>& devs, QVector<int>* results);
    // What a change data.xml cannot take leaves in the store: kept for the autosave (told as
    // waiting), or undone, so the record is again the one the file holds.
    enum class Unsaved {
        Keep,
        Undo
    };
    // 0; -1 when id is unknown, the new identity collides with another device or the change would
    // move the device into a cloud group (IsCloudGroup); the save's error (XMLDeviceInfo::NO_DOCUMENT,
    // FILE_ERROR) when data.xml could not be written.
    int ModifyDevice(int id, const DEVICE_INFO* dev, Unsaved unsaved = Unsaved::Keep);
    // Publishes a changed copy of the record (login handles, states and other run-time fields).
    // Persisted fields that change are written to the document too: at once, or with saveNow false
    // by the autosave (or at exit), for what a login learns again each time (channel counts), so
    // that thousands of logins do not write data.xml thousands of times. 0, or -1 when id is
    // unknown or the change would move the device into a cloud group (nothing is changed then).
    int UpdateDevice(int id, const std::function<void(DEVICE_INFO&)>& change, bool saveNow = true);
    static int CompareDeviceInfo(const DEVICE_INFO& a, const DEVICE_INFO& b);
    // Takes into `into` what `change` sets that does not touch how the device logs in (see
    // CompareDeviceInfo): its name, type and group. True when any of them differed.
    static bool TakeOutsideLogin(DEVICE_INFO* into, const DEVICE_INFO& change);
    // DeleteDevices for one device: 0, or the write's error (the device stays deleted, data.xml
    // keeps it until a later write succeeds).
    int DeleteDevice(int id);
    // Deletes the devices as one change: records, indexes and run-time data, and their elements
    // of data.xml, which is written once when save is true (a caller deleting a long list in
    // slices writes after the last one). 0, or the write's error (the devices stay deleted and the
    // autosave tries the write again). Ids the store does not know are passed over.
    int DeleteDevices(const QVector<int>& ids, bool save = true);
    int SaveDevice(int id);
    bool HasChannelCount(int id, int count);
    static int ConvertDeviceType(int addMethod);
    // Copy of the device's address; empty when the id is unknown.
    QByteArray GetDeviceAddress(int id);
    int DeviceCount();

    // ---- what a pending operation record says data.xml holds once its change is written
    // (CProcessInfoDb::OperationRow check, deviceId, key). Added: a device of the key's identity
    // with an id of at least deviceId; deleted: no device deviceId; modified: device deviceId with
    // the edited fields of the key's digest (PersistedDigest); none: nothing to check.
    enum ChangeCheck {
        kCheckNone = 0,
        kCheckAdded = 1,
        kCheckDeleted = 2,
        kCheckModified = 3
    };
    static QByteArray IdentityKey(const DEVICE_INFO& device);
    static QByteArray PersistedDigest(const DEVICE_INFO& device);
    // The id the next added device gets (at least); 0 without a document.
    int NextDeviceId();
    // Moves the pending records whose change the loaded data.xml holds into their users' tables
    // and drops the others (a kill came before data.xml took their change); LoadAll does it.
    bool SettlePendingOperations();

    // ---- documents
    // Saves data.xml now, without the cloud groups; 0, -101, -102.
    int SaveDeviceFile();
    int SaveDataFileNow();
    // Saves data.xml when it holds unsaved changes; 0 when the file holds every change.
    int SaveChange();

    // ---- the other documents of the data folder (alarmlink.xml, MonitorScheme.xml, userlist.xml,
    // backup.xml, backupPeriod.xml), read by LoadAll. The GUI thread edits them; the alarm handle reads
    // the alarm links under AlarmLinkLock().
    CAlarmLinkConfig& AlarmLinkConfig() { return m_alarmLinks; }
    std::mutex& AlarmLinkLock() { return m_alarmLinkLock; }
    // Saves alarmlink.xml and returns the real result; -103 when the last load did not read the file
    // fully and the caller has not agreed to replace it (the operator is asked first).
    int SaveAlarmLinkConfig(bool overwriteDamaged = false);
    XMLMonitorScheme& MonitorScheme() { return m_monitorScheme; }
    CUserNameList& UserNameList() { return m_userNames; }
    CXmlBackUpManager& BackupManager() { return m_backup; }
    CXmlBackupPeriodTimeManager& BackupPeriods() { return m_backupPeriods; }
    CBackupDriveList& BackupDrives() { return m_backupDrives; }
    CProcessInfoDb& ProcessInfoDb() { return m_processInfoDb; }
    // Load results of the last LoadAll (0 or the document's code), so a page can tell the operator.
    struct DocumentLoads
    {
        int alarmLinks = CXmlDocFile::ErrNoPath;
        int monitorScheme = CXmlDocFile::ErrNoPath;
        int userNames = CXmlDocFile::ErrNoPath;
        int backup = CXmlDocFile::ErrNoPath;
        int backupPeriods = CXmlDocFile::ErrNoPath;
        bool recordDatabase = false; // opened and the current user's tables exist
    };
    DocumentLoads LastDocumentLoads() const { return m_documentLoads; }

    // ---- organisations
    int GetFirstOrganization(ORG_INFO* out);
    int GetNextOrganization(ORG_INFO* out);
    int GetOrganization(int id, ORG_INFO* out);
    int GetOrganizationIdByName(const char* name);
    int AddOrganization(ORG_INFO* org);
    // Changes the name, the tree item and the parent: a group moves with its sub-tree, in data.xml
    // too. -1 for an unknown group or parent, the root, a parent within the group, or a group
    // data.xml keeps moved into a cloud group.
    int ModifyOrganization(ORG_INFO org);
    int DeleteOrganization(int id, bool fromDocument);
    bool FindOrganizationOfType(ORG_INFO* org);
    int GetDeviceIdsOfOrganization(int org, std::vector<int>* out);
    int GetDevicesOfOrganization(int org, std::vector<ORG_DEVICE_ITEM>* out);
    int DeleteDevicesOfOrganization(int org);

    // ---- channel links: 0; -1 refused; the save's error when data.xml could not be written (the
    // change stays in the store and the autosave writes it again).
    int AddChannelLink(ORG_CHANNEL_INFO link);
    int InsertChannelLink(ORG_CHANNEL_INFO link, ORG_CHANNEL_INFO after);
    int RemoveChannelLink(int dev, int org, int channel);
    int RemoveChannelLinksOfOrganization(int org);
    int RemoveChannelLinksOfDevice(int dev);
    int GetFirstChannelLinks(int* org, std::vector<ORG_CHANNEL_INFO>* out);
    int GetNextChannelLinks(int* org, std::vector<ORG_CHANNEL_INFO>* out);

    // ---- cloud groups: organisations of this run only, never written to data.xml
    enum class CloudGroup {
        Nuvola,
        Cirrus
    };
    // The cloud group of that kind: the one this run made while the store still holds it, else a
    // new group of that name under the root, marked as the cloud group before anything is written.
    // A group is never taken for it by its name: an operator's group named alike stays the
    // operator's, with its devices in data.xml. The group's id (*made: it is new), 0 when the
    // store added nothing.
    int EnsureCloudGroup(CloudGroup kind, const char* name, bool* made = nullptr);
    void SetNuvolaGroupId(int id);
    int NuvolaGroupId() const;
    void SetCirrusCloudGroupId(int id);
    int CirrusCloudGroupId() const;
    // Whether the group is a cloud group or lies below one. What data.xml keeps never moves there
    // (the device changes and ModifyOrganization refuse it): the next save would leave it out and
    // the next start would not have it.
    bool IsCloudGroup(int org) const;
    // Whether a device or group in group `from` may not be moved to group `to` for that reason.
    bool MovesIntoCloudGroup(int from, int to) const;

    // ---- device states
    int GetDeviceState(int device);
    void SetDeviceState(int device, int state);
    void RemoveDeviceState(int device);

    // ---- channel live states ("dev:ch" keys)
    bool GetChannelState(const QByteArray& key, CHANNEL_LIVE_STATE* out);
    void SetChannelState(const QByteArray& key, CHANNEL_LIVE_STATE state);
    // One step under the lock: `change` gets the stored state (a fresh one and known false when
    // none is stored) and returns whether to store it. Returns what `change` returned.
    bool UpdateChannelState(const QByteArray& key, const std::function<bool(CHANNEL_LIVE_STATE&, bool known)>& change);
    // `change` on every stored state of the device's channels, in one step under the lock.
    void UpdateDeviceChannelStates(int device, const std::function<void(CHANNEL_LIVE_STATE&)>& change);

    // ---- talk abilities
    int SetTalkAbility(int device, const TALK_ABILITY& block);
    int GetTalkParam(int device, int audioType, TALK_PARAM* out);
    int GetTalkAbility(int device, TALK_ABILITY* out);

    // ---- what a device reports of itself at login (not saved: the device is asked again)
    void SetReportedMac(int device, const QString& mac);
    QString ReportedMac(int device);

    // ---- channel names
    int GetChannelNames(int device, VG_CHANNELNAME_CFG* out);
    int SetChannelNames(int device, const VG_CHANNELNAME_CFG& names);
    QString GetChannelName(int device, int index);
    QString GetChannelTitle(int device, int index);
    // What names a device to the operator: its name, or its address when it has none; empty for
    // a device the store does not hold.
    static QString DeviceTitle(const DEVICE_INFO& device);
    QString GetDeviceTitle(int device);
    // "device:channel", or the channel's name alone when it already begins with the device's name
    // (cameras often name their channels "<device> CH1"), so a window title says it once.
    static QString ChannelTitleText(const QString& device, const QString& channel);

    // ---- presets and cruises
    bool HasPresets(const QByteArray& key);
    bool HasCruises(const QByteArray& key);
    // Fills point with the stored preset of the number in point->PresetNo; false when there is none.
    bool GetPreset(const QByteArray& key, PRESET_POINT* point);
    bool GetPresetList(const QByteArray& key, PRESET_LIST_BUFFER* out);
    void SetPresetList(const QByteArray& key, const PRESET_LIST_BUFFER& list);
    void SetPreset(const QByteArray& key, const PRESET_POINT& point);
    void RemovePreset(const QByteArray& key, const PRESET_POINT& point);
    void RemovePresetFromCruises(const QByteArray& key, const PRESET_POINT& point);
    void UpdatePresetValues(const QByteArray& key, const PRESET_POINT& point);
    void AddCruisePoint(const QByteArray& key, const CRUISE_POINT_KEY& point);
    void RemoveCruisePoint(const QByteArray& key, const CRUISE_POINT_KEY& point, int index);
    void ClearCruise(const QByteArray& key, int cruise);
    void ClearCruises(const QByteArray& key);
    void SetCruises(const QByteArray& key, const CRUISE_LIST_BUFFER& list);
    int GetCruisePoints(const QByteArray& key, int cruise, std::vector<PRESET_POINT>* out);
    int GetCruiseTrack(const QByteArray& key, int cruise, CRUISE_TRACK_BUFFER* out);

    // ---- PTZ function state
    int GetPtzState(const QByteArray& key, PTZ_STATE* out);
    int SetPtzState(const QByteArray& key, PTZ_STATE state);

    // ---- instant playback and local recording
    bool IsInstantPlayback(const QByteArray& key);
    int GetInstantPlaybackValue(const QByteArray& key);
    int SetInstantPlayback(const QByteArray& key, bool flag, int windowCode);
    bool IsChannelRecording(const QByteArray& key);
    int SetChannelRecording(const QByteArray& key, bool flag);
    // Copy of the recording flags in key order, so a caller walks it without a shared cursor.
    std::vector<std::pair<QByteArray, bool>> RecordingEntries();
    // Titles of the channels that record, in key order; of one device only when device > 0.
    QStringList RecordingChannelTitles(int device = 0);

    // ---- LAN search results
    void ClearSearchResults();
    void AddSearchResult(SEARCH_DEVICE_RESULT result);
    // Copy of the results one SDK found, in the order they arrived.
    std::vector<SEARCH_DEVICE_RESULT> SearchResults(int sdk);
    int FindSearchResult(DEVICE_INFO* dev);
    int FindSearchResultByIp(SEARCH_DEVICE_RESULT* result);
    int UpdateSearchResultNet(const char* oldAddress, const char* newAddress, int newPort);
    int UpdateSearchResultOverNet(const char* oldAddress, const unsigned char* netBlock);
    QString SearchAddress() const;
    void SetSearchAddress(const QString& address);

    // ---- SDK list
    void AddSdkInfo(int sdk, SDK_INFO info);
    int GetSdkInfo(int sdk, SDK_INFO* out);
    int GetFirstSdkInfo(SDK_INFO* out);
    int GetNextSdkInfo(SDK_INFO* out);

    // ---- video-wall links
    void SetVideoWallLink(int device, int value);
    int GetVideoWallState(int device);

    void ClearDeviceRuntimeData(int device);
    // The same for a list of devices, each run-time map walked once.
    void ClearDevicesRuntimeData(const std::set<int>& devices);

private:
    using IdSet = std::set<int>;

    void LoadOrganizations();
    void LoadDevices();
    void LoadChannelLinks();
    void LoadAlarmLinks();
    void LoadLoginDocuments();
    QByteArray DocumentPath(const char* name) const;
    void UnloadLocked();
    // latest: the record becomes the owner of its address text even when another device has it.
    void IndexRecord(const DEVICE_INFO* rec, bool latest);
    void UnindexRecord(const DEVICE_INFO* rec);
    void ReplaceRecord(const DEVICE_INFO* old, const DEVICE_INFO* rec);
    const DEVICE_INFO* FirstMatch(const IdSet* ids, const std::function<bool(const DEVICE_INFO*)>& pred) const;
    const DEVICE_INFO* Handout(const DEVICE_INFO* rec) const;
    bool EraseDeviceLocked(int id);
    const DEVICE_INFO* FindByHandle(int32_t DEVICE_INFO::*field, const std::unordered_map<int, IdSet>& index,
                                    int handle);
    void RemoveDevicesOfOrganizationLocked(int org, std::vector<int>* removed);
    void CollectDevices(int org, std::vector<ORG_DEVICE_ITEM>* out, std::set<int>* seen);
    void DeleteOrganizationLocked(int id, bool fromDocument, std::vector<int>* removedDevices);
    // Whether group id is ancestor or lies below it (under the device lock).
    bool IsWithinOrganization(int id, int ancestor) const;
    void PublishCloudGroups();
    // AddOrganization; with cloudGroup the new group's id goes there and is published as a cloud
    // group before data.xml is written.
    int AddOrganizationLocked(ORG_INFO* org, int* cloudGroup);
    int AddChannelLinkImpl(const ORG_CHANNEL_INFO& link, const ORG_CHANNEL_INFO* after);
    static bool KeyOfDevice(const QByteArray& key, int device);
    static const IdSet* Lookup(const std::unordered_map<std::string, IdSet>& index, const std::string& key);
    static const IdSet* Lookup(const std::unordered_map<int, IdSet>& index, int key);

    const QString m_dataFolder;
    const bool m_autosaveThread;
    XMLDeviceInfo m_doc;

    // Devices and organisations, under the device lock.
    mutable std::recursive_mutex m_devLock;
    std::map<int, const DEVICE_INFO*> m_devices; // id order, for walks
    std::unordered_map<int, const DEVICE_INFO*> m_deviceById;
    std::unordered_map<std::string, IdSet> m_addressIndex; // Adress
    // Adress to the device that holds it for GetDeviceIdByAddress: the first one loaded, then the
    // last one added.
    std::unordered_map<std::string, int> m_addressOwner;
    std::unordered_map<std::string, IdSet> m_addressPortIndex; // "Adress:Port"
    std::unordered_map<std::string, IdSet> m_serialIndex;      // MAC
    std::unordered_map<int, IdSet> m_loginIndex;
    std::unordered_map<int, IdSet> m_auxLoginIndex;
    std::unordered_map<int, IdSet> m_orgDevices;
    std::map<int, ORG_INFO> m_orgs;
    int m_orgCursor = 0;
    bool m_orgCursorValid = false;
    int m_nuvolaGroupId = 0;
    int m_cirrusGroupId = 0;

    std::mutex m_linkLock;
    std::map<int, std::vector<ORG_CHANNEL_INFO>> m_links;
    int m_linkCursor = 0;
    bool m_linkCursorValid = false;

    mutable std::mutex m_userLock;
    QString m_currentUser;
    QString m_searchAddress;

    std::mutex m_stateLock;
    std::map<int, int> m_deviceStates;
    std::mutex m_channelStateLock;
    std::map<QByteArray, CHANNEL_LIVE_STATE> m_channelStates;
    std::mutex m_talkLock;
    std::map<int, TALK_ABILITY> m_talk;
    std::mutex m_nameLock;
    std::map<int, QString> m_reportedMacs; // under m_nameLock
    std::map<int, VG_CHANNELNAME_CFG> m_channelNames;
    std::mutex m_presetLock;
    std::map<QByteArray, std::vector<PRESET_POINT>> m_presets;
    std::mutex m_cruiseLock;
    std::map<QByteArray, std::map<int16_t, std::vector<PRESET_POINT>>> m_cruises;
    std::mutex m_ptzLock;
    std::map<QByteArray, PTZ_STATE> m_ptz;
    std::mutex m_playbackLock;
    std::map<QByteArray, INSTANT_PLAYBACK_ENTRY> m_instantPlayback;
    std::mutex m_recordLock;
    std::map<QByteArray, bool> m_recording;
    std::mutex m_searchLock;
    std::map<int, std::vector<SEARCH_DEVICE_RESULT>> m_searchResults;
    std::mutex m_sdkLock;
    std::map<int, SDK_INFO> m_sdks;
    int m_sdkCursor = 0;
    bool m_sdkCursorValid = false;
    std::mutex m_videoWallLock;
    std::map<int, int> m_videoWall;

    std::mutex m_alarmLinkLock;
    CAlarmLinkConfig m_alarmLinks;
    XMLMonitorScheme m_monitorScheme;
    CUserNameList m_userNames;
    CXmlBackUpManager m_backup;
    CXmlBackupPeriodTimeManager m_backupPeriods;
    CBackupDriveList m_backupDrives;
    CProcessInfoDb m_processInfoDb;
    DocumentLoads m_documentLoads;
};
