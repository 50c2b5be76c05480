#include "widgets/tablefit.h"

#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

CTableFit* CTableFit::Install(QTableView* table)
{
    if (auto* existing = table->findChild<CTableFit*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new CTableFit(table);
}

CTableFit::CTableFit(QTableView* table) : QObject(table), m_table(table)
{
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setTextElideMode(Qt::ElideRight);
    // Rows are made for one line: a text with spaces would otherwise break into two squeezed ones.
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->viewport()->installEventFilter(this);
    // Pages set widths of their own (on their resize, after the view's): fit again afterwards.
    connect(table->horizontalHeader(), &QHeaderView::sectionCountChanged, this, &CTableFit::FitLater);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            FitLater();
    });
    FitLater();
}

void CTableFit::FitLater()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        Fit();
    });
}

int CTableFit::LeastLastWidth(const QTableView* table)
{
    return qMax(kLeastLastWidth, table->horizontalHeader()->defaultSectionSize());
}

void CTableFit::Fit()
{
    QHeaderView* header = m_table->horizontalHeader();
    const int count = header->count();
    if (m_fitting || count == 0)
        return;
    m_fitting = true;
    m_designed.resize(count);
    m_set.resize(count, -1);
    int last = -1;
    for (int v = count - 1; v >= 0 && last < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            last = header->logicalIndex(v);
    // A width changed since it was last set here (by the page or a drag) is the new measure.
    int designedSum = 0;
    for (int c = 0; c < count; ++c) {
        if (c == last || header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        if (header->sectionSize(c) != m_set[c] || m_designed[c] <= 0)
            m_designed[c] = header->sectionSize(c);
        designedSum += m_designed[c];
    }
    int fixed = 0;
    for (int c = 0; c < count; ++c)
        if (c != last && !header->isSectionHidden(c) && header->sectionResizeMode(c) != QHeaderView::Interactive)
            fixed += header->sectionSize(c);
    // The stretched last column never gets narrower than the header's default width.
    const int room = m_table->viewport()->width() - fixed - LeastLastWidth(m_table);
    QVector<int> widths = m_designed;
    if (room < designedSum) {
        // Shares of what is left; a column at its least width leaves the share to the others.
        QVector<bool> least(count, false);
        for (int pass = 0; pass < count; ++pass) {
            int shared = 0;
            int kept = 0;
            for (int c = 0; c < count; ++c) {
                if (c == last || header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                    continue;
                if (least[c])
                    kept += widths[c];
                else
                    shared += m_designed[c];
            }
            const double share = shared > 0 ? qMax(0.0, double(room - kept) / shared) : 1.0;
            bool again = false;
            for (int c = 0; c < count; ++c) {
                if (c == last || least[c] || header->isSectionHidden(c)
                    || header->sectionResizeMode(c) != QHeaderView::Interactive)
                    continue;
                const int floor = qMin(kLeastWidth, m_designed[c]);
                widths[c] = int(m_designed[c] * share);
                if (widths[c] < floor) {
                    widths[c] = floor;
                    least[c] = true;
                    again = true;
                }
            }
            if (!again)
                break;
        }
    }
    for (int c = 0; c < count; ++c) {
        if (c == last || header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        if (header->sectionSize(c) != widths[c])
            header->resizeSection(c, widths[c]);
        m_set[c] = widths[c];
    }
    // The header keeps the last column at least as wide as it was last set (by a page, say):
    // give it what is left.
    if (last >= 0) {
        int others = 0;
        for (int c = 0; c < count; ++c)
            if (c != last && !header->isSectionHidden(c))
                others += header->sectionSize(c);
        const int left = qMax(LeastLastWidth(m_table), m_table->viewport()->width() - others);
        if (header->sectionSize(last) != left)
            header->resizeSection(last, left);
    }
    m_fitting = false;
}

int CTableFit::NeededWidth(const QTableView* table, int column)
{
    const QAbstractItemModel* model = table->model();
    int width = table->horizontalHeader()->sectionSizeHint(column);
    if (!model)
        return width;
    QStyleOptionViewItem opt;
    opt.initFrom(table);
    opt.font = table->font();
    opt.textElideMode = Qt::ElideNone;
    opt.features = QStyleOptionViewItem::HasDisplay;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (!index.data(Qt::DisplayRole).isValid() && !index.data(Qt::CheckStateRole).isValid())
            continue;
        // The grid line and a little air, as the view lays the cell out.
        width = qMax(width, table->itemDelegateForIndex(index)->sizeHint(opt, index).width() + 2);
    }
    return width;
}

int CTableFit::AroundColumns(QWidget* window, const QTableView* table)
{
    // The views take their widths from the layouts.
    for (QWidget* w = table->parentWidget(); w; w = w->parentWidget()) {
        if (w->layout())
            w->layout()->activate();
        if (w == window)
            break;
    }
    const QScrollBar* bar = table->verticalScrollBar();
    return window->width() - table->viewport()->width() + (bar->isVisible() ? 0 : bar->sizeHint().width());
}

bool CTableFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::Resize)
            Fit();
        else if (event->type() == QEvent::ToolTip && ShowElidedTip(event))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// A cell without a tool tip of its own whose text does not fit shows the whole text.
bool CTableFit::ShowElidedTip(QEvent* event)
{
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_table->indexAt(help->pos());
    if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    QStyleOptionViewItem opt;
    opt.initFrom(m_table);
    opt.rect = m_table->visualRect(index);
    opt.text = text;
    opt.features = QStyleOptionViewItem::HasDisplay;
    if (index.data(Qt::CheckStateRole).isValid())
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect room = m_table->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, m_table);
    if (m_table->fontMetrics().horizontalAdvance(text) <= room.width() - 4)
        return false;
    QToolTip::showText(help->globalPos(), text, m_table->viewport(), opt.rect);
    return true;
}
