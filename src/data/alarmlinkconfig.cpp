/*
 * Holds alarm sources and per-type alarm sets in memory and moves them to and from an XML
 * document. Sources live in a map under a text key built from device, channel and channel type,
 * and the map owns them, so the pointers handed out last only until the entry is replaced or
 * removed. Loading fills the maps through the same create calls that other callers use, and
 * records whether the file was read fully. Saving consults that record before it builds a new
 * document. A stored key serves as the cursor for walking the sources.
 */
#include "data/alarmlinkconfig.h"

#include "data/xmldocfile.h"

#include <tinyxml2.h>

#include <cstring>

using namespace tinyxml2;

namespace {

// Alarm types in the order the document is written, and in the order the reader looks for them.
const int kWriteOrder[] = {1, 3, 0, 2, 4, 5, 7, 8};

// The position of each name is its index in the v array of ReadDocument, so reordering this list
// means changing the assignments there too.
const char* const kEventAttrs[] = {"AlarmRecord", "TimeBefore", "TimeAfter", "Emap",
                                   "Capture",     "Sound",      "WndCount",  "Open"};

// Leaves value unchanged and returns false when the attribute is absent, which lets callers chain
// several reads and stop at the first gap.
bool ReadAttr(const XMLElement* el, const char* name, int& value)
{
    const char* text = el->Attribute(name);
    if (!text)
        return false;
    value = CXmlDocFile::ToInt(text);
    return true;
}

} // namespace

// Reader and writer share these spellings, so they must stay exactly as they are: an element with
// another name is skipped on load without an error. Type 6 has no name and gives null.
const char* CAlarmLinkConfig::TypeElementName(int alarmType)
{
    switch (alarmType) {
    case 0: return "AlarmSensor";
    case 1: return "MotionDetecet";
    case 2: return "VideoShelter";
    case 3: return "VideoLost";
    case 4: return "DISKFul";
    case 5: return "DISKError";
    case 7: return "Disconnect";
    case 8: return "Analyze";
    default: return nullptr;
    }
}

// The separators keep 1,23 and 12,3 apart. Keys sort as text, so "10:0:0" comes before "2:0:0",
// and both walking and saving follow that order.
std::string CAlarmLinkConfig::MakeKey(int devId, int channel, int channelType)
{
    return std::to_string(devId) + ':' + std::to_string(channel) + ':' + std::to_string(channelType);
}

int CAlarmLinkConfig::Load(const char* path)
{
    if (!path)
        return CXmlDocFile::ErrNoPath;
    XMLDocument doc;
    const QString file = QString::fromUtf8(path);
    // Both failure cases return before ClearItems, so the sources already in memory survive a file
    // that is missing or cannot be read.
    switch (CXmlDocFile::Load(file, doc)) {
    case CXmlDocFile::Missing:
        m_damaged = false; // nothing on disk that a save could lose
        return CXmlDocFile::ErrFile;
    case CXmlDocFile::Unreadable: m_damaged = true; return CXmlDocFile::ErrFile;
    case CXmlDocFile::Loaded: break;
    }
    ClearItems();
    const int result = ReadDocument(doc);
    // After a failure part-way, the sources read so far stay in memory. The flag makes Save refuse
    // to replace the fuller file with them unless the caller agrees.
    m_damaged = (result != 0);
    if (m_damaged)
        CXmlDocFile::KeepAside(file);
    return result;
}

