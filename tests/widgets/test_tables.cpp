/*
 * Drives the table widgets with simulated clicks and direct calls, then compares cell texts, tick
 * states, signal counts and grabbed pixels. The header and sorting tests build a ResultTable,
 * whose constructor joins header and table by signals. A click sent by ClickSection goes through
 * the header, which reports a tick or a section click, and the table then ticks or sorts its rows;
 * Column reads the outcome back. The address conversion, list, combo and filter tests need none of
 * this and call their subject directly. The program folder is set up once, before the first test.
 */
#include "widgetfixture.h"

#include "widgets/checkboxheaderview.h"
#include "widgets/iptablewidgetitem.h"
#include "widgets/multicombobox.h"
#include "widgets/mydevicefiltermodel.h"
#include "widgets/mylistwidget.h"
#include "widgets/porttable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

// Result tables: row numbers, tick-all, the check-all header and its sortable columns, IP order;
// and the list controls that no page builds yet.
class TestTables : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others, and feeds a slot from the one of the same
    // name ending in _data, so such a pair must be renamed together.
    void initTestCase();
    void ipToNumber_data();
    void ipToNumber();
    void ipSortOrder();
    void headerToggleAndTickAll();
    void headerPaintsEachState();
    void headerBoxStandsAsTheRowBoxes_data();
    void headerBoxStandsAsTheRowBoxes();
    void onlyListedSectionsSort();
    void rowNumbersFollowTheOrder();
    void listWidgetWritesTickedTexts();
    void multiComboToggles();
    void deviceFilterByLetters_data();
    void deviceFilterByLetters();

private:
    // A member, because QTemporaryDir deletes its folder when destroyed: the folder has to last
    // until the last test has run.
    QTemporaryDir m_dir;
};

namespace {

// A table built the way the pages build theirs: check column 0, columns 1 and 2 sortable.
struct ResultTable
{
    explicit ResultTable(const QStringList& addresses)
    {
        table.setColumnCount(4);
        table.setRowCount(addresses.size());
        header = new CCheckBoxHeaderView(0, Qt::Horizontal, &table);
        header->setSortIndicator(0, Qt::AscendingOrder);
        header->setSortIndicatorShown(true);
        header->setSectionsClickable(true);
        header->m_sortableColumns << 1 << 2;
        QObject::connect(header, &CCheckBoxHeaderView::sig_HeardCheck, &table, &CPortTable::slot_setAllChecked);
        // The lambda holds this struct's address; naming the table as context ends the connection
        // when the table goes. The order asked for is ascending on each click, so a second click
        // on a section does not reverse it.
        QObject::connect(header, &QHeaderView::sectionClicked, &table,
                         [this](int column) { table.sortByColumn(column, Qt::AscendingOrder); });
        table.setHorizontalHeader(header);
        table.EnableRowNumbers();
        for (int row = 0; row < addresses.size(); ++row) {
            auto* check = new QTableWidgetItem;
            check->setCheckState(Qt::Unchecked);
            table.setItem(row, 0, check);
            table.setItem(row, 1, new CIPTableWidgetItem(addresses.at(row)));
            // Counts down, so that an ascending sort visibly turns the rows round: three addresses
            // give 3, 2, 1. The cells compare as text, so with ten or more rows "10" would come
            // before "2".
            table.setItem(row, 2, new QTableWidgetItem(QString::number(addresses.size() - row)));
            // Also descending (z, y, x), so a sort by this column, which is not listed as
            // sortable, could not go unnoticed.
            table.setItem(row, 3, new QTableWidgetItem(QString(QChar('z' - row))));
        }
        table.resize(500, 300);
        table.show();
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        // A cell without an item reads as an empty string, the same as an item with no text.
        for (int row = 0; row < table.rowCount(); ++row)
            texts << (table.item(row, column) ? table.item(row, column)->text() : QString());
        return texts;
    }
    void ClickSection(int section)
    {
        // The position is in the header viewport's coordinates, because the viewport is what
        // receives the mouse events. The middle of the section keeps the press away from the
        // edges, where it would start a resize.
        const QPoint pos(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                         header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    }
    CPortTable table;
    // Owned by the table, its parent, so it is not deleted here.
    CCheckBoxHeaderView* header = nullptr;
};

} // namespace

void TestTables::initTestCase()
{
    QVERIFY(widgetfixture::UseTemporaryProgramFolder(m_dir));
}

void TestTables::ipToNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("address") << "10.0.0.1" << qint64(0x0A000001);
    QTest::newRow("highest") << "255.255.255.255" << qint64(4294967295LL);
    QTest::newRow("empty is 0.0.0.0") << "" << qint64(0);
    QTest::newRow("missing parts") << "10.1" << qint64(0x0A010000);
    QTest::newRow("empty part") << "10..1" << qint64(0x0A000100);
    QTest::newRow("five parts") << "1.2.3.4.5" << qint64(-1);
    QTest::newRow("part above 255") << "256.1.1.1" << qint64(-1);
    QTest::newRow("long digit run") << "99999999999" << qint64(-1);
    QTest::newRow("run past int range") << "1.2.3.4444444444444444444" << qint64(-1);
    // Refused for its length alone, since the value of 0010 would be within range.
    QTest::newRow("four digits") << "0010.1.1.1" << qint64(-1);
    QTest::newRow("letters") << "cam.local" << qint64(-1);
    QTest::newRow("leading blank") << " 10.0.0.1" << qint64(-1);
    QTest::newRow("stops at NUL") << QString("10.0.0.7") + QChar(0) + "junk" << qint64(0x0A000007);
}

