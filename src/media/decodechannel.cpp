/*
 * Keeps the windows attached to one port, feeds them decoded pictures through NewPlayer and passes
 * the port from one holder to the next. AddWindow registers a window; both picture entry points go
 * through FanOut, which announces a changed size before handing the picture over. A last size of 0
 * x 0 means that the next picture has to announce its size. Claim and Release take m_holderMutex
 * first and m_mutex inside it, through the window methods, so the two must not be locked the other
 * way round.
 */
#include "media/decodechannel.h"

#include "logic/objectregistry.h"
#include "media/newplayer.h"
#include "media/videosurface.h"

#include <memory>

namespace {
void NotifyWindowResize(const WndRefPtr& ref, int width, int height)
{
    if (!ref->WantsResize())
        return;
    if (const auto surface = CObjectRegistry::GetInstance()->Find<CVideoSurface>(ref->WindowId()))
        surface->NotifyVideoResize(width, height);
}
} // namespace

CDecodeChannel::CDecodeChannel(int port) : m_port(port)
{
}

CDecodeChannel::~CDecodeChannel() = default;

void CDecodeChannel::AddWindow(int windowId, int, int kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second add of the same id changes nothing, so the kind given first stays.
    if (m_windows.count(windowId))
        return;
    auto ref = std::make_shared<CWndRef>(windowId, kind);
    m_windows.emplace(windowId, ref);
    if (NewPlayer* player = NewPlayer::Existing()) {
        // Forgetting the size makes the next picture count as resized, so the new window hears it
        // even if the stream still runs at 1920 x 1080. The windows already attached are told
        // again too.
        m_lastWidth = m_lastHeight = 0;
        player->AddWindow(ref);
        player->PlayWnd(ref);
    }
}

// Called with m_mutex held, which is not recursive: a slot connected directly to the signal below
// must not call a method of this channel that takes it.
void CDecodeChannel::ReleaseWindow(const WndRefPtr& ref)
{
    NewPlayer* player = NewPlayer::Existing();
    if (!player)
        return;
    // Stop before remove, the reverse of the order in AddWindow.
    player->StopWnd(ref);
    player->RemoveWindow(ref);
    if (ref->WantsResize()) {
        NotifyWindowResize(ref, 0, 0);
        emit sig_VideoResize(0, 0);
    }
}

int CDecodeChannel::RemoveWindow(int windowId, int)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(windowId);
    if (it != m_windows.end()) {
        // The copy keeps the reference alive after erase destroys the map's own.
        const WndRefPtr ref = it->second;
        m_windows.erase(it);
        ReleaseWindow(ref);
    }
    return int(m_windows.size());
}

void CDecodeChannel::RemoveAllWindows()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_windows)
        ReleaseWindow(entry.second);
    m_windows.clear();
}

quint64 CDecodeChannel::Claim(const std::function<bool()>& open)
{
    std::lock_guard<std::mutex> lock(m_holderMutex);
    CloseWhatIsOpen();
    // Marks start at 1, which leaves 0 free for failure. If holder 1 is displaced by a claim that
    // gets 2, Release(1) no longer matches and returns false. A failed claim uses up its number as
    // well.
    const quint64 holder = ++m_holder;
    // An empty open counts as success.
    if (open && !open()) {
        CloseWhatIsOpen();
        return 0;
    }
    return holder;
}

bool CDecodeChannel::Holds(quint64 holder) const
{
    std::lock_guard<std::mutex> lock(m_holderMutex);
    return holder != 0 && holder == m_holder;
}

bool CDecodeChannel::Release(quint64 holder)
{
    std::lock_guard<std::mutex> lock(m_holderMutex);
    if (holder == 0 || holder != m_holder)
        return false;
    CloseWhatIsOpen();
    return true;
}

// Needs m_holderMutex held and m_mutex free, since RemoveAllWindows locks the latter.
void CDecodeChannel::CloseWhatIsOpen()
{
    // Windows can be attached while nothing is open, for instance when open failed after attaching
    // them, so they are still released.
    if (!IsOpened()) {
        RemoveAllWindows();
        return;
    }
    // exchange reads and clears the flag in one step, so the recording is stopped once, and before
    // playing stops.
    if (m_clipRecording.exchange(false))
        StopDataRecord(0);
    StopPlay(0); // also lets the windows go
    if (m_fileOpen.load())
        CloseFile(0);
    else
        CloseStream(0);
}

