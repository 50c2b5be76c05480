#pragma once

#include "media/videopicture.h"

#include <QPoint>
#include <QRect>

#include <cstdint>

class QPainter;
class QWidget;

// Draws over a shown picture, in window pixels, on the GUI thread.
typedef void (*VideoDrawCallback)(QPainter* painter, long user);

// A renderer that puts planar 4:2:0 pictures on one video window.
class VideoRender
{
public:
    virtual ~VideoRender();

    // 0 on success, negative when the window cannot be drawn into.
    virtual int Init(int kind, QWidget* window, int width, int height, bool useNativeHandle) = 0;
    virtual int Release() = 0;
    // y is width x height bytes, u and v a quarter each; source is a part of the picture (null:
    // all of it) that fills the window.
    virtual int DrawFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                          const QRect* source) = 0;
    // The same for a picture the renderer may keep by reference instead of copying it.
    virtual int DrawPicture(const VideoPicturePtr& picture, const QRect* source) = 0;
    virtual int UpdateDestRect() = 0;
    virtual void SetDrawRegion(bool draw, QPoint p1, QPoint p2);
    virtual void GetDisplaySize(int* width, int* height) = 0;
    virtual void SetDrawCallback(VideoDrawCallback callback, long user);

protected:
    bool m_drawRect = false;
    QPoint m_p1;
    QPoint m_p2;
    VideoDrawCallback m_callback = nullptr;
    long m_user = 0;
};
