/*
 * Sets up a line edit whose validator takes 0 to 255: 249 fits the second alternative, 255 the
 * first, 256 none.
 */
#include "widgets/oneiplineedit.h"

#include <QRegularExpressionValidator>

COneIPLineEdit::COneIPLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignHCenter);
    setMaxLength(3);
    setMinimumSize(25, 20);
    setStyleSheet(QStringLiteral("QLineEdit{border:none;padding-left:0px;}"));
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(2[0-5]{2}|2[0-4][0-9]|1?[0-9]{1,2})")), this));
}
