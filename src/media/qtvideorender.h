#pragma once

#include "media/videorender.h"
#include "media/videosurface.h"

#include <QObject>

// The renderer of a video widget: pictures and overlays go to the widget's video surface, and the
// widget converts, scales and paints them on the GUI thread. No native window is used, so pages
// keep working when they move between top-level windows.
class CQtVideoRender : public QObject, public VideoRender
{
    Q_OBJECT

public:
    CQtVideoRender() = default;
    ~CQtVideoRender() override;

    // window must be a CVideoWidget (GUI thread); -1 otherwise. useNativeHandle is not used.
    int Init(int kind, QWidget* window, int width, int height, bool useNativeHandle) override;
    int Release() override;
    // Any thread. 0 also when nothing is drawn (no surface, bad picture); -1 before Init.
    int DrawFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                  const QRect* source) override;
    // Any thread; the same results. The surface keeps the picture itself, no copy is made.
    int DrawPicture(const VideoPicturePtr& picture, const QRect* source) override;
    // 0 while the window has an area to draw into, -1 otherwise.
    int UpdateDestRect() override;
    void SetDrawRegion(bool draw, QPoint p1, QPoint p2) override;
    void GetDisplaySize(int* width, int* height) override;
    void SetDrawCallback(VideoDrawCallback callback, long user) override;

    // Asks the window to paint its newest picture again, showing `source` of it (empty: all).
    void Redraw(const QRect& source);

private:
    VideoSurfacePtr m_surface;
    int m_kind = 0;
    int m_width = 352;
    int m_height = 288;
};
