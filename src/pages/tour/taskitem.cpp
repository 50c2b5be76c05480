/*
 * Draws one task as a card and turns mouse actions into signals. Renaming is the only change the
 * card makes to the task itself; editing, deleting and swapping are only announced, and the owner
 * of the cards carries them out. A drag starts in mouseMoveEvent, is checked by TakesDrop on the
 * card under the mouse, and ends in DropFrom, which reports both cards. The task is not owned and
 * may be null.
 */
#include "pages/tour/taskitem.h"

#include "core/appcontext.h"
#include "data/xmltask.h"
#include "pages/tour/tourtaskrules.h"
#include "widgets/doublebutton.h"
#include "widgets/doublelabel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

CTaskItem::CTaskItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CTaskItem"));
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* border = new QFrame(this);
    border->setObjectName(QStringLiteral("border"));
    outer->addWidget(border);
    auto* column = new QVBoxLayout(border);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    pushButton = new CDoubleButton(border);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(pushButton, 1);
    auto* row = new QWidget(border);
    row->setObjectName(QStringLiteral("widget"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    label = new CDoubleLabel(row);
    label->setObjectName(QStringLiteral("label"));
    lineEdit = new QLineEdit(row);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    // The editor shares its place with the label; slot_OpenEdit and slot_CloseEdit show one and
    // hide the other.
    lineEdit->hide();
    btnEdit = new QPushButton(row);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setFixedSize(21, 17);
    btndelete = new QPushButton(row);
    btndelete->setObjectName(QStringLiteral("btndelete"));
    btndelete->setFixedSize(18, 18);
    rowLayout->addWidget(label, 1);
    rowLayout->addWidget(lineEdit, 1);
    rowLayout->addWidget(btnEdit);
    rowLayout->addWidget(btndelete);
    column->addWidget(row);

    connect(label, &CDoubleLabel::sig_openedit, this, &CTaskItem::slot_OpenEdit);
    connect(lineEdit, &QLineEdit::editingFinished, this, &CTaskItem::slot_CloseEdit);
    connect(btnEdit, &QPushButton::clicked, this, &CTaskItem::sig_btnEditclick);
    connect(pushButton, &CDoubleButton::doubleclick, this, &CTaskItem::sig_btnEditclick);
    connect(btndelete, &QPushButton::clicked, this, &CTaskItem::sig_btnDeleteclick);
}

void CTaskItem::SetTask(XMLTask* task)
{
    m_task = task;
    Refresh();
}

// Copies name and picture from the task. The card is not told of changes made elsewhere, so
// whoever alters the task has to call this. Without a task the old contents stay.
void CTaskItem::Refresh()
{
    if (!m_task)
        return;
    label->setText(m_task->GetName());
    label->setToolTip(m_task->GetName());
    const QString relative = CTourTaskRules::SplitPicture(m_task->GetWindowCount());
    // Folder and picture path are joined without a separator, so one of them must bring it. When
    // there is no picture for the split, the path stays empty instead of naming the bare folder.
    m_picture = relative.isEmpty() ? QString() : CAppContext::GetInstance()->strResourceFolder + relative;
    pushButton->setStyleSheet(QStringLiteral("border-image: url(%1)").arg(m_picture));
}

void CTaskItem::slot_OpenEdit()
{
    lineEdit->setText(label->text());
    label->hide();
    lineEdit->show();
    // The editor needs the focus, because losing it is one of the ways an edit ends, besides the
    // Enter key.
    lineEdit->setFocus();
}

void CTaskItem::slot_CloseEdit()
{
    if (lineEdit->isHidden())
        return; // editingFinished also comes when the hidden editor loses focus
    // An empty name keeps the old one; a long one is cut to what the task stores.
    if (m_task && !lineEdit->text().isEmpty())
        m_task->SetName(lineEdit->text());
    if (m_task)
        label->setText(m_task->GetName());
    label->show();
    lineEdit->hide();
    // Sent once for each closed edit, even if the name is unchanged or was left empty.
    emit sig_save();
}

// Accepts only drags that start at a card of this program: for a drag from another application the
// source is null and the cast fails. The card itself also passes here; DropFrom sorts that case
// out.
bool CTaskItem::TakesDrop(const QMimeData* data, QObject* source) const
{
    return data && qobject_cast<CTaskItem*>(source) && data->text() == DragText();
}

void CTaskItem::DropFrom(QObject* source, const QMimeData* data)
{
    if (!TakesDrop(data, source) || source == this)
        return;
    // The addresses serve as identifiers, which the receiver compares with those of its own
    // widgets. That works across the pointer types because QObject is the first base of QWidget.
    emit sig_swap(static_cast<long long>(reinterpret_cast<quintptr>(source)),
                  static_cast<long long>(reinterpret_cast<quintptr>(this)));
}

void CTaskItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void CTaskItem::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs the left button held and enough distance from the press, so a shaky click does
    // not start one. With a start distance of 10, a move by 4 and 5 adds up to 9 and is too short,
    // while 6 and 5 is enough.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(DragText());
    drag->setMimeData(data);
    drag->setPixmap(grab());
    // Blocks until the drop or its cancellation, so the swap can already be done when this
    // returns. The mime data belongs to the drag object, which Qt disposes of itself.
    drag->exec(Qt::MoveAction);
}

void CTaskItem::dragEnterEvent(QDragEnterEvent* event)
{
    if (TakesDrop(event->mimeData(), event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CTaskItem::dragMoveEvent(QDragMoveEvent* event)
{
    // Move events are answered one by one, so the test from dragEnterEvent is repeated here.
    if (TakesDrop(event->mimeData(), event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CTaskItem::dropEvent(QDropEvent* event)
{
    if (!TakesDrop(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    DropFrom(event->source(), event->mimeData());
}
