/*
 * Edits a cell in a line edit whose validator limits what can be typed. The view asks for the
 * editor, fills it from the model's edit value and has the text written back on commit, where the
 * lower limit is enforced.
 */
#include "widgets/timedelegate.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
// 5-9, 10-9999, 10000-39999, 40000-42999, 43000-43199, 43200.
const char* const kStayTime = "^([5-9]|[1-9][0-9]{1,3}|[1-3][0-9]{4}|4[0-2][0-9]{3}|43[01][0-9]{2}|43200)$";
} // namespace

TimeDelegate::TimeDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

QWidget* TimeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(kStayTime)), edit));
    return edit;
}

void TimeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void TimeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QString text = static_cast<QLineEdit*>(editor)->text();
    // The validator refuses characters that lead past 43200 but lets unfinished text such as "3"
    // stand, so the lower limit is applied here; empty text converts to 0 and also becomes 5.
    if (text.toInt() < 5)
        text = QStringLiteral("5");
    model->setData(index, text, Qt::EditRole);
}

void TimeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    Q_UNUSED(index);
    editor->setGeometry(option.rect);
}
