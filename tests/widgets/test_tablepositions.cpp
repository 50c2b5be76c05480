// A table whose items are taught their cells again after rows come, go or are sorted: every item
// still answers its own row, edits reach the cell shown, ticks, cell widgets, the current cell and
// the selection stay where they were, and the re-learning itself says nothing to the page.
#include "widgets/tablepositions.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

constexpr int kRows = 40;
constexpr int kColumns = 4;

// Rows "r<n>" in column 0 (ticked on every third row), names counting down in column 1, a
// button in column 3 of every fifth row.
std::unique_ptr<QTableWidget> MakeTable()
{
    auto t = std::make_unique<QTableWidget>(kRows, kColumns);
    for (int r = 0; r < kRows; ++r) {
        auto* key = new QTableWidgetItem(QStringLiteral("r%1").arg(r));
        key->setCheckState(r % 3 == 0 ? Qt::Checked : Qt::Unchecked);
        t->setItem(r, 0, key);
        t->setItem(r, 1, new QTableWidgetItem(QStringLiteral("name %1").arg(kRows - r, 3, 10, QLatin1Char('0'))));
        t->setItem(r, 2, new QTableWidgetItem(QString::number(r)));
        if (r % 5 == 0) {
            auto* button = new QPushButton(QStringLiteral("b%1").arg(r));
            t->setCellWidget(r, 3, button);
        }
    }
    return t;
}

// Every item sits where the table says it does, and answers that row itself.
bool Consistent(const QTableWidget& t)
{
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            if (const QTableWidgetItem* item = t.item(r, c); item && (item->row() != r || item->column() != c))
                return false;
    return true;
}

QString KeyOfButton(const QTableWidget& t, int row)
{
    const auto* button = qobject_cast<QPushButton*>(t.cellWidget(row, 3));
    return button ? button->text() : QString();
}

} // namespace

class TestTablePositions : public QObject
{
    Q_OBJECT

private slots:
    void rowsKeepTheirItems_data();
    void rowsKeepTheirItems();
    void batchLearnsOnce();
    void automaticSortingIsLeftAlone();
    void sortPlacesItemsAsQtSorts_data();
    void sortPlacesItemsAsQtSorts();
};

void TestTablePositions::rowsKeepTheirItems_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("sorted by a column") << 0;
    QTest::newRow("sorted back") << 1;
    QTest::newRow("a row inserted at the top") << 2;
    QTest::newRow("a row removed in the middle") << 3;
    QTest::newRow("a run of rows removed") << 4;
    QTest::newRow("a column inserted in front") << 5;
}

