#pragma once

#include "pages/event/eventenv.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QLabel;

// The floating alarm badge: a small frameless window, always on top, that shows how many listed
// alarms are unhandled, blinks while any are, can be dragged by its upper part and opens the
// event page on a double click.
class CAlarmEventDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CAlarmEventDialog(QWidget* parent = nullptr, CEventEnv env = {});
    ~CAlarmEventDialog() override;

    // The unhandled count, "99+" from 100 on.
    void UpdateCount();
    // One blink step (the timer's, once a second).
    void Tick();
    QString CountText() const;
    bool ShowsBlinkPicture() const { return !m_blink; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadPicture();

    CEventEnv m_env;
    QLabel* label = nullptr;
    bool m_blink = true; // true: the normal picture
    bool m_calm = false; // nothing unhandled: the picture in grey
    bool m_dragArmed = false;
    QPoint m_windowAtPress;
    QPoint m_mouseAtPress;
    QPixmap m_picture;
    int m_timer = 0;
};
