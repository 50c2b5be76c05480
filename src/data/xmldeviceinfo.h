#pragma once

#include "core/threadendmark.h"
#include "data/deviceinfo.h"
#include "data/orgtypes.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// data.xml held in memory: organisations, devices, channel links and the id counter they share,
// written back by its own thread (on the 30th dirty tick, or at the next tick when asked).
// Every public operation takes the document lock; the document never calls the store.
class XMLDeviceInfo : public QThread
{
    Q_OBJECT
public:
    enum Result {
        OK = 0,
        NOT_FOUND = -1,
        NO_DOCUMENT = -101,
        FILE_ERROR = -102,
        MISSING_ATTRIBUTE = -401,
        NO_ID = -402, // the id counter cannot move past the id (the largest int32)
    };
    static constexpr int kTicksPerSave = 30;

    explicit XMLDeviceInfo(QObject* parent = nullptr);
    ~XMLDeviceInfo() override;

    // Writes the first-run file into the data folder (the application's when folder is empty).
    // An existing file that cannot be read is kept and copied aside instead; returns 0 or -101/-102.
    static int CreateDefaultFile(const QString& folder = QString());

    int Load(const char* path);
    int Save();
    void RequestSave();
    // One step of the autosave loop: 0 right after a successful counted save (next tick without a pause).
    int Tick();
    // Stops the autosave thread and writes unsaved changes; returns the result of that save (0 when none was due).
    int Stop();
    bool IsDirty() const { return m_dirty.load(); }
    int TickCount() const { return m_tickCount; }
    // True after a load found a file it could not read: saving is refused so it is never replaced.
    bool IsFileBroken() const { return m_fileBroken.load(); }
    QString LastError() const;
    // Files written by Save since construction.
    int SaveCount() const { return m_saveCount.load(); }
    // What writes the file; by default an atomic private write (CDataFile::WritePrivate). Tests put
    // a failing one here.
    using Writer = std::function<bool(const QString& path, const QByteArray& text)>;
    void SetWriter(Writer writer);
    // Runs before every Save writes the file (autosave, exit, the store's saves), with no lock of
    // the document held: what must be on the disk before the file holds a change goes there.
    void SetBeforeWrite(std::function<void()> hook);

    int GetGlobalId(int* out);
    void SetGlobalId(int value);
    // Makes sure the next id handed out is at least value.
    void RaiseIdCounter(int value);
    // A record's id: 0 draws the next one from the counter, another id raises the counter past it.
    // False when the counter cannot move past it.
    bool TakeId(int32_t* id);

    // Organisations and their descendants whose elements (with their devices and links) never reach the file.
    void SetExcludedOrganizations(const std::vector<int>& ids);

    // Organisations. AddOrganization refuses (-1) a parent that has no element, except for the very first
    // organisation of an empty tree.
    int AddOrganization(ORG_INFO* org);
    int ModifyOrganization(const ORG_INFO* org);
    // Moves the organisation's element, with everything below it, to the end of the parent's
    // element and sets its OrgID: the nesting is what a load reads. NOT_FOUND when either has no
    // element or the parent lies within the organisation.
    int MoveOrganization(int id, int parentId);
    int DeleteOrganization(int id, bool withElement);
    int GetOrganizationIdByName(const char* name);
    int GetChildOrganizations(int id, std::vector<ORG_INFO>* out, bool allLevels);
    // The tree below the first top-level Org, in document order (root first), each record with its
    // child list from the nesting. An id met a second time is left out with its sub-tree. 0, -1 or -401.
    int ReadOrganizationTree(std::vector<ORG_INFO>* out);
    int GetFirstOrganization(ORG_INFO* out);
    int GetNextOrganization(ORG_INFO* out);

