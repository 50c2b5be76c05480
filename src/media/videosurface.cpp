#include "media/videosurface.h"

#include "media/videowidget.h"

#include <QMetaObject>

#include <cstring>
#include <new>

void CVideoSurface::Present(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                            const QRect& source)
{
    if (!y || !u || !v || width < 2 || height < 2)
        return;
    const size_t ySize = size_t(width) * size_t(height);
    const size_t cSize = size_t(width / 2) * size_t(height / 2);
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        m_pending.data.resize(ySize + 2 * cSize);
    } catch (const std::bad_alloc&) {
        m_pending = Picture();
        m_fresh = false;
        return;
    }
    if (m_fresh)
        m_replaced.fetch_add(1);
    std::memcpy(m_pending.data.data(), y, ySize);
    std::memcpy(m_pending.data.data() + ySize, u, cSize);
    std::memcpy(m_pending.data.data() + ySize + cSize, v, cSize);
    m_pending.width = width;
    m_pending.height = height;
    m_source = source;
    m_fresh = true;
    m_presented.fetch_add(1);
    PostRepaintLocked();
}

void CVideoSurface::Redraw(const QRect& source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_source = source;
    PostRepaintLocked();
}

QRect CVideoSurface::Source() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_source;
}

void CVideoSurface::PostRepaintLocked()
{
    // One queued repaint at a time; the window paints whatever is newest when it gets to it.
    if (!m_widget || !m_visible || m_repaintPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(m_widget, "OnPictureReady", Qt::QueuedConnection);
}

void CVideoSurface::NotifyVideoResize(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_widget)
        QMetaObject::invokeMethod(m_widget, "sig_VideoResize", Qt::QueuedConnection, Q_ARG(int, width),
                                  Q_ARG(int, height));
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
    m_displayWidth = 0;
    m_displayHeight = 0;
}

CVideoWidget* CVideoSurface::Widget() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_widget;
}

void CVideoSurface::SetShown(bool shown, QSize size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_visible = shown && !size.isEmpty();
    m_displayWidth = m_visible ? size.width() : 0;
    m_displayHeight = m_visible ? size.height() : 0;
    if (m_visible && m_fresh)
        PostRepaintLocked();
}

bool CVideoSurface::TakeNewest(Picture& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_fresh)
        return false;
    std::swap(out, m_pending);
    m_fresh = false;
    return true;
}

CVideoSurface::Overlay CVideoSurface::CurrentOverlay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overlay;
}
