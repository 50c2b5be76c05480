#pragma once

#include <QCheckBox>
#include <QHeaderView>
#include <QList>
#include <QStyleOptionViewItem>

#include <memory>

// A horizontal header that paints a tri-state check box (the check-all box) in one section,
// toggles it on a click into that section, and lets only the listed sections sort.
class CCheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    enum CheckState {
        Unchecked = 0,
        PartlyChecked = 1,
        Checked = 2
    };

    CCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget* parent = nullptr);
    ~CCheckBoxHeaderView() override;

    bool IsChecked() const { return m_checkState != Unchecked; }
    int CheckState() const { return m_checkState; }
    // Shows the state of the rows' ticks; emits nothing, so a page can mirror them freely.
    void SetCheckState(int state);
    // The box's rectangle in header coordinates: in a table, where the rows' boxes stand and as
    // large as they are.
    QRect CheckBoxRect() const;

    // Sections whose clicks sort; owners append to it.
    QList<int> m_sortableColumns;

signals:
    void sig_HeardCheck(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QStyleOptionViewItem RowBoxOption() const;

    int m_checkState = Unchecked;
    const int m_checkColumn;
    std::unique_ptr<QCheckBox> m_styleBox; // never shown: the style the box is painted with
};
