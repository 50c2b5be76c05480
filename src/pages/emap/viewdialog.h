#pragma once

#include <QDialog>
#include <QPoint>

class CEmapEnv;
class CVideoWidget;
class QMenu;

// The small frameless window in which a map view shows the live video of a camera icon. It
// hosts a video window of the live grid's kind: the stream's pictures reach it through that
// window's surface, as they reach the live windows. Dragged with the left button; its
// right-button menu closes the stream and the window.
class CViewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CViewDialog(QWidget* parent = nullptr, const CEmapEnv* env = nullptr);
    ~CViewDialog() override;

    void SetVideoWindowIndex(int index) { m_index = index; }
    int VideoWindowIndex() const { return m_index; }
    CVideoWidget* Video() const { return m_video; }
    QMenu* Menu() const { return m_menu; }
    // Shows pictures (a stream is being opened) or the idle window with a text.
    void ShowVideo();
    void ShowIdle(const QString& text = QString());

public slots:
    // Closes the stream (when one plays) and the window.
    void slot_Closewindow();
    // The main window's refresh switch: off leaves the window to the video.
    void EnableRefresh(bool enable);

signals:
    // The window was closed from its menu.
    void sig_closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    QPoint m_windowPos;
    QPoint m_pressGlobal;
    int m_index = -1;
    CVideoWidget* m_video = nullptr;
    QMenu* m_menu = nullptr;
    const CEmapEnv* m_env = nullptr;
};
