// Run-time maps of the store: nothing here is written to disk.
#include "data/organizationdata.h"

#include "data/datahelpers.h"
#include "core/initlanguage.h"

#include <algorithm>
#include <cstring>

namespace {

using Guard = std::lock_guard<std::mutex>;

// Text of a fixed field that the SDK may fill to the last byte without a terminator.
QByteArray FixedText(const char* field, size_t size)
{
    return QByteArray(field, int(strnlen(field, size)));
}

bool SameAddress(const SEARCH_DEVICE_RESULT& a, const SEARCH_DEVICE_RESULT& b)
{
    return FixedText(a.Address, sizeof(a.Address)) == FixedText(b.Address, sizeof(b.Address));
}

// Walks the groups in rising SDK number and returns the first match, so an address held under SDK
// 2 and SDK 5 gives the entry of SDK 2. The pointer leads into the stored vector, so the caller
// must hold m_searchLock until it has finished with it.
SEARCH_DEVICE_RESULT* FindResult(std::map<int, std::vector<SEARCH_DEVICE_RESULT>>& groups, const QByteArray& address)
{
    for (auto& group : groups) {
        for (SEARCH_DEVICE_RESULT& r : group.second) {
            if (FixedText(r.Address, sizeof(r.Address)) == address)
                return &r;
        }
    }
    return nullptr;
}

} // namespace

// Device 12 and channel 3 give "12:3". KeyOfDevice, RecordingChannelTitles and
// ClearDevicesRuntimeData split keys at the first colon, so a change of this form must be made in
// them too.
QByteArray COrganizationData::ChannelKey(int device, int channel)
{
    return QByteArray::number(device) + ':' + QByteArray::number(channel);
}

// Compares the whole text before the colon, not a prefix: for device 1 the key "1:4" matches and
// "12:4" does not. A key without a colon belongs to no device.
bool COrganizationData::KeyOfDevice(const QByteArray& key, int device)
{
    const int colon = key.indexOf(':');
    return colon >= 0 && key.left(colon) == QByteArray::number(device);
}

// ---------------------------------------------------------------- device states

int COrganizationData::GetDeviceState(int device)
{
    Guard lock(m_stateLock);
    auto it = m_deviceStates.find(device);
    return it == m_deviceStates.end() ? 0 : it->second;
}

void COrganizationData::SetDeviceState(int device, int state)
{
    Guard lock(m_stateLock);
    m_deviceStates[device] = state;
}

void COrganizationData::RemoveDeviceState(int device)
{
    Guard lock(m_stateLock);
    m_deviceStates.erase(device);
}

// ---------------------------------------------------------------- channel live states

bool COrganizationData::GetChannelState(const QByteArray& key, CHANNEL_LIVE_STATE* out)
{
    Guard lock(m_channelStateLock);
    return DataHelpers::CopyOut(m_channelStates, key, out) == 0;
}

void COrganizationData::SetChannelState(const QByteArray& key, CHANNEL_LIVE_STATE state)
{
    Guard lock(m_channelStateLock);
    m_channelStates[key] = state;
}

// Reads, changes and writes back under one lock, so no other writer can come in between. The
// callback gets a copy, which is a default state with known false when the key is new; if it
// returns false the copy is dropped and no entry is created. It runs with m_channelStateLock held,
// and that mutex is not recursive, so it must not call the channel state methods of the store.
bool COrganizationData::UpdateChannelState(const QByteArray& key,
                                           const std::function<bool(CHANNEL_LIVE_STATE&, bool known)>& change)
{
    Guard lock(m_channelStateLock);
    auto it = m_channelStates.find(key);
    const bool known = it != m_channelStates.end();
    CHANNEL_LIVE_STATE state = known ? it->second : CHANNEL_LIVE_STATE();
    if (!change(state, known))
        return false;
    m_channelStates[key] = state;
    return true;
}

// Edits the stored entries in place and reaches only channels that already have one; none is
// created. The callback runs under m_channelStateLock, with the same ban on calling back as in
// UpdateChannelState.
void COrganizationData::UpdateDeviceChannelStates(int device, const std::function<void(CHANNEL_LIVE_STATE&)>& change)
{
    Guard lock(m_channelStateLock);
    for (auto& entry : m_channelStates) {
        if (KeyOfDevice(entry.first, device))
            change(entry.second);
    }
}

// ---------------------------------------------------------------- talk abilities