bool CDecodeChannel::HasWindow(int windowId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows.count(windowId) != 0;
}

int CDecodeChannel::WindowCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_windows.size());
}

QList<int> CDecodeChannel::WindowIds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<int> ids;
    for (const auto& entry : m_windows)
        ids.append(entry.first);
    return ids;
}

void CDecodeChannel::DrawRect(int windowId, QPoint p1, QPoint p2)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(windowId);
    NewPlayer* player = NewPlayer::Existing();
    if (it != m_windows.end() && player)
        player->DrawRect(it->second, p1, p2);
}

void CDecodeChannel::SetDrawCallback(int windowId, SDrawCallbackPair* pair)
{
    if (!pair)
        return;
    // Taken over before the lookup, so the pair is freed on every path, an unknown window
    // included; the player is given its two values, not the pair.
    std::unique_ptr<SDrawCallbackPair> owned(pair);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(windowId);
    NewPlayer* player = NewPlayer::Existing();
    if (it != m_windows.end() && player)
        player->SetDrawCallback(it->second, owned->callback, owned->user);
}

void CDecodeChannel::SetZoomRegion(int windowId, QPoint p1, QPoint p2, bool enable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(windowId);
    NewPlayer* player = NewPlayer::Existing();
    if (it != m_windows.end() && player)
        player->SetZoomRegion(it->second, p1, p2, enable);
}

template <typename Input>
void CDecodeChannel::FanOut(int width, int height, Input input)
{
    // Leaving before the size is stored keeps the first picture after the player appears counting
    // as resized.
    NewPlayer* player = NewPlayer::Existing();
    if (!player)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Going from 1920 x 1080 to 1280 x 720 is announced with the first smaller picture; the
    // following ones match the stored size and go straight to the windows.
    const bool resized = width != m_lastWidth || height != m_lastHeight;
    if (resized) {
        m_lastWidth = width;
        m_lastHeight = height;
    }
    bool told = false;
    for (const auto& entry : m_windows) {
        const WndRefPtr& ref = entry.second;
        const int fit = player->CheckSize(ref, width, height);
        // Every window that shows the pictures hears of their new size.
        if (resized && ref->WantsResize()) {
            NotifyWindowResize(ref, width, height);
            told = true;
        }
        // Only a window for which CheckSize gives 0 gets this picture; the others stay attached
        // and are asked again at the next one.
        if (fit == 0)
            input(player, ref);
    }
    // One signal per size change, however many windows were told, and none if no window wants
    // sizes.
    if (told)
        emit sig_VideoResize(width, height);
}

void CDecodeChannel::OnDecodedFrame(const unsigned char* data, int length, int width, int height)
{
    if (!data)
        return;
    FanOut(width, height,
           [&](NewPlayer* player, const WndRefPtr& ref) { player->InputFrame(ref, data, length, width, height); });
}

void CDecodeChannel::OnDecodedPicture(const VideoPicturePtr& picture)
{
    // Tested before the size is read from the picture below.
    if (!picture)
        return;
    FanOut(picture->Width(), picture->Height(),
           [&](NewPlayer* player, const WndRefPtr& ref) { player->InputPicture(ref, picture); });
}

void CDecodeChannel::PlayAllWindows()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Done before the player test, so the size is forgotten even when there is no player to start.
    m_lastWidth = m_lastHeight = 0;
    NewPlayer* player = NewPlayer::Existing();
    if (!player)
        return;
    for (const auto& entry : m_windows)
        player->PlayWnd(entry.second);
}

void CDecodeChannel::PauseAllWindows(bool pause, bool notify)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    NewPlayer* player = NewPlayer::Existing();
    if (!player)
        return;
    for (const auto& entry : m_windows)
        player->PauseWnd(entry.second, pause, notify);
}

void CDecodeChannel::ResetLastSize()
{
    // FanOut compares and stores these values on the decode thread, hence the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastWidth = m_lastHeight = 0;
}