void TestTablePositions::rowsKeepTheirItems()
{
    QFETCH(int, change);
    auto t = MakeTable();
    CTablePositions* positions = CTablePositions::Install(t.get());
    QCOMPARE(CTablePositions::Install(t.get()), positions);
    QCOMPARE(CTablePositions::Of(t.get()), positions);
    QTableWidgetItem* chosen = t->item(12, 0); // "r12", ticked, a row of its own
    t->setCurrentCell(12, 2);
    t->selectRow(12);
    QSignalSpy cells(t.get(), &QTableWidget::cellChanged);
    QSignalSpy data(t->model(), &QAbstractItemModel::dataChanged);
    const int learnt = positions->RelearnCount();

    switch (change) {
    case 0: t->sortByColumn(1, Qt::AscendingOrder); break;
    case 1: t->sortByColumn(2, Qt::DescendingOrder); break;
    case 2: t->insertRow(0); break;
    case 3: t->removeRow(5); break;
    case 4: t->model()->removeRows(2, 6); break;
    default: t->insertColumn(0); break;
    }
    // Re-learning the cells changes nothing anyone can see.
    QCOMPARE(cells.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(positions->RelearnCount(), learnt + 1);
    QVERIFY(Consistent(*t));

    const int row = chosen->row();
    const int keyColumn = change == 5 ? 1 : 0;
    QCOMPARE(t->item(row, keyColumn), chosen);
    QCOMPARE(chosen->text(), QStringLiteral("r12"));
    QCOMPARE(chosen->checkState(), Qt::Checked);
    QCOMPARE(t->currentRow(), row);
    const QModelIndexList selected = t->selectionModel()->selectedIndexes();
    QVERIFY(!selected.isEmpty());
    for (const QModelIndex& index : selected)
        QCOMPARE(index.row(), row);
    if (change != 5) {
        // Buttons stay with their rows.
        for (int r = 0; r < t->rowCount(); ++r)
            if (const QTableWidgetItem* key = t->item(r, 0); key && !KeyOfButton(*t, r).isEmpty())
                QCOMPARE(KeyOfButton(*t, r), QStringLiteral("b") + key->text().mid(1));
    }

    // An edit reaches the cell the row shows, and says so for that cell alone.
    chosen->setText(QStringLiteral("edited"));
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells.at(0).at(0).toInt(), row);
    QCOMPARE(cells.at(0).at(1).toInt(), keyColumn);
    QCOMPARE(t->model()->index(row, keyColumn).data().toString(), QStringLiteral("edited"));
    chosen->setCheckState(Qt::Unchecked);
    QCOMPARE(t->model()->index(row, keyColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

// Many rows removed one after another inside a batch: the rows below learn their cells once.
void TestTablePositions::batchLearnsOnce()
{
    auto t = MakeTable();
    CTablePositions* positions = CTablePositions::Install(t.get());
    int learnt = positions->RelearnCount();
    {
        const CTablePositions::Batch once(t.get());
        for (int r = kRows - 2; r >= 0; r -= 3)
            t->removeRow(r);
        QCOMPARE(positions->RelearnCount(), learnt);
        {
            const CTablePositions::Batch nested(t.get());
            t->insertRow(1);
        }
        QCOMPARE(positions->RelearnCount(), learnt);
    }
    QCOMPARE(positions->RelearnCount(), learnt + 1);
    QVERIFY(Consistent(*t));
    QCOMPARE(t->rowCount(), kRows - 13 + 1);
    // Outside a batch, each change is learnt at once.
    learnt = positions->RelearnCount();
    t->removeRow(3);
    t->removeRow(3);
    QCOMPARE(positions->RelearnCount(), learnt + 2);
    // Rows added at the end move nothing.
    t->setRowCount(t->rowCount() + 5);
    QCOMPARE(positions->RelearnCount(), learnt + 2);
    QVERIFY(Consistent(*t));
}

// With Qt's own sorting on, putting an item back would sort its row away: nothing is touched.
void TestTablePositions::automaticSortingIsLeftAlone()
{
    auto t = MakeTable();
    t->setSortingEnabled(true);
    t->sortByColumn(1, Qt::AscendingOrder);
    QStringList before;
    for (int r = 0; r < t->rowCount(); ++r)
        before << t->item(r, 0)->text();
    CTablePositions* positions = CTablePositions::Install(t.get());
    t->removeRow(7);
    before.removeAt(7);
    QCOMPARE(positions->RelearnCount(), 0);
    QStringList after;
    for (int r = 0; r < t->rowCount(); ++r)
        after << t->item(r, 0)->text();
    QCOMPARE(after, before);
    QVERIFY(Consistent(*t));
}

namespace {

// Orders by number, not by text: a sort must use the items' own comparison.
class NumberItem : public QTableWidgetItem
{
public:
    explicit NumberItem(int n) : QTableWidgetItem(QString::number(n)) {}
    bool operator<(const QTableWidgetItem& other) const override { return text().toInt() < other.text().toInt(); }
};

// The rows of MakeTable with names in column 1 that tie, differ in case and run past one digit
// ("name 10" before "name 9" as text), and numbers in column 2 (none on every seventh row); the
// same rows in every table it makes.
std::unique_ptr<QTableWidget> MakeSortTable()
{
    auto t = MakeTable();
    for (int r = 0; r < kRows; ++r) {
        t->item(r, 1)->setText(QStringLiteral("%1ame %2").arg(QChar(r % 4 == 1 ? 'N' : 'n')).arg((r * 7) % 11));
        delete t->takeItem(r, 2);
        if (r % 7 != 0)
            t->setItem(r, 2, new NumberItem((r * 13) % 29));
    }
    return t;
}

QStringList Keys(const QTableWidget& t)
{
    QStringList keys;
    for (int r = 0; r < t.rowCount(); ++r)
        keys << t.item(r, 0)->text();
    return keys;
}

} // namespace

// The table's own sort gives Qt's order (ties kept, rows without an item in the column last, the
// items' own comparison), moves ticks, buttons, the current cell and the selection with their
// rows, leaves every item knowing its cell without a second pass, and tells the page nothing but
// the new layout.
void TestTablePositions::sortPlacesItemsAsQtSorts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::newRow("names with ties, ascending") << 1 << Qt::AscendingOrder;
    QTest::newRow("names with ties, descending") << 1 << Qt::DescendingOrder;
    QTest::newRow("numbers with gaps, ascending") << 2 << Qt::AscendingOrder;
    QTest::newRow("numbers with gaps, descending") << 2 << Qt::DescendingOrder;
    QTest::newRow("keys, already in order") << 0 << Qt::AscendingOrder;
}

void TestTablePositions::sortPlacesItemsAsQtSorts()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    auto reference = MakeSortTable();
    reference->sortByColumn(column, order);

    auto t = MakeSortTable();
    CTablePositions* positions = CTablePositions::Install(t.get());
    QTableWidgetItem* chosen = t->item(12, 0);
    t->setCurrentCell(12, 2);
    t->selectRow(12);
    const int currentColumn = t->currentColumn();
    QSignalSpy cells(t.get(), &QTableWidget::cellChanged);
    QSignalSpy data(t->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy layout(t->model(), &QAbstractItemModel::layoutChanged);
    const int learnt = positions->RelearnCount();

    positions->SortByColumn(column, order);

    QCOMPARE(Keys(*t), Keys(*reference));
    QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), column);
    QCOMPARE(t->horizontalHeader()->sortIndicatorOrder(), order);
    QCOMPARE(layout.count(), 1);
    QCOMPARE(cells.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(positions->RelearnCount(), learnt);
    QVERIFY(Consistent(*t));
    for (int r = 0; r < t->rowCount(); ++r) {
        const int was = t->item(r, 0)->text().mid(1).toInt();
        QCOMPARE(t->item(r, 0)->checkState(), was % 3 == 0 ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(t->item(r, 1)->text(),
                 QStringLiteral("%1ame %2").arg(QChar(was % 4 == 1 ? 'N' : 'n')).arg((was * 7) % 11));
        QCOMPARE(t->item(r, 2) == nullptr, was % 7 == 0);
        QCOMPARE(KeyOfButton(*t, r), was % 5 == 0 ? QStringLiteral("b%1").arg(was) : QString());
    }
    const int row = chosen->row();
    QCOMPARE(t->item(row, 0), chosen);
    QCOMPARE(t->currentRow(), row);
    QCOMPARE(t->currentColumn(), currentColumn);
    const QModelIndexList selected = t->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), kColumns);
    for (const QModelIndex& index : selected)
        QCOMPARE(index.row(), row);
    // Later edits reach the cell shown.
    chosen->setText(QStringLiteral("edited"));
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells.at(0).at(0).toInt(), row);
    QCOMPARE(t->model()->index(row, 0).data().toString(), QStringLiteral("edited"));
}

QTEST_MAIN(TestTablePositions)
#include "test_tablepositions.moc"
