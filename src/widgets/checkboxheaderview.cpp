#include "widgets/checkboxheaderview.h"

#include "core/appcontext.h"
#include "core/startup.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CCheckBoxHeaderView::CCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), m_checkColumn(checkColumn), m_styleBox(std::make_unique<QCheckBox>())
{
    const CAppContext* context = CAppContext::GetInstance();
    QFile sheet(context->strQssFolder + QStringLiteral("/dialogsheet.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        m_styleBox->setStyleSheet(
            SubstituteResourceFolder(QString::fromUtf8(sheet.readAll()), context->strResourceFolder));
}

CCheckBoxHeaderView::~CCheckBoxHeaderView() = default;

void CCheckBoxHeaderView::SetCheckState(int state)
{
    if (state < Unchecked || state > Checked)
        return;
    m_checkState = state;
    viewport()->update();
}

QRect CCheckBoxHeaderView::CheckBoxRect() const
{
    int x = 16;
    for (int i = 0; i < m_checkColumn && i < count(); ++i)
        x += sectionSize(i);
    return QRect(x, 7, 15, 15);
}

void CCheckBoxHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkColumn)
        return;
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = CheckBoxRect();
    option.state |= m_checkState == Checked ? QStyle::State_On
        : m_checkState == PartlyChecked     ? QStyle::State_NoChange
                                            : QStyle::State_Off;
    m_styleBox->style()->drawControl(QStyle::CE_CheckBox, &option, painter, m_styleBox.get());
}

void CCheckBoxHeaderView::mousePressEvent(QMouseEvent* event)
{
    QHeaderView::mousePressEvent(event);
    if (visualIndexAt(int(event->position().x())) != m_checkColumn)
        return;
    m_checkState = m_checkState == Checked ? Unchecked : Checked;
    updateSection(m_checkColumn);
    emit sig_HeardCheck(m_checkState != Unchecked);
}

void CCheckBoxHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = visualIndexAt(int(event->position().x()));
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
