#pragma once

#include "media/videosurface.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

// The drawing area of one video window of the grid. It shows either the idle background with a
// message text, or, in video mode, the waiting text until a first picture comes and then the
// newest decoded picture, already converted to its size by
// the surface off the GUI thread, with the selection rectangle and the draw callback's overlay on
// top. Pictures reach it through its video
// surface, whose registry id (WindowId) is what decode channels and messages carry.
class CVideoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CVideoWidget(QWidget* parent = nullptr);
    ~CVideoWidget() override;

    int WindowId() const { return m_surface->Id(); }
    VideoSurfacePtr Surface() const { return m_surface; }
    // The widget of a window id; GUI thread only. Null when the id names no live video widget.
    static CVideoWidget* FromWindowId(int windowId);

    // Video mode shows pictures; off shows the idle background. A message shows in both.
    void SetVideoMode(bool on);
    bool VideoMode() const { return m_videoMode; }
    // Drops the last picture: a new attachment starts from a black window.
    void ClearPicture();
    void SetMessage(const QString& text);
    QString Message() const { return m_message; }
    // What the window says: its message, or in video mode before its first picture the waiting
    // text, so a stream that is slow to bring a picture never leaves a silent black window.
    QString ShownText() const;
    static QString WaitingText();
    // The type the shown text is painted in: the widget's own, made smaller down to
    // kLeastMessagePixels where a small window (a 64-window split) would cut the text.
    QFont MessageFont() const;
    // Where the shown text is painted, wrapped and centred.
    QRect MessageRoom() const { return rect().adjusted(4, 4, -4, -4); }
    static constexpr int kLeastMessagePixels = 7;

    // Its surface has a newer picture: the window repaints. GUI thread; the surface queues the call
    // from the thread that brought the picture.
    void OnPictureReady();

public slots:
    // The grid's "refresh" switch: refresh on paints the idle window, refresh off leaves the
    // window to the video. A slot, so the main window's switch reaches a video widget that is
    // itself a play record's window (the configuration preview).
    void EnableRefresh(bool enable) { SetVideoMode(!enable); }

signals:
    // Size of the pictures the window shows, 0 x 0 when its channel let it go.
    void sig_VideoResize(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateShown();
    void DrawMessageBox(QPainter& painter, const QString& text);

    VideoSurfacePtr m_surface;
    QImage m_image; // the picture on screen, converted off this thread (GUI thread only)
    bool m_videoMode = false;
    QString m_message;
};
