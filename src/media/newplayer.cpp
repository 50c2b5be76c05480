/*
 * Keeps a map from window attachment to drawing state and routes requests to those states along
 * two paths. Adding, removing, playing, pausing, setting the draw callback and the maximise hold
 * go through signals to slots on the registry's thread, directly when emitted there and queued
 * otherwise. Pictures, size checks, stopping, the drawn rectangle and zoom look the state up and
 * act on the calling thread. An attachment has to be added before other requests for it have an
 * effect. The slots and lookups share one non-recursive mutex, which is released before a found
 * state is called.
 */
#include "media/newplayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

Q_DECLARE_METATYPE(WndRefPtr)
Q_DECLARE_METATYPE(VideoDrawCallback)

namespace {
std::atomic<NewPlayer*> g_instance{nullptr};
std::mutex g_instanceMutex;
} // namespace

NewPlayer* NewPlayer::GetInstance()
{
    // Once the registry exists, this atomic read is enough and no lock is taken. The second check
    // under the lock stops two threads that both saw null here from creating two registries.
    if (NewPlayer* existing = g_instance.load())
        return existing;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance.load()) {
        auto* player = new NewPlayer();
        // Only the thread an object lives on may move it, so the creating thread does it here,
        // before the pointer is published. Without an application object the registry stays on the
        // creating thread.
        if (QCoreApplication::instance() && player->thread() != QCoreApplication::instance()->thread())
            player->moveToThread(QCoreApplication::instance()->thread());
        g_instance = player;
    }
    return g_instance.load();
}

NewPlayer* NewPlayer::Existing()
{
    return g_instance.load();
}

NewPlayer::NewPlayer()
{
    // Queued signals copy their arguments through Qt's metatype system, so both types are
    // registered before a signal can cross threads.
    qRegisterMetaType<WndRefPtr>("WndRefPtr");
    qRegisterMetaType<VideoDrawCallback>("VideoDrawCallback");
    connect(this, &NewPlayer::sig_addWindow, this, &NewPlayer::slot_AddWindow);
    connect(this, &NewPlayer::sig_RemovWindow, this, &NewPlayer::slot_RemWindow);
    connect(this, &NewPlayer::sig_PlayWnd, this, &NewPlayer::slot_PlayWnd);
    connect(this, &NewPlayer::sig_PauseWnd, this, &NewPlayer::slot_PauseWnd);
    connect(this, &NewPlayer::sig_setDrawBack, this, &NewPlayer::slot_setDrawBack);
    connect(this, &NewPlayer::sig_WinMaxPauseWnd, this, &NewPlayer::slot_WinMaxPauseWnd);
}

WndInfoPtr NewPlayer::Find(const WndRefPtr& ref) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(ref.get());
    return it == m_windows.end() ? nullptr : it->second;
}

// The map is ordered by attachment address, so with several attachments of one window the lowest
// address wins, not the oldest. The raw keys are dereferenced, so an attachment must live as long
// as its entry.
WndInfoPtr NewPlayer::FindByWindow(int windowId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_windows)
        if (entry.first->WindowId() == windowId)
            return entry.second;
    return nullptr;
}

int NewPlayer::StateCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_windows.size());
}

// The 0 means only that the request was sent: called from another thread, the state may not exist
// yet when this returns.
int NewPlayer::AddWindow(const WndRefPtr& ref)
{
    emit sig_addWindow(ref);
    return 0;
}

int NewPlayer::RemoveWindow(const WndRefPtr& ref)
{
    emit sig_RemovWindow(ref);
    return 0;
}

int NewPlayer::PlayWnd(const WndRefPtr& ref)
{
    emit sig_PlayWnd(ref);
    return 0;
}

int NewPlayer::PauseWnd(const WndRefPtr& ref, bool pause, bool notify)
{
    if (notify)
        emit sig_PauseWnd(ref, pause);
    return 0;
}

// Stop runs on the caller's thread and is done when this returns. The entry stays in the map until
// RemoveWindow.
int NewPlayer::StopWnd(const WndRefPtr& ref)
{
    const WndInfoPtr info = Find(ref);
    if (!info)
        return -1;
    info->Stop();
    return 0;
}

