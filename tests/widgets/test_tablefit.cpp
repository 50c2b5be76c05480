#include "widgetfixture.h"

#include "widgets/tablefit.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>

#include <memory>

namespace {

// A table made the way the pages make theirs: fixed widths for every column, the last one
// ("Operation") narrow and easily pushed out of sight.
std::unique_ptr<QTableWidget> MakeTable(const QVector<int>& widths)
{
    auto table = std::make_unique<QTableWidget>(3, int(widths.size()));
    QStringList headings;
    for (int c = 0; c < widths.size(); ++c)
        headings << QStringLiteral("Column %1").arg(c + 1);
    headings.last() = QStringLiteral("Operation");
    table->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < widths.size(); ++c)
        table->setColumnWidth(c, widths[c]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < widths.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    return table;
}

int ColumnsWidth(const QTableView* table)
{
    int sum = 0;
    for (int c = 0; c < table->horizontalHeader()->count(); ++c)
        sum += table->horizontalHeader()->sectionSize(c);
    return sum;
}

bool Fits(const QTableView* table)
{
    return !table->horizontalScrollBar()->isVisible() && ColumnsWidth(table) <= table->viewport()->width()
        && table->horizontalHeader()->sectionSize(table->horizontalHeader()->count() - 1)
        >= CTableFit::LeastLastWidth(table);
}

} // namespace

class TestTableFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    // Narrower views than the columns were made for: no horizontal bar, the last column in sight,
    // the others keeping their shares; wide again, the widths as made.
    void columnsFitTheView_data()
    {
        QTest::addColumn<QVector<int>>("widths");
        QTest::addColumn<int>("viewWidth");
        QTest::newRow("policy table") << QVector<int>{160, 120, 120, 120, 120, 100} << 420;
        QTest::newRow("download list") << QVector<int>{25, 220, 150, 150, 90, 120, 90} << 600;
        QTest::newRow("two columns") << QVector<int>{500, 100} << 300;
        QTest::newRow("already fitting") << QVector<int>{100, 100, 80} << 500;
    }

    void columnsFitTheView()
    {
        QFETCH(QVector<int>, widths);
        QFETCH(int, viewWidth);
        auto table = MakeTable(widths);
        QVector<int> made; // as the header took them (it keeps its least section width)
        for (int c = 0; c < widths.size(); ++c)
            made << table->horizontalHeader()->sectionSize(c);
        CTableFit::Install(table.get());
        table->resize(viewWidth, 200);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QTRY_VERIFY2(
            Fits(table.get()),
            qPrintable(
                QStringLiteral("columns %1 in %2").arg(ColumnsWidth(table.get())).arg(table->viewport()->width())));
        QHeaderView* header = table->horizontalHeader();
        // Shares kept (a pixel of rounding) unless a column reached its least width.
        for (int c = 1; c + 1 < widths.size(); ++c) {
            if (header->sectionSize(c) <= CTableFit::kLeastWidth || header->sectionSize(0) <= CTableFit::kLeastWidth)
                continue;
            const double want = double(widths[c]) / widths[0];
            const double got = double(header->sectionSize(c)) / header->sectionSize(0);
            QVERIFY2(qAbs(want - got) < 0.1, qPrintable(QStringLiteral("column %1").arg(c)));
        }
        table->resize(3000, 200);
        QTRY_COMPARE(header->sectionSize(0), made[0]);
        for (int c = 0; c + 1 < widths.size(); ++c)
            QCOMPARE(header->sectionSize(c), made[c]);
    }

    // A page that sets its widths after the view took its size (on its own resize) gets them
    // fitted as well, and they become the measure of the shares.
    void widthsSetLaterFitToo()
    {
        auto table = MakeTable({100, 100, 100});
        CTableFit::Install(table.get());
        table->resize(400, 200);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QTRY_VERIFY(Fits(table.get()));
        table->setColumnWidth(0, 600);
        table->setColumnWidth(1, 300);
        QTRY_VERIFY(Fits(table.get()));
        QVERIFY(table->horizontalHeader()->sectionSize(0) > table->horizontalHeader()->sectionSize(1));
    }

    // A text cut by its column shows whole in the tool tip; one that fits, or a cell with a tip of
    // its own, is left to the view.
    // Headings as long as the linked video's: with room for all of them, each shows whole, the
    // shrinking taken from the wider columns; without, each is cut short with "..." rather than
    // clipped at both ends, and its tool tip shows it whole.
    void headingsShowWholeOrInTheirTip_data()
    {
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<bool>("whole");
        QTest::newRow("room for the headings") << 600 << true;
        QTest::newRow("too narrow for them") << 386 << false;
    }

    void headingsShowWholeOrInTheirTip()
    {
        QFETCH(int, viewWidth);
        QFETCH(bool, whole);
        auto table = MakeTable({100, 150, 100, 100, 150, 100, 100});
        table->setHorizontalHeaderLabels(
            {"Window", "Device name", "Channel", "Preset", "Stream", "Stay time (s)", "Operation"});
        CTableFit::Install(table.get());
        table->resize(viewWidth, 200);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QHeaderView* header = table->horizontalHeader();
        QTRY_VERIFY_WITH_TIMEOUT(Fits(table.get()), 10000);
        QCOMPARE(header->textElideMode(), Qt::ElideRight);
        int cut = -1;
        for (int c = 0; c < header->count(); ++c) {
            if (header->sectionSize(c) < CTableFit::HeadingWidth(table.get(), c) && cut < 0)
                cut = c;
        }
        QCOMPARE(cut < 0, whole);
        if (whole)
            return;
        // The heading cut short tells itself whole where the pointer rests on it.
        const QPoint at(header->sectionViewportPosition(cut) + header->sectionSize(cut) / 2, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &help);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), table->horizontalHeaderItem(cut)->text());
        QToolTip::hideText();
    }

    void cutTextsShowWholeInTheirTip()
    {
        auto table = MakeTable({80, 80, 80});
        const QString longText = QStringLiteral("NVR-Main CH3 car park level two, north-east ramp");
        table->item(0, 0)->setText(longText);
        table->item(1, 0)->setText(QStringLiteral("Gate"));
        table->item(2, 0)->setText(longText);
        table->item(2, 0)->setToolTip(QStringLiteral("own tip"));
        CTableFit::Install(table.get());
        table->resize(400, 200);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QCOMPARE(table->textElideMode(), Qt::ElideRight);
        const QList<QPair<int, QString>> cases{{0, longText}, {1, QString()}, {2, QStringLiteral("own tip")}};
        for (const auto& [row, tip] : cases) {
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(table->viewport(), &help);
            QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
        }
    }

    // A text with spaces too long for its column is cut on its one line, not broken into two
    // lines squeezed into a row made for one ("Alarm input" over "4" in the event list).
    void cutTextsStayOnOneLine()
    {
        auto table = MakeTable({70, 80, 80});
        table->verticalHeader()->setDefaultSectionSize(2 * table->fontMetrics().height() + 4);
        table->item(0, 0)->setText(QStringLiteral("Alarm input 14"));
        table->item(0, 1)->setText(QString());
        CTableFit::Install(table.get());
        table->resize(400, 200);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QTRY_VERIFY(Fits(table.get()));
        const QRect cell = table->visualRect(table->model()->index(0, 0));
        const QImage shot = table->viewport()->grab(cell).toImage();
        const QColor base = table->palette().color(QPalette::Base);
        int top = -1, bottom = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 2; x < shot.width() - 2; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.lightness() - base.lightness()) > 60) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        QVERIFY(top >= 0);
        const int inked = bottom - top + 1;
        QVERIFY2(inked <= table->fontMetrics().height(),
                 qPrintable(QStringLiteral("text inked over %1 px in a %2 px row (one line: %3 px)")
                                .arg(inked)
                                .arg(cell.height())
                                .arg(table->fontMetrics().height())));
    }
};

QTEST_MAIN(TestTableFit)
#include "test_tablefit.moc"