int CAlarmLinkConfig::ReadDocument(const XMLDocument& doc)
{
    const XMLElement* root = doc.FirstChildElement("AlarmLink");
    if (!root)
        return CXmlDocFile::ErrNoRoot;
    const int kMissing = -401;

    for (const XMLElement* dev = root->FirstChildElement("AlarmDevice"); dev;
         dev = dev->NextSiblingElement("AlarmDevice")) {
        int devId = 0, channel = 0, channelType = 0;
        if (!ReadAttr(dev, "DevID", devId) || !ReadAttr(dev, "Channel", channel)
            || !ReadAttr(dev, "ChannelType", channelType))
            return kMissing;
        // The map owns the item from here on, so the early returns below do not leak it. A later
        // AlarmDevice with the same three values replaces the earlier one.
        CAlarmLinkItem* item = Create(devId, channel, channelType);
        for (int type : {1, 3, 0, 2, 4, 5, 7, 8}) {
            const XMLElement* typeEl = dev->FirstChildElement(TypeElementName(type));
            if (!typeEl)
                continue;
            // CreateEvent starts from default settings. A type whose element is absent gets no
            // event at all, rather than a default one.
            CAlarmEventConfig* ev = item->CreateEvent(type);
            int v[8];
            for (int i = 0; i < 8; ++i) {
                // All eight attributes are required; one missing attribute stops the whole load
                // with -401, not just this element.
                if (!ReadAttr(typeEl, kEventAttrs[i], v[i]))
                    return kMissing;
            }
            ev->AlarmRecord = static_cast<int16_t>(v[0]);
            ev->TimeBefore = static_cast<int16_t>(v[1]);
            ev->TimeAfter = static_cast<int16_t>(v[2]);
            ev->Emap = static_cast<int16_t>(v[3]);
            ev->Capture = static_cast<int16_t>(v[4]);
            ev->Sound = static_cast<int16_t>(v[5]);
            ev->WndCount = v[6];
            ev->Open = static_cast<int16_t>(v[7]);

            for (const XMLElement* t = typeEl->FirstChildElement("Time"); t; t = t->NextSiblingElement("Time")) {
                int week = 0;
                DEFENCE_SECTION s;
                if (!ReadAttr(t, "Week", week) || !ReadAttr(t, "BeginHour", s.BeginHour)
                    || !ReadAttr(t, "BeginMin", s.BeginMin) || !ReadAttr(t, "BeginSec", s.BeginSec)
                    || !ReadAttr(t, "EndHour", s.EndHour) || !ReadAttr(t, "EndMin", s.EndMin)
                    || !ReadAttr(t, "EndSec", s.EndSec))
                    return kMissing;
                // The schedule has seven days; a section for any other day has nowhere to go.
                if (week < 0 || week >= DefenceTime::Days)
                    continue;
                // Slots are not numbered in the document, so sections are placed in reading order
                // and may be joined on the way.
                CAlarmEventConfig::MergeSection(ev->Time.Day[week], s);
            }
            for (const XMLElement* p = typeEl->FirstChildElement("Policy"); p; p = p->NextSiblingElement("Policy")) {
                ALARM_LINK_POLICY policy;
                int devIdP = 0, chan = 0, window = 0, stay = 0, preset = 0, decoder = 0, stream = 0;
                if (!ReadAttr(p, "DevID", devIdP) || !ReadAttr(p, "Channel", chan) || !ReadAttr(p, "window", window)
                    || !ReadAttr(p, "stayTime", stay) || !ReadAttr(p, "Prepoint", preset)
                    || !ReadAttr(p, "Decoder", decoder) || !ReadAttr(p, "Stream", stream))
                    return kMissing;
                policy.DevID = devIdP;
                policy.Channel = static_cast<int16_t>(chan);
                policy.window = static_cast<int16_t>(window);
                policy.stayTime = stay;
                policy.Prepoint = static_cast<int16_t>(preset);
                policy.Decoder = decoder;
                policy.Stream = stream;
                ev->AddPolicy(policy);
            }
        }
    }

    // The AlarmSet element is optional, and it is read after the devices, so a failure in a device
    // leaves the sets untouched.
    if (const XMLElement* set = root->FirstChildElement("AlarmSet")) {
        for (int type : {1, 3, 0, 2, 4, 5, 7, 8}) {
            const XMLElement* typeEl = set->FirstChildElement(TypeElementName(type));
            if (!typeEl)
                continue;
            ALARM_SET_INFO* info = CreateAlarmSet(type);
            int enable = 0, sound = 0, capture = 0;
            if (!ReadAttr(typeEl, "Enable", enable) || !ReadAttr(typeEl, "Sound", sound)
                || !ReadAttr(typeEl, "Capture", capture))
                return kMissing;
            info->Enable = static_cast<int16_t>(enable);
            info->Sound = static_cast<int16_t>(sound);
            info->Capture = static_cast<int16_t>(capture);
            // Unlike the three attributes above, SoundPath may be missing; the new set then keeps
            // its default.
            if (const char* soundPath = typeEl->Attribute("SoundPath"))
                info->SoundPath = CXmlDocFile::Cut(QString::fromUtf8(soundPath), 256);
        }
    }
    return 0;
}

