#include "widgets/tablefit.h"

#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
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
    // A heading that must stay narrower than it is reads "Dev..." (its tool tip the whole), never
    // a middle part cut at both ends.
    table->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    table->horizontalHeader()->viewport()->installEventFilter(this);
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
    const QHeaderView* header = table->horizontalHeader();
    int last = -1;
    for (int v = header->count() - 1; v >= 0 && last < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            last = header->logicalIndex(v);
    const int heading = last >= 0 ? HeadingWidth(table, last) : 0;
    return qMax(qMax(kLeastLastWidth, header->defaultSectionSize()), heading);
}

int CTableFit::HeadingWidth(const QTableView* table, int column)
{
    const QHeaderView* header = table->horizontalHeader();
    const QAbstractItemModel* model = header->model();
    if (!model)
        return 0;
    const QString text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty())
        return 0;
    // As the header lays out a section: its label's room inside the section's padding, less the
    // header's margins and the sort arrow's room.
    QStyle* style = header->style();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.rect = QRect(0, 0, 200, qMax(header->height(), 20));
    opt.section = column;
    opt.text = text;
    opt.orientation = Qt::Horizontal;
    const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
    int margin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column
        && (style->styleHint(QStyle::SH_Header_ArrowAlignment, nullptr, header) & Qt::AlignVCenter))
        margin += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    return QFontMetrics(header->font()).horizontalAdvance(text) + margin + (opt.rect.width() - label.width()) + 1;
}

QVector<int> CTableFit::Shares(int room, const QVector<int>& floors, int last) const
{
    const QHeaderView* header = m_table->horizontalHeader();
    const int count = header->count();
    const auto shrinks = [&](int c) {
        return c != last && !header->isSectionHidden(c) && header->sectionResizeMode(c) == QHeaderView::Interactive;
    };
    QVector<int> widths = m_designed;
    // Shares of what is left; a column at its floor leaves the share to the others.
    QVector<bool> least(count, false);
    for (int pass = 0; pass < count; ++pass) {
        int shared = 0;
        int kept = 0;
        for (int c = 0; c < count; ++c) {
            if (!shrinks(c))
                continue;
            if (least[c])
                kept += widths[c];
            else
                shared += m_designed[c];
        }
        const double share = shared > 0 ? qMax(0.0, double(room - kept) / shared) : 1.0;
        bool again = false;
        for (int c = 0; c < count; ++c) {
            if (!shrinks(c) || least[c])
                continue;
            widths[c] = int(m_designed[c] * share);
            if (widths[c] < floors[c]) {
                widths[c] = floors[c];
                least[c] = true;
                again = true;
            }
        }
        if (!again)
            break;
    }
    return widths;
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
        // Every heading whole while they fit; where they cannot all, the least width, and the
        // headings cut short show whole in their tool tips.
        QVector<int> headings(count, 0);
        QVector<int> least(count, 0);
        int headingsSum = 0;
        for (int c = 0; c < count; ++c) {
            if (c == last || header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            least[c] = qMin(kLeastWidth, m_designed[c]);
            headings[c] = qMin(m_designed[c], qMax(least[c], HeadingWidth(m_table, c)));
            headingsSum += headings[c];
        }
        widths = Shares(room, headingsSum <= room ? headings : least, last);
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
    if (watched == m_table->horizontalHeader()->viewport() && event->type() == QEvent::ToolTip && ShowHeadingTip(event))
        return true;
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::Resize)
            Fit();
        else if (event->type() == QEvent::ToolTip && ShowElidedTip(event))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// A heading without a tool tip of its own that its section cuts short shows the whole heading.
bool CTableFit::ShowHeadingTip(QEvent* event)
{
    auto* help = static_cast<QHelpEvent*>(event);
    QHeaderView* header = m_table->horizontalHeader();
    const int column = header->logicalIndexAt(help->pos());
    const QAbstractItemModel* model = header->model();
    if (column < 0 || !model || !model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty()
        || header->sectionSize(column) >= HeadingWidth(m_table, column))
        return false;
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    QToolTip::showText(help->globalPos(), model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                       header->viewport(), section);
    return true;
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