int COrganizationData::SetTalkAbility(int device, const TALK_ABILITY& block)
{
    Guard lock(m_talkLock);
    m_talk[device] = block;
    return 0;
}

// Success does not mean that audioType was found: without a match the first parameter set is
// returned, so a caller that needs the exact type must check AudioType in the result. With types 2
// and 7 stored, asking for 7 gives the second set and asking for 5 gives the first. The result is
// -1 only when the device has no block or its Count is not positive.
int COrganizationData::GetTalkParam(int device, int audioType, TALK_PARAM* out)
{
    Guard lock(m_talkLock);
    auto it = m_talk.find(device);
    if (it == m_talk.end() || it->second.Count <= 0)
        return -1;
    const TALK_ABILITY& block = it->second;
    // Count is stored as it was handed in, so it is limited to the array size before it is used as
    // a loop bound.
    const int count = std::min<int>(block.Count, int(std::size(block.Params)));
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        if (block.Params[i].AudioType == audioType) {
            chosen = i;
            break;
        }
    }
    if (out)
        *out = block.Params[chosen];
    return 0;
}

int COrganizationData::GetTalkAbility(int device, TALK_ABILITY* out)
{
    Guard lock(m_talkLock);
    return DataHelpers::CopyOut(m_talk, device, out);
}

// ---------------------------------------------------------------- channel names

int COrganizationData::GetChannelNames(int device, VG_CHANNELNAME_CFG* out)
{
    Guard lock(m_nameLock);
    return DataHelpers::CopyOut(m_channelNames, device, out);
}

int COrganizationData::SetChannelNames(int device, const VG_CHANNELNAME_CFG& names)
{
    Guard lock(m_nameLock);
    m_channelNames[device] = names;
    return 0;
}

void COrganizationData::SetReportedMac(int device, const QString& mac)
{
    Guard lock(m_nameLock);
    m_reportedMacs[device] = mac;
}

QString COrganizationData::ReportedMac(int device)
{
    Guard lock(m_nameLock);
    const auto it = m_reportedMacs.find(device);
    return it == m_reportedMacs.end() ? QString() : it->second;
}

// The stored name wins if the index lies inside the table and the name is not empty. Otherwise the
// title is the translated word followed by index + 1, as indexes start at 0: index 3 ends in 4.
// The inner block releases m_nameLock before the translator is called.
QString COrganizationData::GetChannelName(int device, int index)
{
    {
        Guard lock(m_nameLock);
        auto it = m_channelNames.find(device);
        if (it != m_channelNames.end() && index >= 0 && index < int(std::size(it->second.Entries))) {
            const VG_CHANNELNAME_ENTRY& entry = it->second.Entries[index];
            const QByteArray name = FixedText(entry.Name, sizeof(entry.Name));
            if (!name.isEmpty())
                return QString::fromUtf8(name);
        }
    }
    return CInitLanguage::GetInstance()->Translate(QStringLiteral("Channel")) + QString::number(index + 1);
}

// An empty result means that GetDeviceTitle found no device, or one with neither name nor address.
// No channel title is built from the channel name alone.
QString COrganizationData::GetChannelTitle(int device, int index)
{
    const QString name = GetDeviceTitle(device);
    if (name.isEmpty())
        return QString();
    return ChannelTitleText(name, GetChannelName(device, index));
}

QString COrganizationData::DeviceTitle(const DEVICE_INFO& device)
{
    const QString name = QString::fromUtf8(device.DevName, int(strnlen(device.DevName, sizeof device.DevName)));
    if (!name.isEmpty())
        return name;
    return QString::fromUtf8(device.Adress, int(strnlen(device.Adress, sizeof device.Adress)));
}

QString COrganizationData::GetDeviceTitle(int device)
{
    const DEVICE_INFO* dev = GetDevice(device);
    if (!dev)
        return QString();
    // The title is copied into its own QString before Release, because the record must not be read
    // once this reference has been given back.
    const QString name = DeviceTitle(*dev);
    dev->Release();
    return name;
}

