/*
 * Passes pictures, the selection rectangle and the draw callback on to the surface of a video
 * widget. Init takes that surface from the widget and Release lets it go; between the two, drawing
 * calls hand their picture to it. The selection and callback also go to the base class, so they
 * can be set before a surface exists.
 */
#include "media/qtvideorender.h"

#include "media/videowidget.h"

CQtVideoRender::~CQtVideoRender()
{
    Release();
}

int CQtVideoRender::Init(int kind, QWidget* window, int width, int height, bool)
{
    // Releasing first means a failed Init leaves no old surface behind to draw on.
    Release();
    auto* video = qobject_cast<CVideoWidget*>(window);
    if (!video)
        return -1;
    m_kind = kind;
    m_width = width;
    m_height = height;
    m_surface = video->Surface();
    // Brings the new surface up to date with the selection and callback held so far.
    m_surface->SetSelection(m_drawRect, m_p1, m_p2);
    m_surface->SetDrawCallback(m_callback, m_user);
    return 0;
}

int CQtVideoRender::Release()
{
    m_surface.reset();
    return 0;
}

int CQtVideoRender::DrawFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                              const QRect* source)
{
    // The picture is checked before the surface, so a null plane gives 0 even without a surface.
    if (!y || !u || !v || width <= 0 || height <= 0)
        return 0;
    if (!m_surface)
        return -1;
    m_width = width;
    m_height = height;
    m_surface->Present(y, u, v, width, height, source ? *source : QRect());
    return 0;
}

int CQtVideoRender::DrawPicture(const VideoPicturePtr& picture, const QRect* source)
{
    if (!picture || picture->IsNull())
        return 0;
    if (!m_surface)
        return -1;
    m_width = picture->Width();
    m_height = picture->Height();
    m_surface->Present(picture, source ? *source : QRect());
    return 0;
}

int CQtVideoRender::UpdateDestRect()
{
    return m_surface && !m_surface->DisplaySize().isEmpty() ? 0 : -1;
}

void CQtVideoRender::SetDrawRegion(bool draw, QPoint p1, QPoint p2)
{
    VideoRender::SetDrawRegion(draw, p1, p2);
    if (m_surface)
        m_surface->SetSelection(draw, p1, p2);
}

void CQtVideoRender::GetDisplaySize(int* width, int* height)
{
    // Without a surface the default QSize reports -1 for both width and height.
    const QSize size = m_surface ? m_surface->DisplaySize() : QSize();
    if (width)
        *width = size.width();
    if (height)
        *height = size.height();
}

void CQtVideoRender::SetDrawCallback(VideoDrawCallback callback, long user)
{
    VideoRender::SetDrawCallback(callback, user);
    if (m_surface)
        m_surface->SetDrawCallback(callback, user);
}

void CQtVideoRender::Redraw(const QRect& source)
{
    if (m_surface)
        m_surface->Redraw(source);
}