int CAlarmLinkConfig::Save(const char* path, bool overwriteDamaged)
{
    // Any nonzero code from the check ends the save before a document is built, so the file is not
    // touched.
    if (const int refused = CXmlDocFile::CheckSave(path != nullptr, m_damaged, overwriteDamaged))
        return refused;
    XMLDocument doc;
    XMLElement* root = CXmlDocFile::BeginRoot(doc, "UTF-8", "AlarmLink");

    XMLElement* setEl = doc.NewElement("AlarmSet");
    root->InsertEndChild(setEl);
    // Only the types in kWriteOrder are written, so a set created for another type, such as 6,
    // stays in memory only. This also keeps a null name from reaching NewElement.
    for (int type : kWriteOrder) {
        const ALARM_SET_INFO* info = GetAlarmSet(type);
        if (!info)
            continue;
        XMLElement* el = doc.NewElement(TypeElementName(type));
        el->SetAttribute("Enable", int(info->Enable));
        el->SetAttribute("Sound", int(info->Sound));
        el->SetAttribute("Capture", int(info->Capture));
        // The temporary UTF-8 buffer lives until the end of this statement, which is enough
        // because tinyxml2 copies the attribute text.
        el->SetAttribute("SoundPath", CXmlDocFile::Cut(info->SoundPath, 256).toUtf8().constData());
        setEl->InsertEndChild(el);
    }

    for (const auto& entry : m_items) {
        const CAlarmLinkItem* item = entry.second.get();
        XMLElement* dev = doc.NewElement("AlarmDevice");
        // Written as unsigned, so a device id of -1 appears as 4294967295.
        dev->SetAttribute("DevID", static_cast<unsigned>(item->GetDevId()));
        dev->SetAttribute("Channel", item->GetChannel());
        dev->SetAttribute("ChannelType", item->GetChannelType());
        root->InsertEndChild(dev);
        for (int type : kWriteOrder) {
            CAlarmEventConfig* ev = item->GetEvent(type);
            if (!ev)
                continue;
            XMLElement* el = doc.NewElement(TypeElementName(type));
            el->SetAttribute("AlarmRecord", int(ev->AlarmRecord));
            el->SetAttribute("TimeBefore", int(ev->TimeBefore));
            el->SetAttribute("TimeAfter", int(ev->TimeAfter));
            el->SetAttribute("Emap", int(ev->Emap));
            el->SetAttribute("Capture", int(ev->Capture));
            el->SetAttribute("Sound", int(ev->Sound));
            el->SetAttribute("WndCount", ev->WndCount);
            el->SetAttribute("Open", int(ev->Open));
            dev->InsertEndChild(el);
            for (int d = 0; d < DefenceTime::Days; ++d) {
                for (const DEFENCE_SECTION& s : ev->Time.Day[d]) {
                    // Skips unused slots, whose begin equals their end, and sections that end
                    // before they begin.
                    if (s.Begin() >= s.End())
                        continue;
                    XMLElement* t = doc.NewElement("Time");
                    t->SetAttribute("Week", d);
                    t->SetAttribute("BeginHour", s.BeginHour);
                    t->SetAttribute("BeginSec", s.BeginSec);
                    t->SetAttribute("BeginMin", s.BeginMin);
                    t->SetAttribute("EndHour", s.EndHour);
                    t->SetAttribute("EndSec", s.EndSec);
                    t->SetAttribute("EndMin", s.EndMin);
                    el->InsertEndChild(t);
                }
            }
            ALARM_LINK_POLICY p;
            // This walk uses the event's own cursor, so saving ends any policy walk a caller has
            // in progress. The sources are iterated directly on the map, which leaves the
            // GetFirstItem cursor alone.
            for (int r = ev->GetFirstPolicy(p); r == 0; r = ev->GetNextPolicy(p)) {
                XMLElement* pe = doc.NewElement("Policy");
                pe->SetAttribute("DevID", static_cast<unsigned>(p.DevID));
                pe->SetAttribute("Channel", int(p.Channel));
                pe->SetAttribute("window", int(p.window));
                pe->SetAttribute("Prepoint", int(p.Prepoint));
                pe->SetAttribute("stayTime", p.stayTime);
                pe->SetAttribute("Decoder", static_cast<unsigned>(p.Decoder));
                pe->SetAttribute("DecoderChanner", int(p.DecoderChanner));
                pe->SetAttribute("Stream", p.Stream);
                el->InsertEndChild(pe);
            }
        }
    }

    return CXmlDocFile::SaveResult(QString::fromUtf8(path), doc, m_damaged);
}

