#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <deque>
#include <vector>

// The rows of the alarm event list, newest on top. Each row has a key that grows with every row
// added, and rows only ever come in at the top, so the rows stay ordered by key: a row is found
// from its key by a binary search, and every change names its row directly. (A table of items
// would look each changed item up through the whole table after every insert at the top.)
class CEventListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        kColCheck = 0,
        kColTime,
        kColType,
        kColDevice,
        kColChannel,
        kColHandler,
        kColHandledAt,
        kColRemark,
        kColStatus,
        kColumnCount
    };
    // Data of the time column's cells.
    static constexpr int kHandledRole = Qt::UserRole;
    static constexpr int kSlotRole = Qt::UserRole + 1;
    static constexpr int kRowKeyRole = Qt::UserRole + 3;

    struct Row
    {
        long slotId = 0;
        QString time, type, device, channel;
        QString handler;
        QString handledAt;
        QString remark;
        bool handled = false;
        bool ticked = false;
        qint64 key = 0; // given by the model
        // The alarm the row lists: device, channel and alarm type (-1: none).
        int deviceId = 0;
        int channelNo = 0;
        int alarmType = -1;
    };

    explicit CEventListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetHeaders(const QStringList& headers);
    // Adds the rows on top, the last of the list topmost.
    void AddOnTop(std::vector<Row> rows);
    // Removes the rows (any order); returns how many of them were handled.
    int RemoveRows(std::vector<int> rows);
    // Marks the row handled by the user at the time; false when it already was.
    bool Handle(int row, const QString& user, const QString& time);
    // Marks every ticked row handled; the rows it marked, top first.
    std::vector<int> HandleTicked(const QString& user, const QString& time);
    void SetAllTicked(bool ticked);

    const Row& At(int row) const { return m_rows[size_t(row)]; }
    bool Handled(int row) const { return m_rows[size_t(row)].handled; }
    int TickedCount() const { return m_ticked; }
    int HandledCount() const { return m_handled; }
    // The row of a key, -1 when it is gone.
    int RowOfKey(qint64 key) const;
    // The row is the newest listing of its alarm (device, channel and type): an older one stands
    // for an occurrence that a later one followed.
    bool IsLatest(int row) const;

private:
    static qint64 AlarmOf(const Row& r);

    std::deque<Row> m_rows; // top first: keys descending
    QHash<qint64, qint64> m_latest; // alarm -> key of its newest row
    QStringList m_headers;
    qint64 m_lastKey = 0;
    int m_ticked = 0;
    int m_handled = 0;
};
