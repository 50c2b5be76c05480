/*
 * Passes pictures from decode threads to a window's paint code. Present keeps the picture and, for
 * a visible window, converts it on the calling thread; Redraw and SetShown queue a pool conversion
 * of the kept one. Both paths meet in ConvertAndPublish, which leaves the image for TakeNewest and
 * posts a repaint. m_serial moves on with each change of picture, source or geometry, and a
 * conversion with an outdated number is dropped. m_mutex guards the shared state, m_convertMutex
 * the scaler and back image; where both are needed, m_convertMutex is taken first.
 */
#include "media/videosurface.h"

#include "core/workerpriority.h"
#include "media/videowidget.h"

#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

namespace {
// Conversions on demand (zoom, pause, resize, a window shown again) run here, never on the GUI
// thread. Few threads: they convert one kept picture per window, not every decoded one.
QThreadPool& ConvertPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Half the cores, kept within 1 to 4: 1 core gives 1 thread, 6 give 3, 16 give 4.
        p->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}
} // namespace

void CVideoSurface::Present(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                            const QRect& source)
{
    if (!y || !u || !v || width < 2 || height < 2)
        return;
    std::shared_ptr<CVideoPicture> copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken out under the lock, so two threads presenting at once cannot both write into it.
        copy = std::move(m_spare);
    }
    // The spare copy is reused unless a conversion on demand still reads it.
    if (!copy || copy.use_count() != 1)
        copy = std::make_shared<CVideoPicture>();
    if (!copy->Assign(y, u, v, width, height)) {
        Clear(); // out of memory: show nothing rather than an old picture
        return;
    }
    m_copied.fetch_add(1);
    PresentKept(copy, copy, source);
}

void CVideoSurface::Present(const VideoPicturePtr& picture, const QRect& source)
{
    if (picture && !picture->IsNull())
        PresentKept(picture, nullptr, source);
}

void CVideoSurface::PresentKept(const VideoPicturePtr& picture, std::shared_ptr<CVideoPicture> copy,
                                const QRect& source)
{
    QSize target;
    qreal ratio = 1.0;
    quint64 serial = 0;
    bool convert = false;
    // What is let go of goes after the lock: the last reference to a player's picture gives it back
    // to the player, and the window must not wait for that to paint.
    VideoPicturePtr before = picture;
    std::shared_ptr<CVideoPicture> spareBefore;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        spareBefore = std::move(m_spare);
        // With copied pictures two buffers take turns: while B is the newest, A waits here and
        // receives the picture after B.
        m_spare = std::move(m_lastCopy);
        m_lastCopy = std::move(copy);
        std::swap(m_last, before);
        m_source = source;
        serial = ++m_serial;
        target = m_target;
        ratio = m_ratio;
        convert = m_widget && m_visible && !target.isEmpty();
        m_presented.fetch_add(1);
    }
    // Released here rather than on return, so the player gets its buffer back without waiting for
    // the conversion.
    before.reset();
    spareBefore.reset();
    if (!convert)
        return; // a hidden window converts nothing; showing it again converts the kept picture
    ConvertAndPublish(*picture, source, target, ratio, serial);
}

void CVideoSurface::ConvertAndPublish(const CVideoPicture& picture, QRect source, QSize target, qreal ratio,
                                      quint64 serial)
{
    std::lock_guard<std::mutex> convert(m_convertMutex);
    {
        // Skip the work when a newer picture or geometry already came: its own conversion shows it.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (serial != m_serial)
            return;
    }
    if (m_back.size() != target || m_back.format() != QImage::Format_RGB32)
        m_back = CPictureScaler::MakeImage(target);
    if (m_back.isNull()
        || !m_scaler.Convert(picture.Planes(), picture.Strides(), picture.Width(), picture.Height(), source, m_back))
        return;
    m_back.setDevicePixelRatio(ratio);
    m_converted.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked again because picture, zoom or size may have changed during the conversion, which
    // runs without m_mutex.
    if (serial != m_serial)
        return;
    // Still fresh means the window never took the previous image.
    if (m_fresh)
        m_replaced.fetch_add(1);
    // The image swapped out becomes the next back buffer. TakeNewest swaps as well, so images
    // circulate instead of being allocated anew while the size stays the same.
    std::swap(m_ready, m_back);
    m_fresh = true;
    m_readySerial = serial;
    PostRepaintLocked();
}

void CVideoSurface::ScheduleConvertLocked()
{
    if (m_convertQueued || !m_last || !m_widget || !m_visible || m_target.isEmpty())
        return;
    m_convertQueued = true;
    // A weak reference, so a queued conversion does not keep the surface of a closed window alive.
    // It needs a surface owned by a shared_ptr.
    std::weak_ptr<CVideoSurface> weak = weak_from_this();
    ConvertPool().start([weak] {
        CWorkerPriority::LowerCallingThread();
        if (const std::shared_ptr<CVideoSurface> self = weak.lock())
            self->ConvertKept();
    });
}