// Keeps the device name from appearing twice. For device "Gate", channel "Gate 2" is returned
// unchanged, while "Gate2" becomes "Gate:Gate2": the character after the prefix is a digit, so the
// prefix is taken as part of a longer word. Only the comparison uses the trimmed name; the joined
// text keeps the device name as given.
QString COrganizationData::ChannelTitleText(const QString& device, const QString& channel)
{
    const QString name = device.trimmed();
    if (!name.isEmpty() && channel.startsWith(name)
        && (channel.size() == name.size() || !channel.at(name.size()).isLetterOrNumber()))
        return channel;
    // Passing both texts to one arg call fills the two places in a single pass, so a "%2" inside a
    // device name is not replaced by the channel.
    return QStringLiteral("%1:%2").arg(device, channel);
}

// ---------------------------------------------------------------- presets and cruises

bool COrganizationData::HasPresets(const QByteArray& key)
{
    Guard lock(m_presetLock);
    return m_presets.count(key) != 0;
}

// True also for a channel whose tracks are all gone. SetCruises with no tracks and ClearCruise
// both leave the key in place; ClearCruises removes it.
bool COrganizationData::HasCruises(const QByteArray& key)
{
    Guard lock(m_cruiseLock);
    return m_cruises.count(key) != 0;
}

// The caller puts the wanted number in point->PresetNo and gets the whole stored point back in the
// same object. When nothing matches, the object is left as it was.
bool COrganizationData::GetPreset(const QByteArray& key, PRESET_POINT* point)
{
    if (!point)
        return false;
    Guard lock(m_presetLock);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return false;
    for (const PRESET_POINT& p : it->second) {
        if (p.PresetNo == point->PresetNo) {
            *point = p;
            return true;
        }
    }
    return false;
}

bool COrganizationData::GetPresetList(const QByteArray& key, PRESET_LIST_BUFFER* out)
{
    Guard lock(m_presetLock);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return false;
    if (out) {
        // A list longer than the fixed buffer is cut to its size, and Count gives the number of
        // items copied, not the number stored.
        const size_t count = std::min(it->second.size(), std::size(out->Items));
        out->Count = int32_t(count);
        std::copy_n(it->second.begin(), count, out->Items);
    }
    return true;
}

// Merges a filled list into the stored one: known numbers are overwritten, new ones are appended,
// and stored presets that the list does not name stay. With 1 and 2 stored, a list of 2 and 3
// leaves 1, 2 and 3. Only a Count of zero or less empties the list.
void COrganizationData::SetPresetList(const QByteArray& key, const PRESET_LIST_BUFFER& list)
{
    if (list.Count <= 0) {
        Guard lock(m_presetLock);
        m_presets[key].clear();
        return;
    }
    const int count = std::min<int>(list.Count, int(std::size(list.Items)));
    // SetPreset takes m_presetLock itself for each item, so the lock must not be held here. A
    // reader may therefore see the list partly merged.
    for (int i = 0; i < count; ++i)
        SetPreset(key, list.Items[i]);
}

// Keeps PresetNo unique within a channel by overwriting a match. GetPreset, RemovePreset and
// UpdatePresetValues stop at the first match and rely on this.
void COrganizationData::SetPreset(const QByteArray& key, const PRESET_POINT& point)
{
    Guard lock(m_presetLock);
    auto& list = m_presets[key];
    for (PRESET_POINT& p : list) {
        if (p.PresetNo == point.PresetNo) {
            p = point;
            return;
        }
    }
    list.push_back(point);
}

void COrganizationData::RemovePreset(const QByteArray& key, const PRESET_POINT& point)
{
    Guard lock(m_presetLock);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    auto& list = it->second;
    auto pos = std::find_if(list.begin(), list.end(),
                            [&](const PRESET_POINT& p) { return p.PresetNo == point.PresetNo; });
    if (pos != list.end())
        list.erase(pos);
}

// Copies only the speed and the dwell time, so the other fields of the stored preset survive. An
// unknown channel or preset number is ignored, not added.
void COrganizationData::UpdatePresetValues(const QByteArray& key, const PRESET_POINT& point)
{
    Guard lock(m_presetLock);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    for (PRESET_POINT& p : it->second) {
        if (p.PresetNo == point.PresetNo) {
            p.Speed = point.Speed;
            p.DwellSeconds = point.DwellSeconds;
            return;
        }
    }
}

// A cruise may visit one preset several times, so every visit in each track of the channel is
// removed: points 3, 5, 3 without preset 3 leave just 5. A track that loses its last point stays
// as an empty track. The preset list itself is not touched; that is the work of RemovePreset.
void COrganizationData::RemovePresetFromCruises(const QByteArray& key, const PRESET_POINT& point)
{
    Guard lock(m_cruiseLock);
    auto it = m_cruises.find(key);
    if (it == m_cruises.end())
        return;
    for (auto& track : it->second) {
        auto& points = track.second;
        points.erase(std::remove_if(points.begin(), points.end(),
                                    [&](const PRESET_POINT& p) { return p.PresetNo == point.PresetNo; }),
                     points.end());
    }
}

