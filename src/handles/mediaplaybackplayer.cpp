/*
 * Forwards each playback call to the decode channel that the shared pool keeps for a port. The
 * pool is asked again on each call, so a port without a channel answers false, 0 or -1, or does
 * nothing, instead of being a fault. The one state kept here is a table of file-end callbacks by
 * port, guarded by a mutex because the end is reported from another thread. Claim, Release and
 * CloseFile drop a port's entry before they touch the channel, so an end of the earlier file finds
 * nothing to call.
 */
#include "handles/mediaplaybackplayer.h"

#include "media/decodechannel.h"
#include "media/decodechannelpool.h"

namespace {
// The player's reason for a failed open (kPlaySdkQueryOpenState below 0).
ERecordFault FaultOf(int state)
{
    // These codes must follow the player's own numbering. A value without a case of its own, such
    // as -2, becomes Unreadable, so a new code still yields a fault.
    switch (state) {
    case -1: return ERecordFault::Missing;
    case -3: return ERecordFault::NotRecording;
    case -4: return ERecordFault::NoVideo;
    case -5: return ERecordFault::NoPictures;
    case -6: return ERecordFault::TooManyPictures;
    default: return ERecordFault::Unreadable;
    }
}
} // namespace

CMediaPlaybackPlayer::~CMediaPlaybackPlayer()
{
    // The channels belong to the pool and still hold this object as the user pointer of their
    // callback. Unhooking the playback ports here keeps a later file end from calling into a
    // destroyed player.
    for (int port = CDecodeChannelPool::kPlaybackBase; port < CDecodeChannelPool::kMaxChannels; ++port)
        if (CDecodeChannel* c = Channel(port))
            c->SetFileEndCallBack(0, nullptr, nullptr);
}

CDecodeChannel* CMediaPlaybackPlayer::Channel(int port)
{
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    return pool ? pool->GetChannel(port) : nullptr;
}

bool CMediaPlaybackPlayer::HasChannel(int port) const
{
    return Channel(port) != nullptr;
}

bool CMediaPlaybackPlayer::IsOpen(int port) const
{
    CDecodeChannel* c = Channel(port);
    return c && c->IsOpened();
}

// The lock ends before the channel's Claim, because the open function given by the playback handle
// calls SetFileEndCallback, which takes the same mutex; holding it across the call would deadlock.
quint64 CMediaPlaybackPlayer::Claim(int port, const std::function<bool()>& open)
{
    CDecodeChannel* c = Channel(port);
    if (!c)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileEnd.erase(port);
    }
    return c->Claim(open);
}

bool CMediaPlaybackPlayer::Release(int port, quint64 holder)
{
    CDecodeChannel* c = Channel(port);
    // The holder is compared before the callback is erased. Otherwise a late release by an earlier
    // holder would remove the file-end callback of whoever plays on the port now.
    if (!c || !c->Holds(holder))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileEnd.erase(port);
    }
    return c->Release(holder);
}

bool CMediaPlaybackPlayer::OpenFile(int port, int passThrough, const QString& path)
{
    CDecodeChannel* c = Channel(port);
    return c && c->OpenFile(0, passThrough, path.toUtf8().constData());
}

CPlaybackPlayer::SFileOpen CMediaPlaybackPlayer::FileOpen(int port) const
{
    SFileOpen out;
    CDecodeChannel* c = Channel(port);
    if (!c || !c->IsOpened())
        return out;
    // The state starts as indexed and is set to that again when the query fails, since a failed
    // query may leave the variable in an unknown state.
    int32_t state = kPlaySdkOpenIndexed;
    int length = 0;
    // A player that cannot tell is taken as open.
    if (!c->QueryInfo(0, kPlaySdkQueryOpenState, &state, int(sizeof state), &length))
        state = kPlaySdkOpenIndexed;
    if (state < 0) {
        out.failed = true;
        out.fault = FaultOf(state);
        return out;
    }
    // A picture is taken as shown when the player counts at least one. If it cannot count them, a
    // state past the opening one stands in for that.
    int32_t pictures = 0;
    out.shown = c->QueryInfo(0, kPlaySdkQueryPictureCount, &pictures, int(sizeof pictures), &length)
        ? pictures > 0
        : state != kPlaySdkOpenOpening;
    out.indexed = state == kPlaySdkOpenIndexed;
    return out;
}

