/*
 * Paints a busy indicator and turns it with a QObject timer. m_nTimerId is both the timer's handle
 * and the running flag, -1 meaning stopped; each tick advances m_nAngle and asks for a repaint,
 * which draws the bars from that angle.
 */
#include "widgets/waitingdialog.h"

#include <QPainter>
#include <QTimerEvent>

CWaitingDialog::CWaitingDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void CWaitingDialog::StartSpin()
{
    m_nAngle = 0;
    // A second start while spinning resets the angle but keeps the timer, so two never run at
    // once.
    if (m_nTimerId == -1)
        m_nTimerId = startTimer(m_nDelay);
}

void CWaitingDialog::StopSpin()
{
    if (m_nTimerId != -1)
        killTimer(m_nTimerId);
    m_nTimerId = -1;
    update();
}

void CWaitingDialog::SetStepDelay(int ms)
{
    // A running timer keeps its interval, so it is replaced; when stopped, the new delay waits for
    // StartSpin.
    const bool running = m_nTimerId != -1;
    if (running)
        killTimer(m_nTimerId);
    m_nTimerId = -1;
    m_nDelay = ms;
    if (running)
        m_nTimerId = startTimer(m_nDelay);
}

void CWaitingDialog::SetShowWhenStopped(bool show)
{
    m_bShowStopped = show;
    update();
}

void CWaitingDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId)
        return QDialog::timerEvent(event);
    m_nAngle = (m_nAngle + 30) % 360;
    update();
}

// Fractions are cut off: side 41 gives outer 20, inner 8, length 12, width 3 and radius 1.
CWaitingDialog::Geometry CWaitingDialog::BarGeometry(int side)
{
    Geometry g;
    g.outer = int((side - 1) * 0.5);
    g.inner = int((side - 1) * 0.5 * 0.4);
    g.length = g.outer - g.inner;
    g.width = side <= 32 ? int(g.length * 0.35) : int(g.length * 0.3);
    g.radius = g.width / 2;
    return g;
}

void CWaitingDialog::paintEvent(QPaintEvent* event)
{
    if (IsSpinning() || m_bShowStopped) {
        const Geometry g = BarGeometry(qMin(width(), height()));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            QColor color(Qt::black);
            color.setAlphaF(1.0f - float(i) / 12.0f);
            painter.setBrush(color);
            // Translate and rotate add up, so each bar starts again from the saved state.
            painter.save();
            painter.translate(QRectF(rect()).center());
            // At angle 60 the opaque bar 0 points 60 degrees clockwise from the top and the
            // fainter bar 1 trails at 30.
            painter.rotate(m_nAngle - 30 * i);
            painter.drawRoundedRect(QRectF(int(-g.width * 0.5), -(g.inner + g.length), g.width, g.length), g.radius,
                                    g.radius, Qt::AbsoluteSize);
            painter.restore();
        }
    }
    QDialog::paintEvent(event);
}
