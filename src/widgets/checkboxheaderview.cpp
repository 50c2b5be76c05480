/*
 * Paints a check box over one header section and turns presses there into state changes.
 * Everything is drawn from m_checkState: RowBoxOption describes a table cell, CheckBoxRect takes
 * the box's place from it, and paintSection uses both, or the hidden check box's style when the
 * parent is no item view. A press stores the new state, repaints and then signals, while owners
 * push a state in through SetCheckState.
 */
#include "widgets/checkboxheaderview.h"

#include "core/appcontext.h"
#include "core/startup.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QAbstractItemView>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

CCheckBoxHeaderView::CCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), m_checkColumn(checkColumn), m_styleBox(std::make_unique<QCheckBox>())
{
    const CAppContext* context = CAppContext::GetInstance();
    QFile sheet(context->strQssFolder + QStringLiteral("/dialogsheet.qss"));
    // If the sheet cannot be opened, the hidden box simply keeps its default look.
    if (sheet.open(QIODevice::ReadOnly))
        m_styleBox->setStyleSheet(
            SubstituteResourceFolder(QString::fromUtf8(sheet.readAll()), context->strResourceFolder));
}

CCheckBoxHeaderView::~CCheckBoxHeaderView() = default;

void CCheckBoxHeaderView::SetCheckState(int state)
{
    // A value outside 0 to 2 is ignored and the old state stays.
    if (state < Unchecked || state > Checked)
        return;
    m_checkState = state;
    viewport()->update();
}

QStyleOptionViewItem CCheckBoxHeaderView::RowBoxOption() const
{
    // The check column's cell of a row as the table lays it out, with its check box.
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    QStyleOptionViewItem option;
    option.initFrom(view ? static_cast<const QWidget*>(view) : this);
    // Without rows there is no row height to ask for, so the header's own height stands in; qMax
    // below keeps the cell at least 1 pixel high.
    const int row = view && view->model() && view->model()->rowCount() > 0 ? view->sizeHintForRow(0) : height();
    option.rect = QRect(sectionViewportPosition(m_checkColumn), 0, sectionSize(m_checkColumn), qMax(row, 1));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = m_checkState == Checked ? Qt::Checked
        : m_checkState == PartlyChecked         ? Qt::PartiallyChecked
                                                : Qt::Unchecked;
    // Clear all three bits first, so that exactly one of them describes the box.
    option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    option.state |= m_checkState == Checked ? QStyle::State_On
        : m_checkState == PartlyChecked     ? QStyle::State_NoChange
                                            : QStyle::State_Off;
    return option;
}

QRect CCheckBoxHeaderView::CheckBoxRect() const
{
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (!view) {
        // Outside an item view the place is fixed: 16 pixels into the check section. With
        // m_checkColumn 1 and a first section 100 wide, x is 116.
        int x = 16;
        for (int i = 0; i < m_checkColumn && i < count(); ++i)
            x += sectionSize(i);
        return QRect(x, 7, 15, 15);
    }
    // Where and as large as the rows' boxes below it, in the middle of the header's height.
    const QStyleOptionViewItem option = RowBoxOption();
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    // The style's x and size are kept, but its y belongs to a row and is replaced: a header 30
    // high with a box 13 high gives y = 8.
    return QRect(box.x(), (height() - box.height()) / 2, box.width(), box.height());
}

void CCheckBoxHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base class may leave the painter changed, so its state is restored before the box is
    // drawn on top.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkColumn)
        return;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget())) {
        // Drawn as the rows draw theirs, so it looks like one of them.
        QStyleOptionViewItem option = RowBoxOption();
        // The primitive fills the rectangle it is given, so the cell is narrowed to the box
        // itself.
        option.rect = CheckBoxRect();
        view->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, painter, view);
        return;
    }
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = CheckBoxRect();
    option.state |= m_checkState == Checked ? QStyle::State_On
        : m_checkState == PartlyChecked     ? QStyle::State_NoChange
                                            : QStyle::State_Off;
    // The hidden box is passed as the widget so that its style sheet applies to the drawing.
    m_styleBox->style()->drawControl(QStyle::CE_CheckBox, &option, painter, m_styleBox.get());
}

void CCheckBoxHeaderView::mousePressEvent(QMouseEvent* event)
{
    QHeaderView::mousePressEvent(event);
    if (visualIndexAt(int(event->position().x())) != m_checkColumn)
        return;
    // A partly checked box becomes checked; only a checked one becomes unchecked, so a press never
    // leads to the partial state.
    m_checkState = m_checkState == Checked ? Unchecked : Checked;
    updateSection(m_checkColumn);
    // Sent after the state is stored, so a slot that calls IsChecked() sees the new value.
    emit sig_HeardCheck(m_checkState != Unchecked);
}

void CCheckBoxHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = visualIndexAt(int(event->position().x()));
    // The arrow is hidden first and returns only when the release lands on a listed section.
    setSortIndicatorShown(false);
    bool passed = false;
    for (int sortable : m_sortableColumns) {
        if (sortable == index) {
            setSortIndicatorShown(true);
            QHeaderView::mouseReleaseEvent(event);
            passed = true;
        }
    }
    if (!passed && sectionsClickable()) {
        // The header must still end the press, or it ignores the next one; without clickable
        // sections it does so without reporting a click.
        setSectionsClickable(false);
        QHeaderView::mouseReleaseEvent(event);
        setSectionsClickable(true);
    }
}
