#pragma once

#include <QList>
#include <QListWidget>
#include <QStringList>
#include <QVariant>

class QCheckBox;
class QComboBox;

// A list of check boxes that writes the ticked texts, in list order and each followed by ",",
// into a combo box's edit text.
class MyListWidget : public QListWidget
{
    Q_OBJECT
public:
    MyListWidget(QWidget* parent, const QStringList& texts, const QList<QVariant>& values, QComboBox* target);

    // Appends the values of the ticked entries, in list order.
    void GetSelectedValues(QList<QVariant>& out) const;
    QCheckBox* CheckBox(int row) const { return m_boxes.value(row, nullptr); }

private slots:
    void set_select_item(int state);

private:
    QComboBox* m_target = nullptr;
    QList<bool> m_ticked;
    QList<QVariant> m_values;
    QList<QCheckBox*> m_boxes;
    QStringList m_texts;
};
