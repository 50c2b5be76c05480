/*
 * Checks the paging arithmetic on plain numbers first, then the same behaviour through a live
 * paging bar bound to a real table. The data-driven tests feed CPageMath hand-made tables and
 * compare page figures and target scroll positions, where -1 means that no move is made. The
 * widget tests click the bar's buttons, type into its field or resize the table, then read back
 * the labels and the scroll bar. Messages are caught in a list that is emptied before each test
 * and each data row, so a test can also assert that nothing was said.
 */
#include "widgetfixture.h"

#include "core/initlanguage.h"
#include "widgets/messageseam.h"
#include "widgets/pagemath.h"
#include "widgets/turepagewidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

// The paging bar: its figures from rows, heights and the scroll bar, its moves and the jump.
Q_DECLARE_METATYPE(CPageMath::Table)

class TestTurePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void figures_data();
    void figures();
    void moves_data();
    void moves();
    void withoutTableNothingMoves();
    void emptyTable();
    void labelsFollowTheTableSize();
    void buttonsPageThroughTheTable();
    void jumpValidation_data();
    void jumpValidation();
    void scrollingUpdatesOnlyThePageLabel();

private:
    // Texts received through the message seam since the last init(), in order of arrival.
    QStringList m_messages;
    // Holds the program folder for the whole run; the directory is deleted with this object, so it
    // has to outlive the tests.
    QTemporaryDir m_dir;
};

namespace {

// Builds the input of CPageMath without a widget, so that combinations a live table would hardly
// give, such as a row height of 0, can be tested too.
CPageMath::Table Figures(int rows, int height, int rowHeight, int maximum, int value)
{
    CPageMath::Table t;
    t.rows = rows;
    t.height = height;
    t.rowHeight = rowHeight;
    t.maximum = maximum;
    t.value = value;
    return t;
}

// Reads a label of the bar by object name. An absent label gives a text naming it, so the
// comparison fails with a readable message instead of dereferencing null.
QString Label(const QWidget& bar, const char* name)
{
    const auto* label = bar.findChild<QLabel*>(name);
    return label ? label->text() : QString("<missing %1>").arg(name);
}

// A table of rows x 20-pixel rows, tall enough for ten rows per page (220 / 20 - 1).
struct PagedTable
{
    explicit PagedTable(int rows)
    {
        table.setColumnCount(1);
        table.setRowCount(rows);
        // Fixed sections keep rows at 20 pixels whatever their contents, which the expected page
        // sizes rely on.
        table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table.verticalHeader()->setDefaultSectionSize(20);
        // Per-item scrolling makes the scroll bar count rows, not pixels, so its value can be
        // compared with the row positions of CPageMath.
        table.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        table.resize(300, 220);
        table.show();
        bar.SetTable(&table);
        bar.show();
    }
    int Value() const { return table.verticalScrollBar()->value(); }
    // Declared before the bar, so it is destroyed after it: the bar is given a pointer to this
    // table.
    QTableWidget table;
    CTurePageWidget bar;
};

} // namespace

void TestTurePage::initTestCase()
{
    // Has to come before the first widget or translation is made. A failure here makes Qt Test
    // skip the test functions.
    QVERIFY(widgetfixture::UseTemporaryProgramFolder(m_dir));
}

void TestTurePage::init()
{
    m_messages.clear();
    CMessageSeam::Install([this](const QString& text) { m_messages << text; });
}

void TestTurePage::cleanup()
{
    // The installed handler captures this test object, so it is taken out after each test rather
    // than left to outlive it.
    CMessageSeam::Install(nullptr);
}

