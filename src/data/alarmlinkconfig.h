#pragma once

#include "data/alarmlinkitem.h"
#include "data/alarmlinktypes.h"

#include <map>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

// The whole alarm linkage configuration and its document alarmlink.xml.
// Codes: 0 success; -1 not found or null argument; -101 no path; -102 file cannot be read or written;
// -103 save refused because the last load did not read the file fully; -201 no AlarmLink root;
// -401 a required attribute is missing.
class CAlarmLinkConfig
{
public:
    CAlarmLinkConfig() = default;
    CAlarmLinkConfig(const CAlarmLinkConfig&) = delete;
    CAlarmLinkConfig& operator=(const CAlarmLinkConfig&) = delete;

    int Load(const char* path);
    // A configuration whose last load failed part-way (or whose file was unreadable) is only written
    // when the caller agrees to replace the file (a copy of it is kept as "<file>.bad").
    int Save(const char* path, bool overwriteDamaged = false);
    // True while the configuration comes from a file that could not be read fully.
    bool IsDamaged() const { return m_damaged; }

    CAlarmLinkItem* Find(int devId, int channel, int channelType) const;
    bool Exists(int devId, int channel, int channelType) const;
    CAlarmLinkItem* Create(int devId, int channel, int channelType);
    void Insert(CAlarmLinkItem* item);
    int Remove(int devId, int channel, int channelType);
    void ClearItems();
    CAlarmLinkItem* GetFirstItem();
    CAlarmLinkItem* GetNextItem();
    int ItemCount() const { return static_cast<int>(m_items.size()); }

    int CopyFrom(const CAlarmLinkConfig* other);
    CAlarmLinkConfig* Clone() const;

    ALARM_SET_INFO* CreateAlarmSet(int alarmType);
    ALARM_SET_INFO* GetAlarmSet(int alarmType) const;
    int RemoveAlarmSet(int alarmType);
    void ClearAlarmSets();

    static std::string MakeKey(int devId, int channel, int channelType);
    // Element name of an alarm type in the document, or null for a type the document does not hold.
    static const char* TypeElementName(int alarmType);

private:
    int ReadDocument(const tinyxml2::XMLDocument& doc);

    std::map<std::string, std::unique_ptr<CAlarmLinkItem>> m_items; // byte-wise key order
    std::map<int, std::unique_ptr<ALARM_SET_INFO>> m_sets;
    std::string m_cursorKey;
    bool m_cursorValid = false;
    bool m_damaged = false;
};
