#pragma once

#include <QPoint>
#include <QStyledItemDelegate>

class QPushButton;

// Paints a small edit button at the right end of each cell and reports where a click ended:
// edit() on the button, click() elsewhere in the cell.
class CEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CEditDelegate(QObject* parent = nullptr);
    ~CEditDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The button's rectangle in a cell: right-aligned, vertically centred.
    QRect ButtonRect(const QRect& cell) const;
    int HoverState() const { return m_nHover; }

signals:
    void edit();
    void click();

private:
    QPoint m_lastPos;
    QPushButton* m_pStyleButton = nullptr;
    int m_nWidth = 16;
    int m_nHeight = 16;
    int m_nHover = -1;
    int m_nClick = -1;
};
