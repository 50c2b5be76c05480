/*
 * Clears, marks and copies the state of one video window and keeps an optional copy of its
 * picture. Reset() gives the starting values, MarkReopen() sets up a live channel to be opened
 * later, and CopyFrom() moves the source part between records. Device names come from one look-up
 * shared by all records, which has to be installed first.
 */
#include "core/playwndinfo.h"

#include "core/lockedvalue.h"
#include "core/membercopy.h"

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

// Opens nothing. Fields not set here, such as nSessionId or strTitle, keep their values.
void CPlayWndInfo::MarkReopen(int devId, int channel, int streamType, int neverFocus, int playType)
{
    nDevId = devId;
    nChannel = channel;
    nWndType = 1;
    nStreamType = streamType;
    nState = 1;
    nPlayStatus = 1;
    bRestore = true;
    bReconnect = true;
    nPlayType = playType;
    nNerverFocus = neverFocus;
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
    nRecordGapFrom = 0;
    bSoundOn = false;
    bLocalChannel = false;
    nFunctionMode = -1;
    bReplyPending = false;
    nAlarmStart = 0;
    nAlarmDuration = 0;
    // The pointers here and below are only forgotten: nothing is released, and the partner's
    // record keeps its own link.
    pDecoder = nullptr;
    nPlayType = 0;
    nOpenExtra = 0;
    bReconnect = false;
    nLoggedOutLogin = 0;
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
    using W = CPlayWndInfo;
    // A new field is copied only when it is listed here. The decoder, partner, frame, sound and
    // pending seek stay with their window.
    CopyMembers(*this, other, &W::nPlayStatus, &W::nState, &W::nWndType, &W::nStreamType, &W::bRestore, &W::nDevId,
                &W::nChannel, &W::nSpeed, &W::nEntryValue, &W::nSessionId, &W::nMoreEntryValue, &W::bByTime,
                &W::bOpened, &W::nAlarmStart, &W::nAlarmDuration, &W::bLocalChannel, &W::bLocalRecord,
                &W::nRecordGapFrom, &W::nPlayType, &W::nOpenExtra, &W::bReconnect, &W::nLoggedOutLogin,
                &W::nRequestKind, &W::nStartTime, &W::nEndTime, &W::nCurTime, &W::bSeeking, &W::bInRange, &W::strTitle);
    return this;
}

bool CPlayWndInfo::IsSameSource(const CPlayWndInfo& other) const
{
    // Main and sub stream of one channel are different sources here, while IsChannel() takes them
    // as the same.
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
    // The picture must hold at least 345600 bytes (720 x 480); the buffer is reused until Reset().
    std::memcpy(m_frame.get(), picture, kFrameBytes);
}

bool CPlayWndInfo::GetDeviceName(QString& name) const
{
    // The look-up fills a separate string, so one that fails after writing to it still leaves name
    // unchanged.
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