void TestTurePage::figures_data()
{
    QTest::addColumn<CPageMath::Table>("table");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("current");

    // With no rows there is still one page, and it is the current one: the label reads 1/1, never
    // 1/0.
    QTest::newRow("empty") << Figures(0, 220, 20, 0, 0) << 10 << 1 << 1;
    QTest::newRow("25 rows, top") << Figures(25, 220, 20, 15, 0) << 10 << 3 << 1;
    QTest::newRow("25 rows, one page down") << Figures(25, 220, 20, 15, 10) << 10 << 3 << 2;
    // The current page rounds up: value 3 with a step of 10 is past page 1, so it counts as page
    // 2. In the same way 15 gives page 3 at the bottom.
    QTest::newRow("25 rows, part way counts as next") << Figures(25, 220, 20, 15, 3) << 10 << 3 << 2;
    QTest::newRow("25 rows, bottom") << Figures(25, 220, 20, 15, 15) << 10 << 3 << 3;
    QTest::newRow("20 rows, two full pages") << Figures(20, 220, 20, 10, 10) << 10 << 2 << 2;
    QTest::newRow("one row in a table of ten") << Figures(1, 220, 20, 0, 0) << 10 << 1 << 1;
    // The scroll bar can have a range although the rows fit one page by count, since a page is
    // taken one row short of the height. The current page must stay within the page count, so
    // value 3 is still page 1.
    QTest::newRow("rows equal to a page") << Figures(10, 220, 20, 3, 3) << 10 << 1 << 1;
    QTest::newRow("table one row high") << Figures(5, 20, 20, 4, 2) << 0 << 1 << 1;
    // 10 / 20 - 1 would be -1; the expected figure is held at 0, and zero rows per page counts as
    // a single page.
    QTest::newRow("table lower than a row") << Figures(5, 10, 20, 4, 2) << 0 << 1 << 1;
    // A row height of 0 must not be divided by; it gives the same figures as a table too low for a
    // page.
    QTest::newRow("hidden first row") << Figures(5, 220, 0, 4, 2) << 0 << 1 << 1;
}

void TestTurePage::figures()
{
    QFETCH(CPageMath::Table, table);
    QFETCH(int, perPage);
    QFETCH(int, pages);
    QFETCH(int, current);
    QCOMPARE(CPageMath::RowsPerPage(table), perPage);
    QCOMPARE(CPageMath::PageCount(table), pages);
    QCOMPARE(CPageMath::CurrentPage(table), current);
}

// Scroll positions that each move sets (-1: no move), for 25 rows of ten per page with a
// per-row scroll bar of maximum 15 (step 10).
void TestTurePage::moves_data()
{
    QTest::addColumn<CPageMath::Table>("table");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("jump3");
    QTest::addColumn<int>("jump4");
    QTest::addColumn<int>("jump0");

    // Page 3 would start at 2 x 10 = 20, which is cut to the maximum of 15. Page 4 is beyond the
    // three pages and gives -1, while page 0 is taken as the top.
    QTest::newRow("25 rows at the top") << Figures(25, 220, 20, 15, 0) << 0 << 0 << 10 << 15 << 15 << -1 << 0;
    QTest::newRow("25 rows on page 2") << Figures(25, 220, 20, 15, 10) << 0 << 0 << 15 << 15 << 15 << -1 << 0;
    // Previous steps back from the actual position, 15 - 10 = 5, not to a page boundary. Next at
    // the bottom yields the maximum again, not -1.
    QTest::newRow("25 rows at the bottom") << Figures(25, 220, 20, 15, 15) << 0 << 5 << 15 << 15 << 15 << -1 << 0;
    // With a single page, stepping and jumping are refused, even to page 0, but first and last
    // still reach both ends of the scroll range.
    QTest::newRow("rows equal to a page") << Figures(10, 220, 20, 3, 0) << 0 << -1 << -1 << 3 << -1 << -1 << -1;
    QTest::newRow("nothing to scroll") << Figures(1, 220, 20, 0, 0) << -1 << -1 << -1 << -1 << -1 << -1 << -1;
    QTest::newRow("hidden first row") << Figures(5, 220, 0, 4, 0) << 0 << -1 << -1 << 4 << -1 << -1 << -1;
}

