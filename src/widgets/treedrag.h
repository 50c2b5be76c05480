#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

class QDrag;
class QDropEvent;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;

// The drag that the tree classes start for one item, and the reading of a drop's source.
namespace TreeDrag {

// 116x16: the item's 16x16 icon, then its column-0 text in white.
QPixmap Picture(const QTreeWidgetItem* item);

// Starts a move-only drag of the item with a MyMimeData payload carrying the tag; returns when
// the drop is done or cancelled.
Qt::DropAction Run(QTreeWidget* tree, QTreeWidgetItem* item, const QString& tag);

// Test seam: runs the prepared drag instead of QDrag::exec (nullptr restores exec).
using Runner = std::function<Qt::DropAction(QDrag*)>;
void SetRunner(Runner runner);

// The widget a drop comes from: the drag's source, or, when the event was not delivered by a
// running drag, the tree that holds the payload's item.
QObject* Source(const QDropEvent* event);

} // namespace TreeDrag