bool CMediaPlaybackPlayer::CloseFile(int port)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileEnd.erase(port);
    }
    CDecodeChannel* c = Channel(port);
    return c && c->CloseFile(0);
}

void CMediaPlaybackPlayer::AddWindow(int port, int windowId)
{
    if (CDecodeChannel* c = Channel(port))
        c->AddWindow(windowId, 0, 2);
}

bool CMediaPlaybackPlayer::StartPlay(int port, int)
{
    CDecodeChannel* c = Channel(port);
    return c && c->StartPlay(0);
}

bool CMediaPlaybackPlayer::StopPlay(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->StopPlay(0);
}

bool CMediaPlaybackPlayer::Pause(int port, bool pause)
{
    CDecodeChannel* c = Channel(port);
    return c && c->Pause(0, pause);
}

bool CMediaPlaybackPlayer::SetPlayPos(int port, float position)
{
    CDecodeChannel* c = Channel(port);
    return c && c->SetPlayPos(0, position);
}

bool CMediaPlaybackPlayer::PlayFast(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->PlayFast(0);
}

bool CMediaPlaybackPlayer::PlaySlow(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->PlaySlow(0);
}

bool CMediaPlaybackPlayer::PlaySound(int port)
{
    CDecodeChannel* c = Channel(port);
    return c && c->PlaySound(0);
}

bool CMediaPlaybackPlayer::StopAllSound()
{
    return ::StopAllSound();
}

bool CMediaPlaybackPlayer::SetVolume(int port, int volume)
{
    CDecodeChannel* c = Channel(port);
    return c && c->SetVolume(0, volume);
}

int CMediaPlaybackPlayer::GetVolume(int port)
{
    CDecodeChannel* c = Channel(port);
    return c ? c->GetVolume(0) : 0;
}

bool CMediaPlaybackPlayer::CatchPic(int port, const QString& path, int type)
{
    CDecodeChannel* c = Channel(port);
    return c && c->CatchPic(0, path.toUtf8().constData(), type);
}

bool CMediaPlaybackPlayer::StartDataRecord(int port, const QString& path, int format)
{
    CDecodeChannel* c = Channel(port);
    if (!c || !c->StartDataRecord(0, path.toUtf8().constData(), format))
        return false;
    // The channel is marked as recording a clip only once the start succeeded, so a refused start
    // leaves the mark as it was.
    c->SetClipRecording(true);
    return true;
}

bool CMediaPlaybackPlayer::StopDataRecord(int port)
{
    CDecodeChannel* c = Channel(port);
    if (!c)
        return false;
    c->SetClipRecording(false);
    return c->StopDataRecord(0);
}

void CMediaPlaybackPlayer::DrawRect(int port, int windowId, QPoint p1, QPoint p2)
{
    if (CDecodeChannel* c = Channel(port))
        c->DrawRect(windowId, p1, p2);
}

void CMediaPlaybackPlayer::SetZoomRegion(int port, int windowId, QPoint p1, QPoint p2, bool enable)
{
    if (CDecodeChannel* c = Channel(port))
        c->SetZoomRegion(windowId, p1, p2, enable);
}

int CMediaPlaybackPlayer::PlaySdkNumber(int port) const
{
    CDecodeChannel* c = Channel(port);
    return c ? c->PlaySdkNumber() : -1;
}

void CMediaPlaybackPlayer::FileEnd(int port, void* user)
{
    auto* self = static_cast<CMediaPlaybackPlayer*>(user);
    std::function<void(int)> callback;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        auto it = self->m_fileEnd.find(port);
        if (it == self->m_fileEnd.end())
            return;
        // The callback is copied under the lock and run after it, so it may itself set or drop
        // callbacks here without deadlock.
        callback = it->second;
    }
    callback(port);
}

bool CMediaPlaybackPlayer::SetFileEndCallback(int port, std::function<void(int)> callback)
{
    CDecodeChannel* c = Channel(port);
    if (!c)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The entry is stored before the channel learns of FileEnd, so an end reported at once
        // already finds its callback.
        m_fileEnd[port] = std::move(callback);
    }
    return c->SetFileEndCallBack(0, &CMediaPlaybackPlayer::FileEnd, this);
}
