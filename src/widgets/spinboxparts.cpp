/*
 * Builds a spin box's style option from outside the widget, so that its style can be asked where a
 * part lies.
 */
#include "widgets/spinboxparts.h"

#include <QAbstractSpinBox>
#include <QStyleOptionSpinBox>

QRect SpinBoxPart(const QAbstractSpinBox* box, QStyle::SubControl part)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(box);
    // initFrom copies only general widget state; the frame and button symbols also affect the
    // layout.
    opt.frame = box->hasFrame();
    opt.buttonSymbols = box->buttonSymbols();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp
        | QStyle::SC_SpinBoxDown;
    return box->style()->subControlRect(QStyle::CC_SpinBox, &opt, part, box);
}
