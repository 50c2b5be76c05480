#pragma once

#include <QLayout>
#include <QStyle>

// Places widgets left to right and wraps them onto new rows like words; used for grids of
// equal cards that reflow with their container. A negative spacing means the style's.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void SetItemSize(int width, int height);
    void AddFixedSizeWidget(QWidget* widget);
    // Positions from 0 to count() - 1; the caller keeps to that.
    void SwapItems(int a, int b);

    int horizontalSpacing() const;
    int verticalSpacing() const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    int DoLayout(const QRect& rect, bool measureOnly) const;
    int SmartSpacing(QStyle::PixelMetric metric) const;

    QSize m_itemSize{-1, -1};
    QList<QLayoutItem*> m_items;
    int m_hSpace = -1;
    int m_vSpace = -1;
};
