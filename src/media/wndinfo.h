#pragma once

#include "media/videorender.h"
#include "media/wndref.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CQtVideoRender;

// The drawing state of one window attachment: picture size, the renderer, the zoom region and the
// once-a-second redraw while paused. Created and deleted on the GUI thread by NewPlayer; pictures
// arrive from decode threads. The newest picture itself is kept once, by the window's video
// surface. One lock covers the size, the state, the zoom region and every call into the renderer,
// so a picture is never handed over while another thread changes them.
class CWndInfo : public QObject
{
    Q_OBJECT

public:
    enum State {
        Stopped = 0,
        Playing = 1,
        Paused = 2,
        Held = 3
    };

    explicit CWndInfo(WndRefPtr ref);
    ~CWndInfo() override;

    // GUI thread: makes the renderer if there is none and plays. A window that cannot be drawn into
    // yet is tried again a few times on a timer; pictures are dropped meanwhile.
    void Start();
    // Takes a new picture size: 0, or -1 when the size is refused (the stored size is then 0 x 0,
    // so the next picture tries again).
    int Resize(int width, int height);
    // Draws one picture of width x height; false when it was not drawn (not playing or paused, a
    // size other than the stored one, a short picture, no renderer).
    bool InputFrame(const uint8_t* data, int length, int width, int height);
    // The same for a picture the window may keep by reference.
    bool InputPicture(const VideoPicturePtr& picture);
    // Draws the newest picture again (with the current zoom region).
    bool Draw();
    void SetDrawRegion(bool draw, QPoint p1, QPoint p2);
    void SetDrawCallback(VideoDrawCallback callback, long user);
    // Window pixels; a second selection returns to the whole picture. Ignored while the window has
    // no drawing area.
    void SetZoomRegion(int x1, int y1, int x2, int y2);
    void ClearZoomRegion();

    // State changes; the redraw timer follows them on the GUI thread.
    void SetPaused(bool pause);
    void Stop();
    void Hold();
    void EndHold();

    WndRefPtr Ref() const { return m_ref; }
    int GetState() const;
    QSize PictureSize() const;
    // Zoom region in picture pixels (left, top, right, bottom); all 0 when not in use.
    QRect ZoomRegion() const;
    bool HasRenderer() const;
    bool TimerRunning() const { return m_timerId.load() != 0; }
    int DrawCount() const { return m_drawCount.load(); }
    // Attempts made to get a renderer since the last start (GUI thread).
    int RendererAttempts() const { return m_attempts; }

    // How long to wait before trying a renderer again, and how often (tests shorten it).
    static void SetRendererRetry(int intervalMs, int attempts);

signals:
    void sig_StartTimer();
    void sig_StopTimer();

public slots:
    void Slot_StartTimer();
    void Slot_StopTimer();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void TryCreateRenderer();
    // Hands one width x height picture to the renderer through draw(source) when the window
    // plays it.
    template <typename DrawFn>
    bool InputLocked(int width, int height, DrawFn draw);
    bool RedrawLocked();
    QRect SourceLocked() const;

    const WndRefPtr m_ref;
    mutable std::mutex m_mutex;
    int m_width = 352;
    int m_height = 288;
    bool m_hasPicture = false;
    int m_state = Stopped;
    int m_heldState = Stopped;
    std::unique_ptr<CQtVideoRender> m_render;
    int m_zoomLeft = 0, m_zoomTop = 0, m_zoomRight = 0, m_zoomBottom = 0;
    std::atomic<int> m_timerId{0};
    std::atomic<int> m_drawCount{0};
    int m_attempts = 0;
};

// Shared ownership with a deleter that deletes on the GUI thread, so the last holder may be a
// decode thread.
using WndInfoPtr = std::shared_ptr<CWndInfo>;
WndInfoPtr MakeWndInfo(WndRefPtr ref);
