#pragma once

#include "media/videorender.h"
#include "media/wndinfo.h"
#include "media/wndref.h"

#include <QObject>
#include <QPoint>

#include <map>
#include <mutex>

// The process-wide registry of the windows that show decoded video: one drawing state per window
// attachment. Decode channels report attaching, playing, pausing and detaching; states are made
// and deleted on the registry's thread (the GUI thread), reached through queued signals from
// other threads. Pictures are handed over on the thread that delivers them. The map is guarded by
// the registry's lock, and a caller holds the state it looked up, so a state deleted meanwhile
// lives until that caller is done.
class NewPlayer : public QObject
{
    Q_OBJECT

public:
    // Creates the registry on first call, on the application's thread whoever calls first.
    static NewPlayer* GetInstance();
    // The registry if it was created; null otherwise.
    static NewPlayer* Existing();

    int AddWindow(const WndRefPtr& ref);
    int RemoveWindow(const WndRefPtr& ref);
    int PlayWnd(const WndRefPtr& ref);
    // Sets the window paused or playing from the value, once per call (notify false: nothing).
    int PauseWnd(const WndRefPtr& ref, bool pause, bool notify);
    // 0, or -1 when the attachment has no state.
    int StopWnd(const WndRefPtr& ref);
    // 0 when nothing had to change (no state, same size, not playing) or the buffer was replaced;
    // -1 when the new size got no buffer.
    int CheckSize(const WndRefPtr& ref, int width, int height);
    bool InputFrame(const WndRefPtr& ref, const uint8_t* data, int length, int width, int height);
    bool InputPicture(const WndRefPtr& ref, const VideoPicturePtr& picture);
    void DrawRect(const WndRefPtr& ref, QPoint p1, QPoint p2);
    void SetZoomRegion(const WndRefPtr& ref, QPoint p1, QPoint p2, bool enable);
    void SetDrawCallback(const WndRefPtr& ref, VideoDrawCallback callback, long user);
    // Holds every window still for a while after the main window was maximised or restored; each
    // window then returns to what it was doing.
    void WinMaxPauseWnd();
    void SetHoldDuration(int ms) { m_holdMs = ms; }

    WndInfoPtr Find(const WndRefPtr& ref) const;
    // The state of the first attachment of that window, if any.
    WndInfoPtr FindByWindow(int windowId) const;
    int StateCount() const;

signals:
    void sig_addWindow(WndRefPtr ref);
    void sig_RemovWindow(WndRefPtr ref);
    void sig_PlayWnd(WndRefPtr ref);
    void sig_PauseWnd(WndRefPtr ref, bool pause);
    void sig_setDrawBack(WndRefPtr ref, VideoDrawCallback callback, long user);
    void sig_WinMaxPauseWnd();

private slots:
    void slot_AddWindow(WndRefPtr ref);
    void slot_RemWindow(WndRefPtr ref);
    void slot_PlayWnd(WndRefPtr ref);
    void slot_PauseWnd(WndRefPtr ref, bool pause);
    void slot_setDrawBack(WndRefPtr ref, VideoDrawCallback callback, long user);
    void slot_WinMaxPauseWnd();

private:
    NewPlayer();

    mutable std::mutex m_mutex;
    std::map<const CWndRef*, WndInfoPtr> m_windows;
    int m_holdMs = 1000;
};
