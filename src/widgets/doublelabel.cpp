/*
 * Passes a double click to QLabel first, then emits sig_openedit().
 */
#include "widgets/doublelabel.h"

CDoubleLabel::CDoubleLabel(QWidget* parent) : QLabel(parent)
{
}

void CDoubleLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLabel::mouseDoubleClickEvent(event);
    emit sig_openedit();
}