    // Devices.
    int AddDevice(DEVICE_INFO* dev);
    // Appends the devices (ids handed out as AddDevice does) and writes the file once: one change,
    // all or nothing. When the write fails the document is as it was before (no element added, the
    // id counter and GlobalID back) and the write's error is returned.
    int AddDevices(std::vector<DEVICE_INFO>& devs);
    // The identities of the stored Device elements, read in one pass: "address:port" texts and the
    // non-empty MAC/serial texts. Elements that do not read whole are passed over.
    void GetDeviceIdentities(std::set<std::string>* addressPorts, std::set<std::string>* serials);
    int ModifyDevice(int id, const DEVICE_INFO* dev, bool saveNow = true);
    int DeleteDevice(int id);
    // Removes the element of each id (the first one, as DeleteDevice does) in one pass over the
    // list; the number removed.
    int DeleteDevices(const std::set<int>& ids);
    int DeleteDevicesOfOrganization(int orgId);
    bool HasDeviceAddress(const char* address, int port);
    bool HasDeviceSerial(const char* serial);
    bool HasDeviceName(const char* name);
    int GetFirstDevice(DEVICE_INFO* out);
    int GetNextDevice(DEVICE_INFO* out);

    // Channel links.
    int AddChannelLink(const ORG_CHANNEL_INFO* link, const ORG_CHANNEL_INFO* after, bool insert);
    int DeleteChannelLink(int dev, int org, int channel);
    bool HasChannelLink(int dev, int org, int channel);
    int GetFirstChannelLink(ORG_CHANNEL_INFO* out);
    int GetNextChannelLink(ORG_CHANNEL_INFO* out);

    void Clear();

    static int ParseDevice(const tinyxml2::XMLElement* e, DEVICE_INFO* dev);
    static int ParseOrganization(const tinyxml2::XMLElement* e, ORG_INFO* org);
    static int ParseChannelLink(const tinyxml2::XMLElement* e, ORG_CHANNEL_INFO* link);
    static void WriteDevice(tinyxml2::XMLElement* e, const DEVICE_INFO* dev);
    static void WriteOrganization(tinyxml2::XMLElement* e, const ORG_INFO* org);
    static void WriteChannelLink(tinyxml2::XMLElement* e, const ORG_CHANNEL_INFO* link);

protected:
    void run() override;

private:
    // Runs the hook that must come before data.xml is written.
    void BeforeWrite();
    void EnsureDocument();
    int HandOutId();
    tinyxml2::XMLElement* TopElement(const char* name) const;
    tinyxml2::XMLElement* FindOrganizationElement(int id) const;
    static tinyxml2::XMLElement* FindOrganizationElementBelow(tinyxml2::XMLElement* parent, int id);
    tinyxml2::XMLElement* FindDeviceElement(int id) const;
    tinyxml2::XMLElement* FindChannelLinkElement(int dev, int org, int channel) const;
    static void ReadTreeBelow(tinyxml2::XMLElement* e, ORG_INFO* parent, std::vector<ORG_INFO>* out,
                              std::set<int>* seen);
    void CollectChildren(tinyxml2::XMLElement* e, std::vector<ORG_INFO>* out, bool allLevels) const;
    void RemoveDeviceElements(const std::set<int>& orgIds);
    void RemoveElement(tinyxml2::XMLElement* e);
    bool AnyDevice(const std::function<bool(const DEVICE_INFO&)>& match);
    int ReadWalk(tinyxml2::XMLElement*& cursor, const char* name, DEVICE_INFO* dev, ORG_CHANNEL_INFO* link);
    int SaveLocked();
    void KeepBadCopy(const QString& path, const QString& why);

    mutable std::recursive_mutex m_lock;
    QString m_path;
    int m_idCounter = 1;
    std::unique_ptr<tinyxml2::XMLDocument> m_doc;
    tinyxml2::XMLElement* m_walkCursor = nullptr; // shared by the device and the channel-link walk
    tinyxml2::XMLElement* m_orgCursor = nullptr;
    // Device id -> its first element; valid until an element comes or goes (under m_lock).
    mutable std::unordered_map<int, tinyxml2::XMLElement*> m_deviceIndex;
    mutable bool m_deviceIndexValid = false;
    std::vector<int> m_excluded;
    QString m_lastError;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dirty{false};
    std::atomic<bool> m_saveNow{false};
    std::atomic<bool> m_fileBroken{false};
    std::atomic<int> m_saveCount{0};
    Writer m_writer;                     // under m_lock
    std::function<void()> m_beforeWrite; // under m_lock
    // So that ThreadSanitizer sees the join.
    CThreadEndMark m_end;
    int m_tickCount = 0; // touched by the autosave thread only

    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
};
