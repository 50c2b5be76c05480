#pragma once

#include "media/picturescaler.h"
#include "media/videopicture.h"
#include "media/videorender.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CVideoWidget;

// The hand-over point between the threads that decode pictures for one video window and the
// window itself. A decode thread keeps the newest picture here and, when the window is shown,
// converts it at once to an image of the window's size; the window only draws that image on the
// GUI thread. Zoom, pause redraws, resizes and a window shown again convert the kept picture on a
// worker thread, so the GUI thread never converts video. An image that is replaced before the
// window took it is counted as not shown. The surface is registered in CObjectRegistry: its id
// is the window id that decode channels and messages carry.
class CVideoSurface : public std::enable_shared_from_this<CVideoSurface>
{
public:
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

    // Any thread. Keeps the picture and the part of it to show (empty: all of it) and, when the
    // window is shown, converts it for the window on the calling thread. The picture is kept by
    // reference, not copied.
    void Present(const VideoPicturePtr& picture, const QRect& source);
    // The same for planes valid only during the call (rows of width and width / 2 bytes): they
    // are copied first. A picture that cannot be held is dropped.
    void Present(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, const QRect& source);
    // Any thread: the window shows its newest picture again, showing `source` of it.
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
    // size is the window's size, ratio its device pixel ratio: images are made at size x ratio.
    void SetShown(bool shown, QSize size, qreal ratio = 1.0);
    // Swaps the newest image not yet taken into `out`; false when there is none.
    bool TakeNewest(QImage& out);
    // Forgets the kept picture and any image not yet taken.
    void Clear();
    Overlay CurrentOverlay() const;
    QRect Source() const;
    void RepaintHandled() { m_repaintPosted.store(false); }
    void CountShown() { m_shown.fetch_add(1); }

    // Pictures handed over, images replaced before they were taken, images painted, and
    // conversions made (on any thread; a hidden window makes none).
    quint64 PresentedCount() const { return m_presented.load(); }
    quint64 ReplacedCount() const { return m_replaced.load(); }
    quint64 ShownCount() const { return m_shown.load(); }
    quint64 ConvertedCount() const { return m_converted.load(); }
    // Pictures copied because they were valid only during the call.
    quint64 CopiedCount() const { return m_copied.load(); }

private:
    void PostRepaintLocked();
    // Keeps the picture as the newest (copy: the same picture when it is a copy of ours) and
    // converts it when the window is shown.
    void PresentKept(const VideoPicturePtr& picture, std::shared_ptr<CVideoPicture> copy, const QRect& source);
    // Converts the picture for the window's size as it was at picture `serial`, and hands the image
    // over unless a newer picture or a newer geometry came meanwhile.
    void ConvertAndPublish(const CVideoPicture& picture, QRect source, QSize target, qreal ratio, quint64 serial);
    // Converts the kept picture again on a worker thread (one request queued at a time).
    void ScheduleConvertLocked();
    void ConvertKept();

    mutable std::mutex m_mutex;
    CVideoWidget* m_widget = nullptr;
    bool m_visible = false;
    QSize m_target; // image size in device pixels
    qreal m_ratio = 1.0;
    VideoPicturePtr m_last;                    // the newest picture, kept for conversions on demand
    std::shared_ptr<CVideoPicture> m_lastCopy; // m_last when it is a copy of ours
    std::shared_ptr<CVideoPicture> m_spare;    // the copy before, reused for the next one when nobody reads it
    quint64 m_serial = 0;                      // counts changes of picture, part shown and geometry
    quint64 m_readySerial = 0;                 // the change the newest image was made for
    QImage m_ready;                            // converted, not yet taken by the window
    bool m_fresh = false;
    QRect m_source;
    Overlay m_overlay;
    bool m_convertQueued = false;

    std::mutex m_convertMutex; // one conversion at a time: the scaler and the back image
    CPictureScaler m_scaler;
    QImage m_back;

    std::atomic<int> m_displayWidth{0};
    std::atomic<int> m_displayHeight{0};
    std::atomic<bool> m_repaintPosted{false};
    std::atomic<quint64> m_presented{0};
    std::atomic<quint64> m_replaced{0};
    std::atomic<quint64> m_shown{0};
    std::atomic<quint64> m_converted{0};
    std::atomic<quint64> m_copied{0};
    int m_id = 0;
};

using VideoSurfacePtr = std::shared_ptr<CVideoSurface>;
