/*
 * Prepares and runs the drag of one tree item, and finds where a drop came from. Run() puts the
 * picture and a payload with the tag and item on a drag, then hands it to the runner if one is
 * set, otherwise to Qt; Source() falls back on that payload.
 */
#include "widgets/treedrag.h"

#include "widgets/mymimedata.h"
#include "widgets/skinstyle.h"

#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTreeWidget>

namespace TreeDrag {

namespace {
// Created on first use; an empty function tests false, which makes Run() use exec.
Runner& RunnerSlot()
{
    static Runner runner;
    return runner;
}
} // namespace

QPixmap Picture(const QTreeWidgetItem* item)
{
    // An opaque plate: without a compositor the drag window cannot show transparency.
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    const QString text = item ? item->text(0) : QString();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // The width follows the text between 40 and 320: a text of 100 gives 130, of which 102 remain
    // for it, while one of 400 gets 292 and is elided.
    QPixmap picture(qBound(40, textWidth + 30, 320), 22);
    const bool dark = IsDarkSkin();
    picture.fill(dark ? QColor(0x2b, 0x2f, 0x35) : QColor(0xff, 0xff, 0xff));
    if (!item)
        return picture;
    QPainter painter(&picture);
    painter.setPen(dark ? QColor(0x2f, 0x6d, 0xb5) : QColor(0x00, 0x78, 0xd7));
    // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, so the
    // rectangle is shrunk to keep it visible.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    painter.setFont(font);
    painter.setPen(dark ? QColor(0xd8, 0xda, 0xdf) : QColor(0x1f, 0x29, 0x33));
    painter.drawPixmap(QRect(4, 3, 16, 16), item->icon(0).pixmap(16, 16, QIcon::Normal, QIcon::Off));
    painter.drawText(QRect(24, 0, picture.width() - 28, picture.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, picture.width() - 28));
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
        // Without exec nothing else deletes the drag, so a runner must neither delete nor keep it;
        // the payload goes with it.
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