void TestTurePage::moves()
{
    QFETCH(CPageMath::Table, table);
    QFETCH(int, first);
    QFETCH(int, previous);
    QFETCH(int, next);
    QFETCH(int, last);
    QFETCH(int, jump3);
    QFETCH(int, jump4);
    QFETCH(int, jump0);
    QCOMPARE(CPageMath::FirstPage(table), first);
    QCOMPARE(CPageMath::PreviousPage(table), previous);
    QCOMPARE(CPageMath::NextPage(table), next);
    QCOMPARE(CPageMath::LastPage(table), last);
    QCOMPARE(CPageMath::GoToPage(table, 3), jump3);
    QCOMPARE(CPageMath::GoToPage(table, 4), jump4);
    QCOMPARE(CPageMath::GoToPage(table, 0), jump0);
}

void TestTurePage::withoutTableNothingMoves()
{
    CTurePageWidget bar;
    QCOMPARE(bar.RowsPerPage(), -1);
    QCOMPARE(bar.PageCount(), -1);
    QCOMPARE(bar.CurrentPage(), -1);
    QVERIFY(!bar.FirstPage());
    QVERIFY(!bar.NextPage());
    QVERIFY(!bar.GoToPage(1));
    // Page 5 would be out of range for the one page shown, yet without a table the jump is dropped
    // silently.
    bar.findChild<QLineEdit*>("lineEdit")->setText("5");
    bar.findChild<QPushButton*>("btnJump")->click();
    QVERIFY(m_messages.isEmpty());
    // The texts that the form shows from the start.
    QCOMPARE(Label(bar, "labPage"), QString("1/1"));
    QCOMPARE(Label(bar, "labPageRowCount"), QString("1"));
    QCOMPARE(Label(bar, "labPageshow"), CInitLanguage::GetInstance()->Translate("MyCtrl.Every page shows:"));
}

void TestTurePage::emptyTable()
{
    PagedTable t(0);
    t.bar.UpdatePageLabels();
    QCOMPARE(Label(t.bar, "labPageRowCount"), QString("10")); // what a page will hold
    QCOMPARE(Label(t.bar, "labPage"), QString("1/1"));
    for (const char* button : {"btnFirst", "btnPre", "btnNext", "btnLast"})
        t.bar.findChild<QPushButton*>(button)->click();
    QCOMPARE(t.Value(), 0);
    QCOMPARE(Label(t.bar, "labPage"), QString("1/1"));
}

// Rows counted while the table was hidden and small (a page built at start-up, shown later): the
// labels take the table's real size when it is shown and resized, without another fill.
void TestTurePage::labelsFollowTheTableSize()
{
    QTableWidget table;
    table.setColumnCount(1);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(20);
    // 30 / 20 - 1 = 0 rows per page, the figure the label shows until the table grows.
    table.resize(300, 30);
    CTurePageWidget bar;
    bar.SetTable(&table);
    table.setRowCount(25);
    bar.UpdatePageLabels();
    QCOMPARE(Label(bar, "labPageRowCount"), QString("0"));
    table.resize(300, 220);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Polls while events are processed, as the show and resize events may reach the bar only after
    // the window is exposed. 25 rows at ten per page then make three pages.
    QTRY_COMPARE(Label(bar, "labPageRowCount"), QString("10"));
    QCOMPARE(Label(bar, "labPage"), QString("1/3"));
}

void TestTurePage::buttonsPageThroughTheTable()
{
    PagedTable t(25);
    QVERIFY(QTest::qWaitForWindowExposed(&t.table));
    t.bar.UpdatePageLabels();
    QCOMPARE(Label(t.bar, "labPageRowCount"), QString("10"));
    QCOMPARE(Label(t.bar, "labPage"), QString("1/3"));
    // Read from the live table, because the column header and frame take part of the 220 pixels
    // and the range varies with the style. Above 10, one page down cannot already be the bottom.
    const int maximum = t.table.verticalScrollBar()->maximum();
    QVERIFY(maximum > 10);

    t.bar.findChild<QPushButton*>("btnNext")->click();
    QCOMPARE(Label(t.bar, "labPage"), QString("2/3"));
    QVERIFY(t.Value() > 0 && t.Value() < maximum);
    t.bar.findChild<QPushButton*>("btnLast")->click();
    QCOMPARE(t.Value(), maximum);
    QCOMPARE(Label(t.bar, "labPage"), QString("3/3"));
    // Next on the last page and Previous on the first, further down, must leave the position where
    // it is.
    t.bar.findChild<QPushButton*>("btnNext")->click();
    QCOMPARE(t.Value(), maximum);
    t.bar.findChild<QPushButton*>("btnFirst")->click();
    QCOMPARE(t.Value(), 0);
    QCOMPARE(Label(t.bar, "labPage"), QString("1/3"));
    t.bar.findChild<QPushButton*>("btnPre")->click();
    QCOMPARE(t.Value(), 0);

    // A jump past the end of the scroll range stops at the bottom.
    t.bar.findChild<QLineEdit*>("lineEdit")->setText("3");
    t.bar.findChild<QPushButton*>("btnJump")->click();
    QCOMPARE(t.Value(), maximum);
    QCOMPARE(Label(t.bar, "labPage"), QString("3/3"));
    QVERIFY(m_messages.isEmpty());
}

