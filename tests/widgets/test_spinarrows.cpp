#include "widgetfixture.h"

#include "widgets/defdatetimeedit.h"
#include "widgets/spinboxparts.h"

#include <QDoubleSpinBox>
#include <QHoverEvent>
#include <QSpinBox>
#include <QTimeEdit>
#include <memory>

namespace {

int Distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The arrow drawn on a step button: the pixels of its inside (edge lines left out) that stand
// clearly apart from the button's own colour, the most common one there.
struct Mark
{
    QImage inside;
    QRgb background = 0;
    QVector<int> rowWidths; // marked pixels per row, top to bottom; empty rows left out
    int pixels = 0;
};

Mark ReadMark(const QImage& shot, const QRect& button)
{
    Mark m;
    m.inside = shot.copy(button.adjusted(2, 2, -2, -2));
    QHash<QRgb, int> counts;
    for (int y = 0; y < m.inside.height(); ++y)
        for (int x = 0; x < m.inside.width(); ++x)
            ++counts[m.inside.pixel(x, y)];
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            m.background = it.key();
        }
    }
    for (int y = 0; y < m.inside.height(); ++y) {
        int width = 0;
        for (int x = 0; x < m.inside.width(); ++x)
            if (Distance(m.inside.pixel(x, y), m.background) > 90)
                ++width;
        if (width > 0)
            m.rowWidths.append(width);
        m.pixels += width;
    }
    return m;
}

std::unique_ptr<QAbstractSpinBox> MakeBox(const QString& kind)
{
    if (kind == "spin") {
        auto box = std::make_unique<QSpinBox>();
        box->setRange(1, 30);
        box->setValue(25);
        return box;
    }
    if (kind == "double") {
        auto box = std::make_unique<QDoubleSpinBox>();
        box->setRange(0, 10);
        box->setValue(2.5);
        return box;
    }
    auto box = std::make_unique<QTimeEdit>(QTime(12, 30, 30));
    box->setCurrentSection(QDateTimeEdit::MinuteSection);
    return box;
}

void StepTo(QAbstractSpinBox* box, bool top)
{
    if (auto* spin = qobject_cast<QSpinBox*>(box))
        spin->setValue(top ? spin->maximum() : spin->minimum());
    else if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
        real->setValue(top ? real->maximum() : real->minimum());
    else if (auto* time = qobject_cast<QTimeEdit*>(box))
        time->setTime(top ? time->maximumTime() : time->minimumTime());
}

} // namespace