// Creates the channel entry and the track on first use and always appends, so the order of calls
// is the order of the points and repeated presets are kept.
void COrganizationData::AddCruisePoint(const QByteArray& key, const CRUISE_POINT_KEY& point)
{
    Guard lock(m_cruiseLock);
    m_cruises[key][point.CruiseNo].push_back(point.Point);
}

// An index of -1 selects the first point with the given preset number; an index from 0 upwards
// selects by position and ignores that number. In a track of presets 3, 5, 3, index -1 with preset
// 3 removes the first point, and index 2 removes the last. Other indexes change nothing.
void COrganizationData::RemoveCruisePoint(const QByteArray& key, const CRUISE_POINT_KEY& point, int index)
{
    Guard lock(m_cruiseLock);
    auto it = m_cruises.find(key);
    if (it == m_cruises.end())
        return;
    auto track = it->second.find(point.CruiseNo);
    if (track == it->second.end())
        return;
    auto& points = track->second;
    if (index == -1) {
        const uint8_t presetNo = point.Point.PresetNo;
        auto pos = std::find_if(points.begin(), points.end(),
                                [&](const PRESET_POINT& p) { return p.PresetNo == presetNo; });
        if (pos != points.end())
            points.erase(pos);
    } else if (index >= 0 && size_t(index) < points.size()) {
        points.erase(points.begin() + index);
    }
}

void COrganizationData::ClearCruise(const QByteArray& key, int cruise)
{
    Guard lock(m_cruiseLock);
    auto it = m_cruises.find(key);
    if (it != m_cruises.end())
        it->second.erase(int16_t(cruise));
}

void COrganizationData::ClearCruises(const QByteArray& key)
{
    Guard lock(m_cruiseLock);
    m_cruises.erase(key);
}

// Replaces all tracks of the channel. Clearing through the reference keeps the key, so a list
// without tracks still makes HasCruises true.
void COrganizationData::SetCruises(const QByteArray& key, const CRUISE_LIST_BUFFER& list)
{
    Guard lock(m_cruiseLock);
    auto& tracks = m_cruises[key];
    tracks.clear();
    const int trackCount = std::clamp<int>(list.TrackCount, 0, int(std::size(list.Tracks)));
    for (int i = 0; i < trackCount; ++i) {
        const CRUISE_TRACK_BUFFER& track = list.Tracks[i];
        const int pointCount = std::min<int>(track.PointCount, int(std::size(track.Points)));
        // The track entry is made by the first point added, so a track without points is not
        // stored and GetCruiseTrack answers -1 for it. Two buffers with the same CruiseNo end up
        // joined in one track.
        for (int j = 0; j < pointCount; ++j)
            tracks[int16_t(track.CruiseNo)].push_back(track.Points[j]);
    }
}

// Appends to out without clearing it. The return value is the number of points in this track, not
// the new size of out, and is 0 both for an unknown track and for an empty one.
int COrganizationData::GetCruisePoints(const QByteArray& key, int cruise, std::vector<PRESET_POINT>* out)
{
    Guard lock(m_cruiseLock);
    auto it = m_cruises.find(key);
    if (it == m_cruises.end())
        return 0;
    auto track = it->second.find(int16_t(cruise));
    if (track == it->second.end())
        return 0;
    if (out)
        out->insert(out->end(), track->second.begin(), track->second.end());
    return int(track->second.size());
}

// Unlike GetCruisePoints, this tells a missing track (-1) from an empty one (0 with PointCount 0).
// Only PointCount and Points are written, and points that do not fit the buffer are left out.
int COrganizationData::GetCruiseTrack(const QByteArray& key, int cruise, CRUISE_TRACK_BUFFER* out)
{
    Guard lock(m_cruiseLock);
    auto it = m_cruises.find(key);
    if (it == m_cruises.end())
        return -1;
    auto track = it->second.find(int16_t(cruise));
    if (track == it->second.end())
        return -1;
    if (out) {
        const size_t count = std::min(track->second.size(), std::size(out->Points));
        out->PointCount = uint8_t(count);
        std::copy_n(track->second.begin(), count, out->Points);
    }
    return 0;
}