CAlarmLinkItem* CAlarmLinkConfig::Find(int devId, int channel, int channelType) const
{
    const auto it = m_items.find(MakeKey(devId, channel, channelType));
    return it == m_items.end() ? nullptr : it->second.get();
}

bool CAlarmLinkConfig::Exists(int devId, int channel, int channelType) const
{
    return Find(devId, channel, channelType) != nullptr;
}

// Replaces and destroys a source already stored under the same key, so use Find first to keep an
// existing one. The map owns the result.
CAlarmLinkItem* CAlarmLinkConfig::Create(int devId, int channel, int channelType)
{
    auto* item = new CAlarmLinkItem(devId, channel, channelType);
    Insert(item);
    return item;
}

// Takes ownership of an item allocated with new, and destroys a different item already stored
// under its key. Null is ignored.
void CAlarmLinkConfig::Insert(CAlarmLinkItem* item)
{
    if (!item)
        return;
    auto& slot = m_items[MakeKey(item->GetDevId(), item->GetChannel(), item->GetChannelType())];
    // Resetting a unique_ptr to the pointer it already holds would delete the item and leave the
    // slot dangling.
    if (slot.get() != item)
        slot.reset(item);
}

int CAlarmLinkConfig::Remove(int devId, int channel, int channelType)
{
    return m_items.erase(MakeKey(devId, channel, channelType)) ? 0 : -1;
}

void CAlarmLinkConfig::ClearItems()
{
    m_items.clear();
    m_cursorValid = false;
}

CAlarmLinkItem* CAlarmLinkConfig::GetFirstItem()
{
    if (m_items.empty()) {
        m_cursorValid = false;
        return nullptr;
    }
    m_cursorKey = m_items.begin()->first;
    m_cursorValid = true;
    return m_items.begin()->second.get();
}

// Returns the first source whose key is greater than the cursor key. If the current source was
// removed, the walk simply goes on with the next one; sources added with a smaller key are not
// visited. After the end it returns null until GetFirstItem is called again.
CAlarmLinkItem* CAlarmLinkConfig::GetNextItem()
{
    if (!m_cursorValid)
        return nullptr;
    // The cursor is kept as a key so that removing items during a walk cannot leave it dangling.
    const auto it = m_items.upper_bound(m_cursorKey);
    if (it == m_items.end()) {
        m_cursorValid = false;
        return nullptr;
    }
    m_cursorKey = it->first;
    return it->second.get();
}

// Makes deep copies, so the two configurations share no sources or sets. Pointers obtained earlier
// from this object become invalid, and its item cursor is reset. The damaged flag is not copied.
int CAlarmLinkConfig::CopyFrom(const CAlarmLinkConfig* other)
{
    if (!other)
        return -1;
    // Without this check the clearing below would destroy the source before it is copied.
    if (other == this)
        return 0;
    ClearItems();
    ClearAlarmSets();
    for (const auto& entry : other->m_items) {
        if (CAlarmLinkItem* clone = entry.second->Clone())
            Insert(clone);
    }
    for (const auto& entry : other->m_sets)
        m_sets[entry.first] = std::make_unique<ALARM_SET_INFO>(*entry.second);
    return 0;
}

// The caller owns the returned object.
CAlarmLinkConfig* CAlarmLinkConfig::Clone() const
{
    auto* copy = new CAlarmLinkConfig();
    copy->CopyFrom(this);
    return copy;
}

// Replaces an existing set of this type with a fresh one, so earlier pointers to it become
// invalid.
ALARM_SET_INFO* CAlarmLinkConfig::CreateAlarmSet(int alarmType)
{
    auto& slot = m_sets[alarmType];
    slot = std::make_unique<ALARM_SET_INFO>(alarmType);
    return slot.get();
}

ALARM_SET_INFO* CAlarmLinkConfig::GetAlarmSet(int alarmType) const
{
    const auto it = m_sets.find(alarmType);
    return it == m_sets.end() ? nullptr : it->second.get();
}

int CAlarmLinkConfig::RemoveAlarmSet(int alarmType)
{
    return m_sets.erase(alarmType) ? 0 : -1;
}

void CAlarmLinkConfig::ClearAlarmSets()
{
    m_sets.clear();
}
