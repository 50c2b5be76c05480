#include "widgets/tablepositions.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {

// A model moves its own persistent indexes (cell widgets, the current cell, the selection); these
// are its protected tools, named as a subclass names them.
struct ModelTools : QAbstractItemModel
{
    static QModelIndexList Persistent(const QAbstractItemModel* model)
    {
        return (model->*&ModelTools::persistentIndexList)();
    }
    static void Change(QAbstractItemModel* model, const QModelIndexList& from, const QModelIndexList& to)
    {
        (model->*&ModelTools::changePersistentIndexList)(from, to);
    }
};

} // namespace

CTablePositions* CTablePositions::Install(QTableWidget* table)
{
    if (CTablePositions* existing = Of(table))
        return existing;
    return new CTablePositions(table);
}

CTablePositions* CTablePositions::Of(const QTableWidget* table)
{
    return table ? table->findChild<CTablePositions*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CTablePositions::CTablePositions(QTableWidget* table) : QObject(table), m_table(table)
{
    QAbstractItemModel* model = table->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (last + 1 < m_table->rowCount()) // rows added at the end move nothing
            Moved(first);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int) { Moved(first); });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) { Moved(std::min(start, row)); });
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { Moved(0); });
    connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { Moved(0); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Moved(0); });
}

void CTablePositions::Moved(int fromRow)
{
    if (m_sorting) // the sort places every item in its cell itself
        return;
    if (m_batches > 0) {
        m_pendingFrom = m_pendingFrom < 0 ? fromRow : std::min(m_pendingFrom, fromRow);
        return;
    }
    Relearn(fromRow);
}

void CTablePositions::Relearn(int fromRow)
{
    const int rows = m_table->rowCount();
    const int columns = m_table->columnCount();
    if (fromRow < 0 || fromRow >= rows || m_table->isSortingEnabled())
        return;
    ++m_relearns;
    // Taking an item out and putting it back where it was is what teaches it its cell; nothing
    // changes for the view or the page, so the model says nothing meanwhile.
    const QSignalBlocker quiet(m_table->model());
    for (int row = fromRow; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (QTableWidgetItem* item = m_table->takeItem(row, column))
                m_table->setItem(row, column, item);
        }
    }
}

void CTablePositions::SortByColumn(int column, Qt::SortOrder order)
{
    if (m_table->isSortingEnabled() || column < 0 || column >= m_table->columnCount()) {
        m_table->sortByColumn(column, order);
        return;
    }
    m_table->horizontalHeader()->setSortIndicator(column, order);
    const int rows = m_table->rowCount();
    const int columns = m_table->columnCount();
    // The new order as old row numbers: rows with an item in the column sorted as Qt sorts them
    // (stable, by the items' own operator<), then the rest as they stood. A plain item holding a
    // text compares as QString::compare does (what its operator< does once it has copied both
    // texts out of their items); those texts are read once, not twice per comparison.
    std::vector<const QTableWidgetItem*> keys(size_t(rows), nullptr);
    std::vector<QString> texts(static_cast<size_t>(rows));
    std::vector<bool> plain(size_t(rows), false);
    std::vector<int> oldRowAt;
    oldRowAt.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem* item = m_table->item(row, column);
        keys[size_t(row)] = item;
        if (!item)
            continue;
        oldRowAt.push_back(row);
        const QVariant shown = item->data(Qt::DisplayRole);
        if (typeid(*item) == typeid(QTableWidgetItem) && shown.metaType().id() == QMetaType::QString) {
            plain[size_t(row)] = true;
            texts[size_t(row)] = shown.toString();
        }
    }
    auto less = [&](int a, int b) {
        if (plain[size_t(a)] && plain[size_t(b)])
            return texts[size_t(a)].compare(texts[size_t(b)]) < 0;
        return *keys[size_t(a)] < *keys[size_t(b)];
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(oldRowAt.begin(), oldRowAt.end(), less);
    else
        std::stable_sort(oldRowAt.begin(), oldRowAt.end(), [&](int a, int b) { return less(b, a); });
    for (int row = 0; row < rows; ++row) {
        if (!keys[size_t(row)])
            oldRowAt.push_back(row);
    }
    std::vector<int> newRowOf(static_cast<size_t>(rows));
    for (int place = 0; place < rows; ++place)
        newRowOf[size_t(oldRowAt[size_t(place)])] = place;

    QAbstractItemModel* model = m_table->model();
    emit model->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    {
        // Rows go round the permutation's cycles, one row's items held at a time; putting an item
        // in its cell teaches it that cell. Nothing is shown until the layout change below.
        const QSignalBlocker quiet(model);
        std::vector<bool> placed(size_t(rows), false);
        std::vector<QTableWidgetItem*> held(size_t(columns), nullptr);
        auto move = [&](int from, int to) {
            for (int c = 0; c < columns; ++c) {
                if (QTableWidgetItem* item = m_table->takeItem(from, c))
                    m_table->setItem(to, c, item);
            }
        };
        for (int start = 0; start < rows; ++start) {
            if (placed[size_t(start)] || oldRowAt[size_t(start)] == start) {
                placed[size_t(start)] = true;
                continue;
            }
            for (int c = 0; c < columns; ++c)
                held[size_t(c)] = m_table->takeItem(start, c);
            int to = start;
            for (int step = 0; step < rows; ++step) { // a cycle is at most every row long
                placed[size_t(to)] = true;
                const int from = oldRowAt[size_t(to)];
                if (from == start)
                    break;
                move(from, to);
                to = from;
            }
            for (int c = 0; c < columns; ++c) {
                if (held[size_t(c)])
                    m_table->setItem(to, c, held[size_t(c)]);
            }
        }
    }
    // Only the indexes someone holds move: a few cell widgets, the current cell, the selection.
    const QModelIndexList from = ModelTools::Persistent(model);
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const bool ours = index.isValid() && index.row() < rows;
        to.append(ours ? model->index(newRowOf[size_t(index.row())], index.column()) : index);
    }
    ModelTools::Change(model, from, to);
    m_sorting = true;
    emit model->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_sorting = false;
}

CTablePositions::Batch::Batch(QTableWidget* table) : m_positions(Install(table))
{
    ++m_positions->m_batches;
}

CTablePositions::Batch::~Batch()
{
    if (--m_positions->m_batches > 0 || m_positions->m_pendingFrom < 0)
        return;
    const int from = m_positions->m_pendingFrom;
    m_positions->m_pendingFrom = -1;
    m_positions->Relearn(from);
}