// ---------------------------------------------------------------- PTZ function state

int COrganizationData::GetPtzState(const QByteArray& key, PTZ_STATE* out)
{
    Guard lock(m_ptzLock);
    return DataHelpers::CopyOut(m_ptz, key, out);
}

int COrganizationData::SetPtzState(const QByteArray& key, PTZ_STATE state)
{
    Guard lock(m_ptzLock);
    m_ptz[key] = state;
    return 0;
}

// ---------------------------------------------------------------- instant playback and recording

bool COrganizationData::IsInstantPlayback(const QByteArray& key)
{
    Guard lock(m_playbackLock);
    auto it = m_instantPlayback.find(key);
    return it != m_instantPlayback.end() && it->second.Replay;
}

int COrganizationData::GetInstantPlaybackValue(const QByteArray& key)
{
    Guard lock(m_playbackLock);
    auto it = m_instantPlayback.find(key);
    return it == m_instantPlayback.end() ? 0 : it->second.WindowCode;
}

// A windowCode of 0 means "keep the stored one". After a call with true and 5, a call with false
// and 0 ends the replay while GetInstantPlaybackValue still gives 5.
int COrganizationData::SetInstantPlayback(const QByteArray& key, bool flag, int windowCode)
{
    Guard lock(m_playbackLock);
    INSTANT_PLAYBACK_ENTRY& entry = m_instantPlayback[key];
    entry.Replay = flag;
    if (windowCode != 0)
        entry.WindowCode = windowCode;
    return 0;
}

bool COrganizationData::IsChannelRecording(const QByteArray& key)
{
    Guard lock(m_recordLock);
    auto it = m_recording.find(key);
    return it != m_recording.end() && it->second;
}

int COrganizationData::SetChannelRecording(const QByteArray& key, bool flag)
{
    Guard lock(m_recordLock);
    m_recording[key] = flag;
    return 0;
}

// Returns a copy, so the caller can walk it without holding m_recordLock. Channels that have
// stopped recording are included with a false flag.
std::vector<std::pair<QByteArray, bool>> COrganizationData::RecordingEntries()
{
    Guard lock(m_recordLock);
    return {m_recording.begin(), m_recording.end()};
}

// Works on the copy from RecordingEntries because GetChannelTitle takes other locks, which are
// thus never taken under m_recordLock. A device of 0 or less selects all devices. The key "12:3"
// is split into device 12 and channel index 3.
QStringList COrganizationData::RecordingChannelTitles(int device)
{
    QStringList titles;
    for (const auto& entry : RecordingEntries()) {
        const QByteArray& key = entry.first;
        const int colon = key.indexOf(':');
        if (!entry.second || colon <= 0)
            continue;
        const int id = int(key.left(colon).toLongLong());
        if (device <= 0 || id == device)
            titles << GetChannelTitle(id, key.mid(colon + 1).toInt());
    }
    return titles;
}

// ---------------------------------------------------------------- LAN search results

void COrganizationData::ClearSearchResults()
{
    Guard lock(m_searchLock);
    m_searchResults.clear();
}

// Stores an answer under its SDK number, and what happens to a repeated address depends on that
// number. SDK 1 gives way to a match in any group, its own included. SDK 3 gives way to a match
// under SDK 11. The remaining cases look only inside their own group.
void COrganizationData::AddSearchResult(SEARCH_DEVICE_RESULT result)
{
    Guard lock(m_searchLock);
    const int g = result.SdkNo;
    auto sameAs = [&](const SEARCH_DEVICE_RESULT& r) { return SameAddress(r, result); };
    if (g == 1) {
        // SDK 1 never duplicates an answer another SDK already gave.
        for (const auto& group : m_searchResults) {
            if (std::any_of(group.second.begin(), group.second.end(), sameAs))
                return;
        }
        m_searchResults[1].push_back(result);
        return;
    }
    if (g == 3) {
        auto g11 = m_searchResults.find(11);
        if (g11 != m_searchResults.end() && std::any_of(g11->second.begin(), g11->second.end(), sameAs))
            return;
    }
    auto& group = m_searchResults[g];
    // A repeated answer in the same group replaces the earlier one, so the newest data wins. Group
    // 0 is the exception and keeps its first answer.
    auto pos = std::find_if(group.begin(), group.end(), sameAs);
    if (pos == group.end())
        group.push_back(result);
    else if (g != 0)
        *pos = result;
}