void TestTurePage::jumpValidation_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("typed");
    // What the field should hold after typing, which differs from the typed text where keystrokes
    // are refused or a leading zero is dropped.
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("outOfRange");

    QTest::newRow("empty table, page 2") << 0 << "2"
                                         << "2" << true;
    QTest::newRow("empty table, page 1") << 0 << "1"
                                         << "1" << false;
    QTest::newRow("beyond the last page") << 25 << "12"
                                          << "12" << true;
    QTest::newRow("no leading zero") << 25 << "03"
                                     << "3" << false;
    QTest::newRow("digits only") << 25 << "x2y"
                                 << "2" << false;
    QTest::newRow("empty field goes to the top") << 25 << ""
                                                 << "" << false;
}

void TestTurePage::jumpValidation()
{
    QFETCH(int, rows);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(bool, outOfRange);
    PagedTable t(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&t.bar));
    if (rows)
        t.table.verticalScrollBar()->setValue(5);
    const int before = t.Value();

    auto* edit = t.bar.findChild<QLineEdit*>("lineEdit");
    // Real key events are sent, so the field's input filtering takes part: "x2y" leaves "2".
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), field);
    t.bar.findChild<QPushButton*>("btnJump")->click();
    if (outOfRange) {
        // Comparing the whole list also proves that the message came exactly once.
        QCOMPARE(m_messages, QStringList{CInitLanguage::GetInstance()->Translate("MyCtrl.Page out of range!")});
        QCOMPARE(t.Value(), before);
    } else {
        QVERIFY(m_messages.isEmpty());
        // An empty field converts to 0 and so shares the branch of page 1, the top. Other pages
        // are computed from the live scroll range, as its maximum is not fixed.
        QCOMPARE(t.Value(),
                 field.toInt() <= 1
                     ? 0
                     : CPageMath::GoToPage(
                         CPageMath::Table{rows, t.table.height(), 20, t.table.verticalScrollBar()->maximum(), before},
                         field.toInt()));
    }
}

void TestTurePage::scrollingUpdatesOnlyThePageLabel()
{
    PagedTable t(25);
    QVERIFY(QTest::qWaitForWindowExposed(&t.table));
    t.bar.UpdatePageLabels();
    QCOMPARE(Label(t.bar, "labPageRowCount"), QString("10"));

    // The table grows: the rows per page follow at once; scrolling then moves only the page.
    t.table.resize(300, 420);
    // 420 / 20 - 1 = 20. It is compared without waiting, since resizing a visible widget delivers
    // its resize event at once.
    QCOMPARE(Label(t.bar, "labPageRowCount"), QString("20"));
    t.table.verticalScrollBar()->setValue(t.table.verticalScrollBar()->maximum());
    // The label is checked against the bar's own figures first, then against the fixed result: 25
    // rows at 20 per page are two pages.
    QCOMPARE(Label(t.bar, "labPage"), QString("%1/%2").arg(t.bar.CurrentPage()).arg(t.bar.PageCount()));
    QCOMPARE(Label(t.bar, "labPage"), QString("2/2"));
    QCOMPARE(Label(t.bar, "labPageRowCount"), QString("20"));
}

// Supplies a main() with a QApplication, which the widgets need.
QTEST_MAIN(TestTurePage)
#include "test_turepage.moc"
