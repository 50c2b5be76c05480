/*
 * Edits the stay time of a cruise point in a table cell. createEditor limits typing to at most
 * three digits, and setModelData clamps the number through CPtzRules before it reaches the model.
 */
#include "pages/ptz/cruisestaydelegate.h"

#include "pages/ptz/ptzrules.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

CCruiseStayDelegate::CCruiseStayDelegate(QObject* parent) : TimeDelegate(parent)
{
}

QWidget* CCruiseStayDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{1,3}$")), edit));
    return edit;
}

void CCruiseStayDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The validator still lets through values outside the range: 999 becomes 255, 3 becomes 5, and
    // an empty edit reads as 0 and becomes 5.
    const int seconds = CPtzRules::ClampStay(static_cast<QLineEdit*>(editor)->text().toInt());
    model->setData(index, QString::number(seconds), Qt::EditRole);
}