std::vector<SEARCH_DEVICE_RESULT> COrganizationData::SearchResults(int sdk)
{
    Guard lock(m_searchLock);
    auto it = m_searchResults.find(sdk);
    return it == m_searchResults.end() ? std::vector<SEARCH_DEVICE_RESULT>() : it->second;
}

// Takes the address in dev as the search key and fills in the connection fields from the stored
// answer, with the SDK number going into DevFac. Fields not assigned below keep the caller's
// values, and on -1 dev is unchanged.
int COrganizationData::FindSearchResult(DEVICE_INFO* dev)
{
    if (!dev)
        return -1;
    Guard lock(m_searchLock);
    const SEARCH_DEVICE_RESULT* r = FindResult(m_searchResults, FixedText(dev->Adress, sizeof(dev->Adress)));
    if (!r)
        return -1;
    using DataHelpers::CopyText;
    // The fields of an answer may lack a terminator, so each passes through FixedText to become a
    // proper C string before it is copied.
    CopyText(dev->DevName, FixedText(r->DevName, sizeof(r->DevName)).constData());
    CopyText(dev->Adress, FixedText(r->Address, sizeof(r->Address)).constData());
    CopyText(dev->MAC, FixedText(r->MAC, sizeof(r->MAC)).constData());
    CopyText(dev->UserName, FixedText(r->UserName, sizeof(r->UserName)).constData());
    CopyText(dev->PassWord, FixedText(r->PassWord, sizeof(r->PassWord)).constData());
    dev->Port = r->Port;
    dev->DevFac = r->SdkNo;
    dev->DevType = r->DevType;
    return 0;
}

int COrganizationData::FindSearchResultByIp(SEARCH_DEVICE_RESULT* result)
{
    if (!result)
        return -1;
    Guard lock(m_searchLock);
    const SEARCH_DEVICE_RESULT* r = FindResult(m_searchResults, FixedText(result->Address, sizeof(result->Address)));
    if (!r)
        return -1;
    *result = *r;
    return 0;
}

// Changes the address and port in both places where an answer holds them, the plain fields and the
// raw NetConfig block, so that the two stay in step. The entry remains in its SDK group, and later
// searches must use the new address.
int COrganizationData::UpdateSearchResultNet(const char* oldAddress, const char* newAddress, int newPort)
{
    if (!oldAddress || !newAddress)
        return -1;
    Guard lock(m_searchLock);
    SEARCH_DEVICE_RESULT* r = FindResult(m_searchResults, QByteArray(oldAddress));
    if (!r)
        return -1;
    // This bounded copy feeds both the text field and the four bytes below, so both come from the
    // same text.
    char address[21];
    DataHelpers::CopyText(address, newAddress);
    DataHelpers::CopyText(r->Address, address);
    r->Port = newPort;
    // Copied as bytes because the offset inside the block need not be aligned for an int. The port
    // takes sizeof(int) bytes in the byte order of the machine.
    memcpy(r->NetConfig + kNetBlockPortOffset, &newPort, sizeof(newPort));
    const QList<QByteArray> parts = QByteArray(address).split('.');
    // Four bytes are written in every case. Parts missing from the text become 0, so no byte of
    // the former address remains in the block.
    for (int i = 0; i < 4; ++i)
        r->NetConfig[kNetBlockIpOffset + i] = uint8_t(i < parts.size() ? DataHelpers::ToInt(parts[i].constData()) : 0);
    return 0;
}

// Works the other way round from UpdateSearchResultNet: the raw block is the source, and the
// dotted address text is built from its four address bytes. netBlock must hold at least
// kNetConfigBlockSize bytes, since that many are copied.
int COrganizationData::UpdateSearchResultOverNet(const char* oldAddress, const unsigned char* netBlock)
{
    if (!oldAddress || !netBlock)
        return -1;
    Guard lock(m_searchLock);
    SEARCH_DEVICE_RESULT* r = FindResult(m_searchResults, QByteArray(oldAddress));
    if (!r)
        return -1;
    const unsigned char* ip = netBlock + kNetBlockIpOffset;
    const QByteArray dotted = QByteArray::number(ip[0]) + '.' + QByteArray::number(ip[1]) + '.'
        + QByteArray::number(ip[2]) + '.' + QByteArray::number(ip[3]);
    DataHelpers::CopyText(r->Address, dotted.constData());
    memcpy(r->NetConfig, netBlock, kNetConfigBlockSize);
    return 0;
}