void CVideoSurface::ConvertKept()
{
    VideoPicturePtr pic;
    QRect source;
    QSize target;
    qreal ratio = 1.0;
    quint64 serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before converting, so a change that arrives during the conversion can queue
        // another one.
        m_convertQueued = false;
        // State may have changed while the request waited. Equal serials mean an image of the
        // newest state was already made.
        if (!m_last || !m_widget || !m_visible || m_target.isEmpty() || m_readySerial == m_serial)
            return;
        pic = m_last;
        source = m_source;
        target = m_target;
        ratio = m_ratio;
        serial = m_serial;
    }
    ConvertAndPublish(*pic, source, target, ratio, serial);
}

void CVideoSurface::Redraw(const QRect& source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (source != m_source) {
        m_source = source;
        // Outdates any conversion still running for the old part of the picture.
        ++m_serial;
    }
    if (m_readySerial != m_serial)
        ScheduleConvertLocked();
    else
        PostRepaintLocked();
}

QRect CVideoSurface::Source() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_source;
}

// The caller holds m_mutex, which DetachWidget also needs, so the widget cannot go away while the
// call is being posted. The flag is tested last: set for a hidden window, it would hold back later
// repaints, as no OnPictureReady would come to clear it.
void CVideoSurface::PostRepaintLocked()
{
    // One queued repaint at a time; the window paints whatever is newest when it gets to it.
    if (!m_widget || !m_visible || m_repaintPosted.exchange(true))
        return;
    CVideoWidget* widget = m_widget;
    QMetaObject::invokeMethod(
        widget, [widget] { widget->OnPictureReady(); }, Qt::QueuedConnection);
}

void CVideoSurface::NotifyVideoResize(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CVideoWidget* widget = m_widget)
        QMetaObject::invokeMethod(
            widget, [widget, width, height] { emit widget->sig_VideoResize(width, height); }, Qt::QueuedConnection);
}

void CVideoSurface::SetSelection(bool draw, QPoint p1, QPoint p2)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overlay.selection = draw;
    m_overlay.p1 = p1;
    m_overlay.p2 = p2;
    PostRepaintLocked();
}

void CVideoSurface::SetDrawCallback(VideoDrawCallback callback, long user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overlay.callback = callback;
    m_overlay.user = user;
    PostRepaintLocked();
}

void CVideoSurface::AttachWidget(CVideoWidget* widget)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_widget = widget;
}

void CVideoSurface::DetachWidget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_widget = nullptr;
    m_visible = false;
    m_target = QSize();
    m_displayWidth = 0;
    m_displayHeight = 0;
}

CVideoWidget* CVideoSurface::Widget() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_widget;
}

void CVideoSurface::SetShown(bool shown, QSize size, qreal ratio)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_visible = shown && !size.isEmpty();
    m_displayWidth = m_visible ? size.width() : 0;
    m_displayHeight = m_visible ? size.height() : 0;
    const qreal r = ratio > 0 ? ratio : 1.0;
    // A 400 x 300 window at ratio 1.5 gets a 600 x 450 image.
    const QSize target = m_visible ? (QSizeF(size) * r).toSize() : QSize();
    if (m_visible && (target != m_target || r != m_ratio))
        ++m_serial;
    // Hiding leaves target and ratio alone, so a window shown again at the same size does not
    // count as changed and needs a conversion only if the picture or source did.
    if (m_visible) {
        m_target = target;
        m_ratio = r;
    }
    if (!m_visible)
        return;
    if (m_readySerial != m_serial)
        ScheduleConvertLocked();
    else if (m_fresh)
        PostRepaintLocked();
}

bool CVideoSurface::TakeNewest(QImage& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_fresh)
        return false;
    std::swap(out, m_ready);
    m_fresh = false;
    return true;
}

void CVideoSurface::Clear()
{
    // Let go of after the lock, as in PresentKept.
    VideoPicturePtr last;
    std::shared_ptr<CVideoPicture> lastCopy;
    QImage ready;
    // Declared after the three locals, so it unlocks before they are destroyed.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::swap(last, m_last);
    std::swap(lastCopy, m_lastCopy);
    std::swap(ready, m_ready);
    m_fresh = false;
    // Makes a conversion still running drop its image instead of bringing the cleared picture
    // back.
    ++m_serial;
}

CVideoSurface::Overlay CVideoSurface::CurrentOverlay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overlay;
}
