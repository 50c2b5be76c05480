/*
 * Shows a list of check boxes and mirrors the ticked texts into a combo box. One row number
 * indexes m_texts, m_values, m_boxes and m_ticked alike, so they must stay in step.
 */
#include "widgets/mylistwidget.h"

#include <QCheckBox>
#include <QComboBox>

MyListWidget::MyListWidget(QWidget* parent, const QStringList& texts, const QList<QVariant>& values, QComboBox* target)
    : QListWidget(parent), m_target(target), m_values(values), m_texts(texts)
{
    setViewMode(QListView::ListMode);
    setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < texts.size(); ++i) {
        auto* item = new QListWidgetItem(this);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setData(Qt::UserRole + 1, values.value(i));
        auto* box = new QCheckBox(texts.at(i));
        setItemWidget(item, box);
        m_boxes.append(box);
        // Added before the connect, because the slot writes to this entry.
        m_ticked.append(false);
        connect(box, &QCheckBox::stateChanged, this, &MyListWidget::set_select_item);
    }
}

void MyListWidget::set_select_item(int state)
{
    const int row = m_boxes.indexOf(qobject_cast<QCheckBox*>(sender()));
    if (row < 0)
        return;
    m_ticked[row] = state == Qt::Checked;
    QString text;
    // Rebuilt in list order, not click order: ticking C and then A gives "A,C,".
    for (int i = 0; i < m_texts.size(); ++i) {
        if (m_ticked.at(i))
            text += m_texts.at(i) + QLatin1Char(',');
    }
    if (m_target)
        m_target->setEditText(text);
}

// Appends to out without clearing it; a row without a value yields an invalid QVariant.
void MyListWidget::GetSelectedValues(QList<QVariant>& out) const
{
    for (int i = 0; i < m_ticked.size(); ++i) {
        if (m_ticked.at(i))
            out.append(m_values.value(i));
    }
}
