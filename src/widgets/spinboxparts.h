#pragma once

#include <QRect>
#include <QStyle>

class QAbstractSpinBox;

// Where the box's style puts one of its parts (SC_SpinBoxUp, SC_SpinBoxDown,
// SC_SpinBoxEditField, SC_SpinBoxFrame), in the box's own coordinates.
QRect SpinBoxPart(const QAbstractSpinBox* box, QStyle::SubControl part);
