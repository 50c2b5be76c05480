/*
 * Paints the stored text with a light or dark pen, asking for the skin on each paint, so a changed
 * skin shows at the next repaint.
 */
#include "widgets/mylabel.h"

#include "widgets/skinstyle.h"

#include <QPainter>

CMyLabel::CMyLabel(QWidget* parent) : QWidget(parent)
{
}

void CMyLabel::SetText(const QString& text)
{
    m_strText = text;
    repaint();
}

void CMyLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("微软雅黑"));
    painter.setFont(font);
    painter.setPen(IsDarkSkin() ? QColor(220, 220, 220) : QColor(33, 33, 33));
    painter.drawText(rect(), Qt::AlignCenter, m_strText);
}
