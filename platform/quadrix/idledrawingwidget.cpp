/*
 * Fills its whole area with a dark colour and draws the stored message over it, centred and
 * wrapped.
 */
#include "idledrawingwidget.h"

#include <QPainter>

CIdleDrawingWidget::CIdleDrawingWidget(QWidget* parent) : QWidget(parent)
{
    // Qt then skips clearing the background, so paintEvent has to cover the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CIdleDrawingWidget::SetMessage(const QString& text)
{
    if (text == m_message)
        return;
    m_message = text;
    update();
}

void CIdleDrawingWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x12, 0x16));
    if (!m_message.isEmpty()) {
        p.setPen(QColor(0xd0, 0xd4, 0xda));
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
}