// The search address is guarded by m_userLock, not by the m_searchLock that covers the results.
QString COrganizationData::SearchAddress() const
{
    std::lock_guard<std::mutex> lock(m_userLock);
    return m_searchAddress;
}

void COrganizationData::SetSearchAddress(const QString& address)
{
    std::lock_guard<std::mutex> lock(m_userLock);
    m_searchAddress = address;
}

// ---------------------------------------------------------------- SDK list

void COrganizationData::AddSdkInfo(int sdk, SDK_INFO info)
{
    Guard lock(m_sdkLock);
    m_sdks[sdk] = info;
}

int COrganizationData::GetSdkInfo(int sdk, SDK_INFO* out)
{
    Guard lock(m_sdkLock);
    return DataHelpers::CopyOut(m_sdks, sdk, out);
}

// Starts a walk that GetNextSdkInfo continues until it returns -1. The cursor belongs to the
// store, not to the caller, so two walks at the same time disturb each other.
int COrganizationData::GetFirstSdkInfo(SDK_INFO* out)
{
    {
        // The lock ends with this block because GetNextSdkInfo takes the same non-recursive mutex;
        // holding it across the call would block forever.
        Guard lock(m_sdkLock);
        m_sdkCursorValid = true;
        m_sdkCursor = std::numeric_limits<int>::min();
    }
    return GetNextSdkInfo(out);
}

int COrganizationData::GetNextSdkInfo(SDK_INFO* out)
{
    Guard lock(m_sdkLock);
    auto it = DataHelpers::StepWalk(m_sdks, &m_sdkCursor, &m_sdkCursorValid);
    if (it == m_sdks.end())
        return -1;
    if (out)
        *out = it->second;
    return 0;
}

// ---------------------------------------------------------------- video-wall links

void COrganizationData::SetVideoWallLink(int device, int value)
{
    Guard lock(m_videoWallLock);
    m_videoWall[device] = value;
}

// A stored link counts only while the device is logged in; otherwise the answer is 0, although the
// link stays stored. GetDeviceState has released its lock before m_videoWallLock is taken.
int COrganizationData::GetVideoWallState(int device)
{
    if (GetDeviceState(device) != DEVICE_STATE_LOGGED_IN)
        return 0;
    Guard lock(m_videoWallLock);
    auto it = m_videoWall.find(device);
    return it == m_videoWall.end() ? 0 : it->second;
}

// ---------------------------------------------------------------- device removal

void COrganizationData::ClearDevicesRuntimeData(const std::set<int>& devices)
{
    if (devices.empty())
        return;
    {
        Guard lock(m_stateLock);
        for (int device : devices)
            m_deviceStates.erase(device);
    }
    {
        Guard lock(m_talkLock);
        for (int device : devices)
            m_talk.erase(device);
    }
    {
        Guard lock(m_nameLock);
        for (int device : devices)
            m_channelNames.erase(device);
    }
    // One pass over the channel states for the whole list.
    Guard lock(m_channelStateLock);
    for (auto it = m_channelStates.begin(); it != m_channelStates.end();) {
        const int colon = it->first.indexOf(':');
        bool ok = false;
        const int device = colon > 0 ? it->first.left(colon).toInt(&ok) : 0;
        // The parsed number allows a quick look-up in the set, and KeyOfDevice then checks the
        // exact text. A key such as "07:1" parses as 7 but is kept, just as ClearDeviceRuntimeData
        // would keep it.
        if (ok && devices.count(device) && KeyOfDevice(it->first, device))
            it = m_channelStates.erase(it);
        else
            ++it;
    }
}

// Channel states have no index by device, so the whole map is walked; erase returns the next
// entry, which keeps the loop valid.
void COrganizationData::ClearDeviceRuntimeData(int device)
{
    RemoveDeviceState(device);
    {
        Guard lock(m_talkLock);
        m_talk.erase(device);
    }
    {
        Guard lock(m_nameLock);
        m_channelNames.erase(device);
    }
    Guard lock(m_channelStateLock);
    for (auto it = m_channelStates.begin(); it != m_channelStates.end();) {
        if (KeyOfDevice(it->first, device))
            it = m_channelStates.erase(it);
        else
            ++it;
    }
}