void TestTables::ipToNumber()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(CIPTableWidgetItem::IpToNumber(text), value);
}

void TestTables::ipSortOrder()
{
    ResultTable t({"192.168.1.1", "10.0.0.10", "host-b", "10.0.0.2", "", "9.255.255.255", "256.1.1.1", "10.0.0.1",
                   "host-a", "10.0.0.0"});
    t.ClickSection(1);
    QCOMPARE(t.Column(1),
             QStringList({"256.1.1.1", "host-a", "host-b", "", "9.255.255.255", "10.0.0.0", "10.0.0.1", "10.0.0.2",
                          "10.0.0.10", "192.168.1.1"}));
    QVERIFY(t.header->isSortIndicatorShown());
}

void TestTables::headerToggleAndTickAll()
{
    ResultTable t({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    QSignalSpy checks(t.header, &CCheckBoxHeaderView::sig_HeardCheck);

    // The page mirrors single ticks without hearing back from the header.
    t.table.item(1, 0)->setCheckState(Qt::Checked);
    // Setting the state from code must send no signal; otherwise the table would tick or untick
    // every row because of one. Partly checked also counts as checked for IsChecked.
    t.header->SetCheckState(CCheckBoxHeaderView::PartlyChecked);
    QCOMPARE(checks.count(), 0);
    QVERIFY(t.header->IsChecked());

    // From partly checked a click goes to checked, not to unchecked; the next click then clears
    // all.
    t.ClickSection(0);
    QCOMPARE(t.header->CheckState(), int(CCheckBoxHeaderView::Checked));
    // Taking the entry out also empties the spy, which the count of 0 at the end of this test
    // relies on.
    QCOMPARE(checks.takeFirst(), QList<QVariant>{true});
    for (int row = 0; row < 3; ++row)
        QCOMPARE(t.table.item(row, 0)->checkState(), Qt::Checked);

    t.ClickSection(0);
    QCOMPARE(t.header->CheckState(), int(CCheckBoxHeaderView::Unchecked));
    QCOMPARE(checks.takeFirst(), QList<QVariant>{false});
    QVERIFY(!t.header->IsChecked());
    for (int row = 0; row < 3; ++row)
        QCOMPARE(t.table.item(row, 0)->checkState(), Qt::Unchecked);

    // Rows without a check cell are passed over.
    delete t.table.takeItem(2, 0);
    t.table.slot_setAllChecked(true);
    QCOMPARE(t.table.item(0, 0)->checkState(), Qt::Checked);
    // Tick-all must not create the missing cell either.
    QCOMPARE(t.table.item(2, 0), nullptr);

    // Clicks on other sections leave the box alone.
    t.ClickSection(3);
    QCOMPARE(checks.count(), 0);
}

void TestTables::headerPaintsEachState()
{
    ResultTable t({"10.0.0.1"});
    QVERIFY(QTest::qWaitForWindowExposed(&t.table));
    const QRect box = t.header->CheckBoxRect();
    QVERIFY(t.header->rect().contains(box));
    QList<QImage> pictures;
    for (int state : {0, 1, 2}) {
        t.header->SetCheckState(state);
        // The grab covers the whole header viewport; only the box is kept, so a difference
        // elsewhere cannot make the pictures unequal.
        pictures << t.header->viewport()->grab().toImage().copy(box);
    }
    QVERIFY(pictures.at(0) != pictures.at(1));
    QVERIFY(pictures.at(1) != pictures.at(2));
    QVERIFY(pictures.at(0) != pictures.at(2));
}

namespace {
// The columns of a picture's band (rows top to bottom) that differ from its colour at the band's
// far end: the first run of them, as x and width (a box's edges and inside).
QPair<int, int> FirstRun(const QImage& band, int end)
{
    // The background colour is read from column end itself, so the band must be at least end + 1
    // pixels wide.
    const QRgb plain = band.pixel(end, band.height() / 2);
    int first = -1;
    int x = 0;
    for (; x < end; ++x) {
        bool differs = false;
        for (int y = 0; y < band.height() && !differs; ++y) {
            const QColor a(band.pixel(x, y));
            const QColor b(plain);
            // The three channel differences are summed, so faint shading is ignored: 13 in each
            // channel gives 39 and counts as plain, 14 in each gives 42 and counts as different.
            differs = qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 40;
        }
        if (differs && first < 0)
            first = x;
        if (!differs && first >= 0)
            break;
    }
    // With columns 4 to 16 differing, the loop stops at x = 17 and the result is {4, 13}. A run
    // that reaches end is cut off there; no run gives {-1, 0}.
    return {first, first < 0 ? 0 : x - first};
}
} // namespace

void TestTables::headerBoxStandsAsTheRowBoxes_data()
{
    QTest::addColumn<int>("skin");
    QTest::newRow("dark") << 1;
    QTest::newRow("light") << 2;
}

// The check-all box in the header stands over the rows' boxes, as large as they are: the same
// columns of pixels in the header and in a row.
void TestTables::headerBoxStandsAsTheRowBoxes()
{
    QFETCH(int, skin);
    widgetfixture::SelectSkin(skin);
    ResultTable t({"10.0.0.1", "10.0.0.2"});
    t.table.setColumnWidth(0, 60);
    QVERIFY(QTest::qWaitForWindowExposed(&t.table));
    const QImage shot = t.table.grab().toImage();
    // The picture is of the whole table, so header and row positions are both mapped to the
    // table's coordinates before cutting.
    const QRect headerArea(t.header->mapTo(&t.table, QPoint(0, 0)), t.header->size());
    // The second row: the first is the current one, its number's cell marked.
    const QRect row =
        t.table.visualRect(t.table.model()->index(1, 0)).translated(t.table.viewport()->mapTo(&t.table, QPoint(0, 0)));
    // Left of the row's number and the header's label, which stand after the box.
    const int end = 21;
    // The top and bottom pixel lines are left out: a border along them would make each column
    // differ from the plain colour.
    const auto inHeader = FirstRun(shot.copy(headerArea.x(), headerArea.y() + 2, end + 1, headerArea.height() - 4),
                                   end);
    const auto inRow = FirstRun(shot.copy(row.x(), row.y() + 1, end + 1, row.height() - 2), end);
    // Reset before the last checks, since a failing one returns at once and would leave the skin's
    // sheet on for the tests after it.
    qApp->setStyleSheet(QString());
    // Without this check, a box missing from both places would give {-1, 0} twice and pass as
    // equal.
    QVERIFY2(inRow.first >= 0, "no box in the row");
    QCOMPARE(inHeader, inRow);
}

void TestTables::onlyListedSectionsSort()
{
    ResultTable t({"10.0.0.3", "10.0.0.1", "10.0.0.2"});
    QSignalSpy clicked(t.header, &QHeaderView::sectionClicked);
    const QStringList before = t.Column(3);

    t.ClickSection(3);
    QCOMPARE(t.Column(3), before);
    // The header itself holds the signal back, so other listeners to sectionClicked do not hear of
    // an unlisted column either.
    QCOMPARE(clicked.count(), 0);
    // The fixture switched the indicator on; a click on an unlisted section hides it, and the
    // click on a listed one below brings it back.
    QVERIFY(!t.header->isSortIndicatorShown());

    // Asked directly, the table refuses an unlisted column too.
    t.table.sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(t.Column(3), before);

    t.ClickSection(2);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(t.Column(2), QStringList({"1", "2", "3"}));
    QVERIFY(t.header->isSortIndicatorShown());
}

void TestTables::rowNumbersFollowTheOrder()
{
    ResultTable t({"10.0.0.3", "10.0.0.1", "10.0.0.2"});
    QVERIFY(QTest::qWaitForWindowExposed(&t.table));
    // The numbers are drawn: a paint changes no cell, whatever the order.
    QSignalSpy changed(&t.table, &QTableWidget::cellChanged);
    // Reads what the table displays in column 0, unlike Column, which reads the text stored in the
    // items.
    const auto shown = [&t] {
        QStringList texts;
        for (int row = 0; row < t.table.rowCount(); ++row)
            texts << t.table.ShownText(row, 0);
        return texts;
    };
    t.table.viewport()->repaint();
    QCOMPARE(shown(), QStringList({"1", "2", "3"}));
    t.ClickSection(1);
    t.table.viewport()->repaint();
    QCOMPARE(t.Column(1), QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    QCOMPARE(shown(), QStringList({"1", "2", "3"}));
    QCOMPARE(changed.count(), 0);
    // The cells stay empty: a number belongs to the position on screen and does not travel with
    // its row when sorted.
    QCOMPARE(t.Column(0), QStringList({"", "", ""}));
    QCOMPARE(t.table.ShownText(0, 1), QStringLiteral("10.0.0.1"));
    // A plain table shows what its cells hold.
    CPortTable plain;
    plain.setColumnCount(1);
    plain.setRowCount(1);
    plain.setItem(0, 0, new QTableWidgetItem("x"));
    plain.show();
    plain.viewport()->repaint();
    QCOMPARE(plain.item(0, 0)->text(), QString("x"));
    // The table's own row header is hidden even when EnableRowNumbers was not called.
    QVERIFY(plain.verticalHeader()->isHidden());
}

void TestTables::listWidgetWritesTickedTexts()
{
    QComboBox combo;
    // Needed for the joined text: a combo box that is not editable can only show one of its
    // entries, and "A,C," is none.
    combo.setEditable(true);
    MyListWidget list(nullptr, {"A", "B", "C"}, {1, 2, 3}, &combo);
    list.CheckBox(0)->setChecked(true);
    list.CheckBox(2)->setChecked(true);
    // Each ticked text is followed by a comma, the last one included.
    QCOMPARE(combo.currentText(), QString("A,C,"));
    list.CheckBox(0)->setChecked(false);
    QCOMPARE(combo.currentText(), QString("C,"));
    QList<QVariant> values;
    list.GetSelectedValues(values);
    QCOMPARE(values, QList<QVariant>{3});
    // The value is stored with the item under this role whether or not the row is ticked.
    QCOMPARE(list.item(1)->data(Qt::UserRole + 1).toInt(), 2);
}

void TestTables::multiComboToggles()
{
    CMultiComboBox combo;
    combo.AddCheckItem("motion", true);
    combo.AddCheckItem("loss", false);
    combo.ToggleItem(1);
    combo.ToggleItem(0);
    QVERIFY(!combo.IsItemChecked(0));
    QVERIFY(combo.IsItemChecked(1));
    combo.ToggleItem(5); // outside: nothing
    QCOMPARE(combo.count(), 2);

    // A press on the icon of the closed box ticks the current item without opening the list.
    combo.resize(200, 24);
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    // Item 0 was unticked above, so the click has to turn it on; x = 2 lies on the icon at the
    // left edge and y = 12 halfway down the 24 pixel box.
    combo.setCurrentIndex(0);
    QTest::mouseClick(&combo, Qt::LeftButton, Qt::NoModifier, QPoint(2, 12));
    QVERIFY(combo.IsItemChecked(0));
    QVERIFY(!combo.view()->isVisible());
}

void TestTables::deviceFilterByLetters_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("passing");
    QTest::newRow("R") << 1 << QStringList{"R", "RD"};
    // A row passes when it holds at least one of the letters asked for; the others do not matter.
    // Flag 1 alone therefore lets RD through, while x matches no flag and stays out even with all
    // four bits set (15).
    QTest::newRow("E or C") << (2 | 8) << QStringList{"EC", "C"};
    QTest::newRow("all") << 15 << QStringList{"R", "EC", "RD", "C", "D"};
}

void TestTables::deviceFilterByLetters()
{
    QFETCH(int, flags);
    QFETCH(QStringList, passing);
    QStandardItemModel model;
    for (const char* kind : {"R", "EC", "RD", "C", "x", "D"})
        model.appendRow(new QStandardItem(kind));
    CMyDeviceFilterModel filter;
    filter.setSourceModel(&model);
    filter.SetFilterFlags(flags);
    QStringList shown;
    for (int row = 0; row < filter.rowCount(); ++row)
        shown << filter.index(row, 0).data().toString();
    QCOMPARE(shown, passing);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestTables)
#include "test_tables.moc"
