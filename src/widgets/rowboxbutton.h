#pragma once

#include <QPushButton>

class QAbstractItemView;
class QModelIndex;

// A push button that shows a state as the check boxes of its view's rows show theirs: the same
// box, as large and drawn by the same style, ticked or not (greyed while disabled). Meant for a
// cell widget; outside an item view it draws its own style's check box.
class CRowBoxButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CRowBoxButton(QWidget* parent = nullptr);

    void SetTicked(bool ticked);
    bool Ticked() const { return m_ticked; }
    // The box's rectangle in the button: the rows' box size, in the middle.
    QRect BoxRect() const;
    // Where a view draws the check box of an item's row, in viewport coordinates.
    static QRect RowBoxIn(const QAbstractItemView* view, const QModelIndex& index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The item view whose rows the button lies in, or none.
    QAbstractItemView* View() const;

    bool m_ticked = false;
};
