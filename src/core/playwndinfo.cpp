#include "core/playwndinfo.h"

#include "core/lockedvalue.h"

#include <cstring>

namespace {

CLockedValue<CPlayWndInfo::DeviceNameLookup>& Lookup()
{
    static CLockedValue<CPlayWndInfo::DeviceNameLookup> lookup;
    return lookup;
}

} // namespace

CPlayWndInfo::CPlayWndInfo(int wndIndex, int pageNo) : nWndIndex(wndIndex), nPageNo(pageNo)
{
    Reset();
}

void CPlayWndInfo::Reset()
{
    nPlayStatus = 0;
    nState = 0;
    nWndType = 0;
    nStreamType = 0;
    bRestore = false;
    nDevId = 0;
    nChannel = 0;
    nSpeed = 1024;
    nEntryValue[0] = nEntryValue[1] = 0;
    nNerverFocus = 0;
    nSessionId = 0;
    nMoreEntryValue[0] = nMoreEntryValue[1] = nMoreEntryValue[2] = 0;
    nSeekTime = 0;
    bByTime = false;
    bOpened = false;
    bLocalRecord = false;
    bSoundOn = false;
    bLocalChannel = false;
    nFunctionMode = -1;
    bReplyPending = false;
    nAlarmStart = 0;
    nAlarmDuration = 0;
    pDecoder = nullptr;
    nPlayType = 0;
    nOpenExtra = 0;
    bReconnect = false;
    nRequestKind = 0;
    nStartTime = nEndTime = nCurTime = 0;
    bSeeking = false;
    bInRange = false;
    bPairOwner = false;
    pPartner = nullptr;
    m_frame.reset();
    strTitle.clear();
}

CPlayWndInfo* CPlayWndInfo::SetWindow(quint64 nativeWnd)
{
    nNativeWnd = nativeWnd;
    return this;
}

CPlayWndInfo* CPlayWndInfo::CopyFrom(const CPlayWndInfo& other)
{
    if (&other == this)
        return this;
    nPlayStatus = other.nPlayStatus;
    nState = other.nState;
    nWndType = other.nWndType;
    nStreamType = other.nStreamType;
    bRestore = other.bRestore;
    nDevId = other.nDevId;
    nChannel = other.nChannel;
    nSpeed = other.nSpeed;
    nEntryValue[0] = other.nEntryValue[0];
    nEntryValue[1] = other.nEntryValue[1];
    nSessionId = other.nSessionId;
    for (int i = 0; i < 3; ++i)
        nMoreEntryValue[i] = other.nMoreEntryValue[i];
    bByTime = other.bByTime;
    bOpened = other.bOpened;
    nAlarmStart = other.nAlarmStart;
    nAlarmDuration = other.nAlarmDuration;
    bLocalChannel = other.bLocalChannel;
    bLocalRecord = other.bLocalRecord;
    nPlayType = other.nPlayType;
    nOpenExtra = other.nOpenExtra;
    bReconnect = other.bReconnect;
    nRequestKind = other.nRequestKind;
    nStartTime = other.nStartTime;
    nEndTime = other.nEndTime;
    nCurTime = other.nCurTime;
    bSeeking = other.bSeeking;
    bInRange = other.bInRange;
    strTitle = other.strTitle;
    return this;
}

bool CPlayWndInfo::IsSameSource(const CPlayWndInfo& other) const
{
    return nStreamType == other.nStreamType && nDevId == other.nDevId && nChannel == other.nChannel;
}

bool CPlayWndInfo::IsChannel(int devId, int channel) const
{
    return nDevId == devId && nChannel == channel;
}

void CPlayWndInfo::SaveFrame(const uchar* picture)
{
    if (!picture)
        return;
    if (!m_frame)
        m_frame.reset(new uchar[kFrameBytes]);
    std::memcpy(m_frame.get(), picture, kFrameBytes);
}

bool CPlayWndInfo::GetDeviceName(QString& name) const
{
    const DeviceNameLookup lookup = Lookup().Get();
    QString found;
    if (!lookup || !lookup(nDevId, found))
        return false;
    name = found;
    return true;
}

void CPlayWndInfo::SetDeviceNameLookup(DeviceNameLookup lookup)
{
    Lookup().Set(std::move(lookup));
}
