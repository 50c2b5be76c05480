#pragma once

#include <QListWidget>
#include <QPoint>

class CMyListWidgetItem;

// The strip of map pictures: a left-button drag carries the current entry's map onto a map
// view (as a hot point); a right press on it asks for its menu.
class CListWidgetWithDrag : public QListWidget
{
    Q_OBJECT
public:
    explicit CListWidgetWithDrag(QWidget* parent = nullptr);

    // The drag payload of an entry: the map id in CMapView::kMapDragFormat.
    static QMimeData* DragData(const CMyListWidgetItem* item);

signals:
    void itemRclicked(CMyListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressPos;
};
