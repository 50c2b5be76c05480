#pragma once

#include "media/videorender.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CVideoWidget;

// The hand-over point between the threads that decode pictures for one video window and the
// window itself. Decode threads leave the newest picture here under the surface's lock and ask
// the window for a repaint; the window takes the picture out on the GUI thread when it paints.
// A picture that is replaced before the window took it is counted as not shown. The surface is
// registered in CObjectRegistry: its id is the window id that decode channels and messages carry.
class CVideoSurface
{
public:
    struct Picture
    {
        std::vector<uint8_t> data;  // contiguous I420
        int width = 0;
        int height = 0;
    };

    struct Overlay
    {
        bool selection = false;
        QPoint p1;
        QPoint p2;
        VideoDrawCallback callback = nullptr;
        long user = 0;
    };

    CVideoSurface() = default;
    CVideoSurface(const CVideoSurface&) = delete;
    CVideoSurface& operator=(const CVideoSurface&) = delete;

    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; }

    // Any thread. Copies the picture and the part of it to show (empty: all of it); a window that is
    // hidden or has no area is not asked to paint. A picture that cannot be held is dropped.
    void Present(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, const QRect& source);
    // Any thread: the window paints its newest picture again, showing `source` of it.
    void Redraw(const QRect& source);
    // Any thread: the window emits sig_VideoResize(width, height) on the GUI thread.
    void NotifyVideoResize(int width, int height);
    void SetSelection(bool draw, QPoint p1, QPoint p2);
    void SetDrawCallback(VideoDrawCallback callback, long user);
    // The window's drawing area as last laid out (0 x 0 before the first layout or when hidden).
    QSize DisplaySize() const { return QSize(m_displayWidth.load(), m_displayHeight.load()); }

    // GUI thread, for the window.
    void AttachWidget(CVideoWidget* widget);
    void DetachWidget();
    CVideoWidget* Widget() const;
    void SetShown(bool shown, QSize size);
    // Swaps the newest untaken picture into `out`; false when there is none.
    bool TakeNewest(Picture& out);
    Overlay CurrentOverlay() const;
    QRect Source() const;
    void RepaintHandled() { m_repaintPosted.store(false); }
    void CountShown() { m_shown.fetch_add(1); }

    // Pictures handed over, replaced before they were taken, and painted.
    quint64 PresentedCount() const { return m_presented.load(); }
    quint64 ReplacedCount() const { return m_replaced.load(); }
    quint64 ShownCount() const { return m_shown.load(); }

private:
    void PostRepaintLocked();

    mutable std::mutex m_mutex;
    CVideoWidget* m_widget = nullptr;
    bool m_visible = false;
    Picture m_pending;
    bool m_fresh = false;
    QRect m_source;
    Overlay m_overlay;
    std::atomic<int> m_displayWidth{0};
    std::atomic<int> m_displayHeight{0};
    std::atomic<bool> m_repaintPosted{false};
    std::atomic<quint64> m_presented{0};
    std::atomic<quint64> m_replaced{0};
    std::atomic<quint64> m_shown{0};
    int m_id = 0;
};

using VideoSurfacePtr = std::shared_ptr<CVideoSurface>;
