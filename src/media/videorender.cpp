/*
 * Stores the selection rectangle and draw callback in the base class for derived renderers.
 */
#include "media/videorender.h"

VideoRender::~VideoRender() = default;

void VideoRender::SetDrawRegion(bool draw, QPoint p1, QPoint p2)
{
    m_drawRect = draw;
    m_p1 = p1;
    m_p2 = p2;
}

void VideoRender::SetDrawCallback(VideoDrawCallback callback, long user)
{
    m_callback = callback;
    m_user = user;
}