// Spin boxes and time fields in both skins show their step arrows: an up and a down picture
// inside the frame's right edge, greyed where no step is possible.
class TestSpinArrows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgetfixture::Setup(); }
    void cleanupTestCase() { qApp->setStyleSheet(QString()); }

    void arrowsShowInBothSkins_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("kind");
        for (int skin : {1, 2}) {
            const char* name = skin == 1 ? "dark" : "light";
            for (const char* kind : {"spin", "double", "time"})
                QTest::addRow("%s %s", name, kind) << skin << QString::fromLatin1(kind);
        }
    }

    void arrowsShowInBothSkins()
    {
        QFETCH(int, skin);
        QFETCH(QString, kind);
        widgetfixture::SelectSkin(skin);
        QWidget holder;
        QAbstractSpinBox* box = MakeBox(kind).release();
        box->setParent(&holder); // the holder owns it now
        box->setGeometry(10, 10, 160, box->sizeHint().height());
        holder.resize(180, 60);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));

        const QRect up = SpinBoxPart(box, QStyle::SC_SpinBoxUp);
        const QRect down = SpinBoxPart(box, QStyle::SC_SpinBoxDown);
        const QRect field = SpinBoxPart(box, QStyle::SC_SpinBoxEditField);
        // Inside the frame (its one-pixel border left free), stacked, right of the text.
        const QRect frameInside = box->rect().adjusted(1, 1, -1, -1);
        QVERIFY2(frameInside.contains(up) && frameInside.contains(down),
                 qPrintable(QStringLiteral("%1x%2+%3+%4").arg(up.width()).arg(up.height()).arg(up.x()).arg(up.y())));
        QVERIFY(!up.intersects(down));
        QVERIFY(up.bottom() < down.top());
        QVERIFY(field.right() < up.left());
        for (const QRect& r : {up, down}) {
            QVERIFY2(r.width() >= 12 && r.width() <= 24, qPrintable(QString::number(r.width())));
            QVERIFY2(r.height() >= 8, qPrintable(QString::number(r.height())));
        }

        const QImage normal = box->grab().toImage();
        const Mark upMark = ReadMark(normal, up);
        const Mark downMark = ReadMark(normal, down);
        for (const Mark* m : {&upMark, &downMark}) {
            QVERIFY2(m->pixels >= 8, qPrintable(QString::number(m->pixels)));
            QVERIFY(m->rowWidths.size() >= 3);
        }
        // An up arrow widens downwards, a down arrow upwards.
        QVERIFY(upMark.rowWidths.first() < upMark.rowWidths.last());
        QVERIFY(downMark.rowWidths.first() > downMark.rowWidths.last());
        QVERIFY(upMark.inside != downMark.inside);

        // At the top of the range the up arrow greys out and the down arrow stays as it was; at
        // the bottom the other way round.
        for (bool top : {true, false}) {
            StepTo(box, top);
            const QImage shot = box->grab().toImage();
            const Mark blocked = ReadMark(shot, top ? up : down);
            QVERIFY(blocked.pixels > 0);
            QVERIFY(blocked.inside != (top ? upMark : downMark).inside);
            QCOMPARE(ReadMark(shot, top ? down : up).inside, (top ? downMark : upMark).inside);
        }
    }

    void hoverAndDisabledPictures_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void hoverAndDisabledPictures()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        QSpinBox box;
        box.setRange(0, 100);
        box.setValue(50);
        box.resize(160, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect up = SpinBoxPart(&box, QStyle::SC_SpinBoxUp);
        const QRect down = SpinBoxPart(&box, QStyle::SC_SpinBoxDown);
        const QImage before = box.grab().toImage();
        const Mark plain = ReadMark(before, up);

        // The pointer over the up button lights that button only.
        QHoverEvent enter(QEvent::HoverEnter, up.center(), up.center(), QPointF(-1, -1));
        QApplication::sendEvent(&box, &enter);
        QHoverEvent move(QEvent::HoverMove, up.center(), up.center(), up.center());
        QApplication::sendEvent(&box, &move);
        const QImage hovered = box.grab().toImage();
        const Mark lit = ReadMark(hovered, up);
        QVERIFY(lit.pixels > 0);
        QVERIFY(lit.inside != plain.inside);
        QCOMPARE(ReadMark(hovered, down).inside, ReadMark(before, down).inside);
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), up.center());
        QApplication::sendEvent(&box, &leave);

        // A disabled box keeps both arrows, greyed, still told apart.
        const Mark downPlain = ReadMark(box.grab().toImage(), down);
        box.setEnabled(false);
        const QImage off = box.grab().toImage();
        const Mark upGrey = ReadMark(off, up);
        const Mark downGrey = ReadMark(off, down);
        QVERIFY(upGrey.pixels > 0 && downGrey.pixels > 0);
        QVERIFY(upGrey.inside != plain.inside);
        QVERIFY(downGrey.inside != downPlain.inside);
        QVERIFY(upGrey.inside != downGrey.inside);
    }

    // The date fields that open a calendar keep their single drop-down arrow.
    void calendarFieldKeepsItsDropArrow_data() { hoverAndDisabledPictures_data(); }

    void calendarFieldKeepsItsDropArrow()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        DefDateTimeEdit edit;
        edit.resize(180, edit.sizeHint().height());
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QImage shot = edit.grab().toImage();
        const QRect right(edit.width() - 20, 2, 18, edit.height() - 4);
        const Mark arrow = ReadMark(shot, right);
        QVERIFY2(arrow.pixels >= 4, qPrintable(QString::number(arrow.pixels)));
        // One arrow pointing down, not a pair of step buttons.
        QVERIFY(arrow.rowWidths.first() > arrow.rowWidths.last());
    }
};

QTEST_MAIN(TestSpinArrows)
#include "test_spinarrows.moc"
