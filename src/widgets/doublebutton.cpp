/*
 * Passes a double click to QPushButton first, then announces it as doubleclick().
 */
#include "widgets/doublebutton.h"

CDoubleButton::CDoubleButton(QWidget* parent) : QPushButton(parent)
{
}

void CDoubleButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPushButton::mouseDoubleClickEvent(event);
    emit doubleclick();
}
