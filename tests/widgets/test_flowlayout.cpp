/*
 * Checks how a flow layout fills rows with fixed-size cards and starts a new row when the next
 * card would pass the right edge. The tests ask for heightForWidth or call setGeometry by hand, so
 * no window has to be shown and the expected positions are plain arithmetic.
 */
#include "widgetfixture.h"

#include "widgets/flowlayout.h"

namespace {
// A layout with no margins and 10-pixel spacing holding n cards of w x h.
struct Cards
{
    QWidget host;
    // host must be declared before layout, which is built on it. As their parent, host also
    // deletes the layout and the cards.
    FlowLayout* layout = new FlowLayout(&host, 0, 10, 10);
    QList<QWidget*> cards;
    Cards(int n, int w = 100, int h = 80)
    {
        layout->SetItemSize(w, h);
        for (int i = 0; i < n; ++i) {
            auto* card = new QWidget(&host);
            layout->AddFixedSizeWidget(card);
            cards.append(card);
        }
    }
};
} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgetfixture::Setup(); }

    void heightForWidth_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("7 cards, 3 a row in 335") << 7 << 335 << 3 * 80 + 2 * 10;
        QTest::newRow("3 cards fit one row") << 3 << 335 << 80;
        // 4 * 100 + 3 * 10 = 430, so a card ending exactly at the edge stays in the row. At 429 it
        // wraps: 80 + 10 + 80 = 170.
        QTest::newRow("4th card exactly at the edge") << 4 << 430 << 80;
        QTest::newRow("one pixel short") << 4 << 429 << 170;
        QTest::newRow("narrower than a card: one a row") << 3 << 50 << 3 * 80 + 2 * 10;
        QTest::newRow("empty") << 0 << 335 << 0;
    }

    void heightForWidth()
    {
        QFETCH(int, cards);
        QFETCH(int, width);
        QFETCH(int, height);
        Cards c(cards);
        QVERIFY(c.layout->hasHeightForWidth());
        QCOMPARE(c.layout->heightForWidth(width), height);
    }

    void placesRowsAndWraps()
    {
        Cards c(7);
        c.layout->setGeometry(QRect(0, 0, 335, 400));
        // Each step is a card plus the spacing: 110 across and 90 down. Three cards take 320 of
        // the 335 pixels; a fourth would need 430.
        const QList<QPoint> expected = {{0, 0}, {110, 0}, {220, 0}, {0, 90}, {110, 90}, {220, 90}, {0, 180}};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(c.cards[i]->geometry(), QRect(expected[i], QSize(100, 80)));
    }

    void firstItemOfARowIsNeverWrapped()
    {
        Cards c(2, 500, 40);
        c.layout->setGeometry(QRect(0, 0, 335, 400));
        QCOMPARE(c.cards[0]->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(c.cards[0]->width(), 500); // not shrunk
        QCOMPARE(c.cards[1]->geometry().topLeft(), QPoint(0, 50));
    }

    void marginsCount()
    {
        QWidget host;
        auto* layout = new FlowLayout(&host, 7, 10, 10);
        QCOMPARE(layout->heightForWidth(300), 14); // empty: top + bottom margin
        layout->SetItemSize(50, 30);
        layout->AddFixedSizeWidget(new QWidget(&host));
        QCOMPARE(layout->heightForWidth(300), 44);
        // Both margins count in each direction: 50 + 14 wide, 30 + 14 high.
        QCOMPARE(layout->minimumSize(), QSize(64, 44));
        QCOMPARE(layout->sizeHint(), layout->minimumSize());
        QCOMPARE(layout->expandingDirections(), Qt::Orientations());
    }

    void swapTradesPlaces()
    {
        Cards c(3);
        c.layout->SwapItems(0, 2);
        // The positions are read after this call, which lays the cards out in their swapped order.
        c.layout->setGeometry(QRect(0, 0, 335, 400));
        QCOMPARE(c.cards[2]->pos(), QPoint(0, 0));
        QCOMPARE(c.cards[1]->pos(), QPoint(110, 0));
        QCOMPARE(c.cards[0]->pos(), QPoint(220, 0));
        QCOMPARE(c.layout->itemAt(0)->widget(), c.cards[2]);
        // An index outside 0 to 2 must give null, which is how QLayout marks the end of its items.
        QVERIFY(!c.layout->itemAt(3));
        QVERIFY(!c.layout->takeAt(-1));
    }
};

QTEST_MAIN(TestFlowLayout)
#include "test_flowlayout.moc"
