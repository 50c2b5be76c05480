/*
 * Holds the alarm list for a table view, newest row on top. AddOnTop gives each row a rising key,
 * by which RowOfKey finds it again after its row number has changed. The counts m_ticked and
 * m_handled are adjusted along with the rows instead of being recounted, so code that changes a
 * row's flags has to keep them in step. m_latest maps device, channel and type to the key of the
 * newest such row, which IsLatest reads.
 */
#include "pages/event/eventlistmodel.h"

#include <algorithm>
#include <functional>

CEventListModel::CEventListModel(QObject* parent) : QAbstractTableModel(parent)
{
}

int CEventListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CEventListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CEventListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = m_rows[size_t(index.row())];
    const int column = index.column();
    if (role == Qt::CheckStateRole)
        return column == kColCheck ? QVariant(r.ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return column >= kColTime && column <= kColHandledAt ? QVariant(int(Qt::AlignCenter)) : QVariant();
    // Handled state, slot id and key belong to the whole row but are answered on the time column
    // only, so callers have to ask that cell.
    if (column == kColTime) {
        switch (role) {
        case kHandledRole: return r.handled;
        case kSlotRole: return qint64(r.slotId);
        case kRowKeyRole: return r.key;
        default: break;
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (column) {
    case kColTime: return r.time;
    case kColType: return r.type;
    case kColDevice: return r.device;
    case kColChannel: return r.channel;
    case kColHandler: return r.handler;
    case kColHandledAt: return r.handledAt;
    case kColRemark: return r.remark;
    default: return QString();
    }
}

bool CEventListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return false;
    Row& r = m_rows[size_t(index.row())];
    if (index.column() == kColCheck && role == Qt::CheckStateRole) {
        const bool ticked = value.toInt() == Qt::Checked;
        // An unchanged tick counts as success but must not reach the counter, or m_ticked would
        // drift from the rows.
        if (ticked == r.ticked)
            return true;
        r.ticked = ticked;
        m_ticked += ticked ? 1 : -1;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    // The remark is the operator's until the alarm is handled.
    if (index.column() == kColRemark && role == Qt::EditRole && !r.handled) {
        r.remark = value.toString();
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    return false;
}

Qt::ItemFlags CEventListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kColCheck)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == kColRemark && index.row() < int(m_rows.size()) && !m_rows[size_t(index.row())].handled)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant CEventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CEventListModel::SetHeaders(const QStringList& headers)
{
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

// Takes the rows oldest first, as each one is pushed in front of the one before. With m_lastKey at
// 7, rows A and B get keys 8 and 9, and B ends as row 0. The key goes into m_latest before the
// move empties the row; rows with a negative alarmType are left out.
void CEventListModel::AddOnTop(std::vector<Row> rows)
{
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
    for (Row& r : rows) {
        r.key = ++m_lastKey;
        r.handled = false;
        r.ticked = false;
        if (r.alarmType >= 0)
            m_latest.insert(AlarmOf(r), r.key);
        m_rows.push_front(std::move(r));
    }
    endInsertRows();
}

// Takes row numbers in any order, duplicates included, and returns how many of the removed rows
// were handled. {2, 5, 4, 4} becomes 5, 4, 2 and is removed as 4 to 5, then 2; going downwards
// keeps the numbers still to come valid.
int CEventListModel::RemoveRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    int handled = 0;
    // Neighbouring rows go together, from the bottom up.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] - 1)
            ++j;
        const int first = rows[j];
        const int last = rows[i];
        if (first < 0 || last >= int(m_rows.size())) {
            i = j + 1;
            continue;
        }
        beginRemoveRows(QModelIndex(), first, last);
        const auto from = m_rows.begin() + first;
        const auto to = m_rows.begin() + last + 1;
        for (auto it = from; it != to; ++it) {
            handled += it->handled ? 1 : 0;
            m_ticked -= it->ticked ? 1 : 0;
            // Only the newest row owns the m_latest entry; removing an older row of the same alarm
            // must leave it.
            if (it->alarmType >= 0 && m_latest.value(AlarmOf(*it), -1) == it->key)
                m_latest.remove(AlarmOf(*it));
        }
        m_rows.erase(from, to);
        endRemoveRows();
        i = j + 1;
    }
    m_handled -= handled;
    return handled;
}

bool CEventListModel::Handle(int row, const QString& user, const QString& time)
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].handled)
        return false;
    Row& r = m_rows[size_t(row)];
    r.handled = true;
    r.handler = user;
    r.handledAt = time;
    ++m_handled;
    emit dataChanged(index(row, kColTime), index(row, kColStatus));
    return true;
}

// Marks the ticked rows not yet handled and returns their numbers in ascending order; the ticks
// stay. Neighbouring rows share one dataChanged: with rows 1, 2 and 4 of five marked, flush
// reports 1 to 2 at row 3, and 4 alone after the loop.
std::vector<int> CEventListModel::HandleTicked(const QString& user, const QString& time)
{
    std::vector<int> marked;
    int first = -1;
    const auto flush = [&](int last) {
        if (first >= 0)
            emit dataChanged(index(first, kColTime), index(last, kColStatus));
        first = -1;
    };
    for (int row = 0; row < int(m_rows.size()); ++row) {
        Row& r = m_rows[size_t(row)];
        if (!r.ticked || r.handled) {
            flush(row - 1);
            continue;
        }
        r.handled = true;
        r.handler = user;
        r.handledAt = time;
        marked.push_back(row);
        if (first < 0)
            first = row;
    }
    flush(int(m_rows.size()) - 1);
    m_handled += int(marked.size());
    return marked;
}

void CEventListModel::SetAllTicked(bool ticked)
{
    if (m_rows.empty())
        return;
    for (Row& r : m_rows)
        r.ticked = ticked;
    m_ticked = ticked ? int(m_rows.size()) : 0;
    emit dataChanged(index(0, kColCheck), index(int(m_rows.size()) - 1, kColCheck), {Qt::CheckStateRole});
}

// The order holds because AddOnTop puts growing keys on top and removal leaves the rest in
// sequence. With keys 9, 8, 5, key 8 gives row 1, while 6 stops at 5 and gives -1, as for a row
// since removed.
int CEventListModel::RowOfKey(qint64 key) const
{
    // Keys descend from the top row.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const Row& r, qint64 k) { return r.key > k; });
    return it != m_rows.end() && it->key == key ? int(it - m_rows.begin()) : -1;
}

// Packs device, channel and type into one number: device 2, channel 3, type 1 gives 2 * 2^32 + 3 *
// 65536 + 1. The masks keep a negative channel from spilling its sign bits into the device part.
qint64 CEventListModel::AlarmOf(const Row& r)
{
    return (qint64(r.deviceId) << 32) | (qint64(r.channelNo & 0xffff) << 16) | qint64(r.alarmType & 0xffff);
}

bool CEventListModel::IsLatest(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    const Row& r = m_rows[size_t(row)];
    return r.alarmType >= 0 && m_latest.value(AlarmOf(r), -1) == r.key;
}
