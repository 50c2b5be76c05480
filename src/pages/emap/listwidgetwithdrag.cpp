/*
 * Turns mouse input on the list into two outcomes: a left drag past the platform's start distance
 * carries the current entry's map id, and a right press emits itemRclicked. The press position is
 * kept between the two handlers to measure that distance, and both rely on the entries being
 * CMyListWidgetItem objects, since they cast without a check.
 */
#include "pages/emap/listwidgetwithdrag.h"

#include "pages/emap/mapview.h"
#include "pages/emap/mylistwidgetitem.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

CListWidgetWithDrag::CListWidgetWithDrag(QWidget* parent) : QListWidget(parent)
{
}

QMimeData* CListWidgetWithDrag::DragData(const CMyListWidgetItem* item)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(CMapView::kMapDragFormat), QByteArray::number(item->MapId()));
    return mime;
}

void CListWidgetWithDrag::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first because it makes the pressed entry the current one, which the
    // right-button branch below reads.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    else if (event->button() == Qt::RightButton)
        if (auto* item = static_cast<CMyListWidgetItem*>(currentItem()))
            emit itemRclicked(item);
}

void CListWidgetWithDrag::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: a press at (10,10) moved to (14,17) gives 4 + 7 = 11,
    // which starts a drag when the start distance is 10.
    if ((event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        if (auto* item = static_cast<CMyListWidgetItem*>(currentItem())) {
            auto* drag = new QDrag(this);
            drag->setMimeData(DragData(item));
            if (!item->icon().isNull())
                drag->setPixmap(item->icon().pixmap(25, 25));
            drag->exec(Qt::MoveAction);
            return;
        }
    }
    QListWidget::mouseMoveEvent(event);
}
