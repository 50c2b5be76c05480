#include "widgets/treedrag.h"

#include "widgets/mymimedata.h"

#include <QDrag>
#include <QDropEvent>
#include <QPainter>
#include <QTreeWidget>

namespace TreeDrag {

namespace {
Runner& RunnerSlot()
{
    static Runner runner;
    return runner;
}
} // namespace

QPixmap Picture(const QTreeWidgetItem* item)
{
    QPixmap picture(116, 16);
    picture.fill(Qt::transparent);
    if (!item)
        return picture;
    QPainter painter(&picture);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 255));
    painter.drawText(QRect(16, 0, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, item->text(0));
    painter.drawPixmap(QRect(0, 0, 16, 16), item->icon(0).pixmap(16, 16, QIcon::Normal, QIcon::Off));
    return picture;
}

Qt::DropAction Run(QTreeWidget* tree, QTreeWidgetItem* item, const QString& tag)
{
    auto* payload = new MyMimeData;
    payload->setText(tag);
    payload->SetItem(item);
    auto* drag = new QDrag(tree);
    const QPixmap picture = Picture(item);
    drag->setPixmap(picture);
    drag->setMimeData(payload);
    drag->setHotSpot(QPoint(12, picture.height() / 2));
    if (const Runner& runner = RunnerSlot()) {
        const Qt::DropAction action = runner(drag);
        delete drag;
        return action;
    }
    return drag->exec(Qt::MoveAction); // Qt deletes the drag afterwards
}

void SetRunner(Runner runner)
{
    RunnerSlot() = std::move(runner);
}

QObject* Source(const QDropEvent* event)
{
    if (!event)
        return nullptr;
    if (QObject* source = event->source())
        return source;
    const auto* payload = qobject_cast<const MyMimeData*>(event->mimeData());
    return payload ? payload->SourceTree() : nullptr;
}

} // namespace TreeDrag
