/*
 * Emits the focus signal first, then lets QLineEdit handle the event.
 */
#include "widgets/passwordlineedit.h"

CPasswordlineEdit::CPasswordlineEdit(QWidget* parent) : QLineEdit(parent)
{
}

void CPasswordlineEdit::focusInEvent(QFocusEvent* event)
{
    emit sig_focusIn();
    QLineEdit::focusInEvent(event);
}
