#include "widgetfixture.h"

#include "widgets/porttable.h"
#include "widgets/rowboxbutton.h"

#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <memory>

namespace {

// Relative luminance and contrast ratio as readers' guidelines count them.
double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// A view of each kind the pages use, with an unticked row 0 and a ticked row 1 (alternating
// rows, as the result tables draw them).
std::unique_ptr<QAbstractItemView> MakeView(const QString& kind)
{
    const auto flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (kind == "tree") {
        auto tree = std::make_unique<QTreeWidget>();
        tree->setHeaderHidden(true);
        auto* top = new QTreeWidgetItem(tree.get(), {QStringLiteral("NVR-Main")});
        for (const char* name : {"NVR-Main CH1", "NVR-Main CH2"}) {
            auto* item = new QTreeWidgetItem(top, {QString::fromLatin1(name)});
            item->setFlags(flags);
            item->setCheckState(0, top->childCount() == 1 ? Qt::Unchecked : Qt::Checked);
        }
        tree->expandAll();
        return tree;
    }
    if (kind == "list") {
        auto list = std::make_unique<QListWidget>();
        for (const char* name : {"Lobby", "Gate"}) {
            auto* item = new QListWidgetItem(QString::fromLatin1(name), list.get());
            item->setFlags(flags);
            item->setCheckState(list->count() == 1 ? Qt::Unchecked : Qt::Checked);
        }
        return list;
    }
    auto table = std::make_unique<CPortTable>();
    table->setColumnCount(2);
    table->setRowCount(2);
    table->setAlternatingRowColors(true);
    for (int row = 0; row < 2; ++row) {
        auto* item = new QTableWidgetItem(QStringLiteral("DVR-Lobby"));
        item->setFlags(flags);
        item->setCheckState(row == 0 ? Qt::Unchecked : Qt::Checked);
        table->setItem(row, 0, item);
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("127.0.10.%1").arg(row + 1)));
    }
    return table;
}

// How far a row's check box edge stands out: along a line crossing its left edge and one crossing
// its top edge (two pixels either side of where the style puts them), the strongest pixel against
// the row's own fill at its right end; the weaker of the two edges counts.
double EdgeContrast(QAbstractItemView* view, const QModelIndex& index)
{
    const QRect box = CRowBoxButton::RowBoxIn(view, index);
    const QImage shot = view->viewport()->grab().toImage();
    const QRgb fill = shot.pixel(view->viewport()->width() - 3, view->visualRect(index).center().y());
    double left = 1.0;
    double top = 1.0;
    auto at = [&](int x, int y) { return shot.valid(x, y) ? Contrast(shot.pixel(x, y), fill) : 1.0; };
    for (int d = -2; d <= 2; ++d) {
        left = qMax(left, at(box.left() + d, box.center().y()));
        top = qMax(top, at(box.center().x(), box.top() + d));
    }
    return qMin(left, top);
}

QModelIndex Row(QAbstractItemView* view, int row)
{
    if (qobject_cast<QTreeWidget*>(view))
        return view->model()->index(row, 0, view->model()->index(0, 0));
    return view->model()->index(row, 0);
}

} // namespace

// The check boxes of device rows, rights trees, result and download tables, tour plans and event
// lists: their edge reaches 3:1 against the row, ticked or not, in both skins.
class TestViewChecks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgetfixture::Setup(); }
    void cleanupTestCase() { qApp->setStyleSheet(QString()); }

    void indicatorsStandOut_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        for (int skin : {1, 2})
            for (const char* kind : {"table", "tree", "list"})
                for (int row : {0, 1})
                    QTest::addRow("%s %s %s", skin == 1 ? "dark" : "light", kind, row == 0 ? "unticked" : "ticked")
                        << skin << QString::fromLatin1(kind) << row;
    }

    void indicatorsStandOut()
    {
        QFETCH(int, skin);
        QFETCH(QString, kind);
        QFETCH(int, row);
        widgetfixture::SelectSkin(skin);
        std::unique_ptr<QAbstractItemView> view = MakeView(kind);
        view->resize(320, 160);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QModelIndex index = Row(view.get(), row);
        QCOMPARE(index.data(Qt::CheckStateRole).value<Qt::CheckState>(), row == 0 ? Qt::Unchecked : Qt::Checked);
        const double contrast = EdgeContrast(view.get(), index);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("edge contrast %1").arg(contrast, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestViewChecks)
#include "test_viewchecks.moc"