int NewPlayer::CheckSize(const WndRefPtr& ref, int width, int height)
{
    const WndInfoPtr info = Find(ref);
    if (!info || info->GetState() != CWndInfo::Playing || info->PictureSize() == QSize(width, height))
        return 0;
    return info->Resize(width, height);
}

bool NewPlayer::InputFrame(const WndRefPtr& ref, const uint8_t* data, int length, int width, int height)
{
    const WndInfoPtr info = data ? Find(ref) : nullptr;
    return info && info->InputFrame(data, length, width, height);
}

bool NewPlayer::InputPicture(const WndRefPtr& ref, const VideoPicturePtr& picture)
{
    const WndInfoPtr info = picture ? Find(ref) : nullptr;
    return info && info->InputPicture(picture);
}

// Two equal points turn the rectangle off.
void NewPlayer::DrawRect(const WndRefPtr& ref, QPoint p1, QPoint p2)
{
    const WndInfoPtr info = Find(ref);
    if (info && info->GetState() != CWndInfo::Stopped)
        info->SetDrawRegion(p1 != p2, p1, p2);
}

void NewPlayer::SetZoomRegion(const WndRefPtr& ref, QPoint p1, QPoint p2, bool enable)
{
    const WndInfoPtr info = Find(ref);
    if (!info || info->GetState() == CWndInfo::Stopped)
        return;
    // Only the second point is clamped: p2 (-5, 40) is passed on as (0, 40), while p1 goes through
    // as given.
    if (enable)
        info->SetZoomRegion(p1.x(), p1.y(), std::max(p2.x(), 0), std::max(p2.y(), 0));
    else
        info->ClearZoomRegion();
}

void NewPlayer::SetDrawCallback(const WndRefPtr& ref, VideoDrawCallback callback, long user)
{
    emit sig_setDrawBack(ref, callback, user);
}

void NewPlayer::WinMaxPauseWnd()
{
    emit sig_WinMaxPauseWnd();
}

void NewPlayer::slot_AddWindow(WndRefPtr ref)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Adding an attachment again keeps its present state. MakeWndInfo runs with the mutex held, so
    // it must not call back into a lookup here.
    if (!m_windows.count(ref.get()))
        m_windows.emplace(ref.get(), MakeWndInfo(ref));
}

void NewPlayer::slot_RemWindow(WndRefPtr ref)
{
    WndInfoPtr gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_windows.find(ref.get());
        if (it == m_windows.end())
            return;
        gone = std::move(it->second);
        m_windows.erase(it);
    }
    // Dropped outside the lock; a decode thread still drawing keeps it alive until it is done.
}

void NewPlayer::slot_PlayWnd(WndRefPtr ref)
{
    const WndInfoPtr info = Find(ref);
    if (info && info->GetState() != CWndInfo::Playing)
        info->Start();
}

void NewPlayer::slot_PauseWnd(WndRefPtr ref, bool pause)
{
    if (const WndInfoPtr info = Find(ref))
        info->SetPaused(pause);
}

// A callback that arrives while the state is Stopped is dropped, so it has to be set after the
// window has started.
void NewPlayer::slot_setDrawBack(WndRefPtr ref, VideoDrawCallback callback, long user)
{
    const WndInfoPtr info = Find(ref);
    if (info && info->GetState() != CWndInfo::Stopped)
        info->SetDrawCallback(callback, user);
}

void NewPlayer::slot_WinMaxPauseWnd()
{
    std::vector<WndInfoPtr> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_windows)
            held.push_back(entry.second);
    }
    for (const WndInfoPtr& info : held)
        info->Hold();
    // The hold ends on a timer: the GUI thread keeps running meanwhile. Windows detached during
    // the hold are not brought back.
    std::vector<std::weak_ptr<CWndInfo>> later(held.begin(), held.end());
    // Weak pointers keep the timer from prolonging a removed state's life. Each call starts its
    // own timer: with 1000 ms, calls at 0 and 400 ms run EndHold at 1000 and 1400 ms.
    QTimer::singleShot(m_holdMs, this, [later] {
        for (const auto& weak : later)
            if (const WndInfoPtr info = weak.lock())
                info->EndHold();
    });
}
