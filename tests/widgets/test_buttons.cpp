/*
 * Drives small button, label and edit widgets with synthetic mouse, enter, leave and focus events
 * and checks what they signal and paint. The direction pad is tested from its geometry outwards:
 * the circle points, then which button a point hits, then the press and release that button
 * reports. Painting is judged by pixels read back from icons and grabbed images, with pictures the
 * tests write into a temporary directory. The skin is shared state: it starts as 1, and the test
 * that selects another ends by selecting 1 again.
 */
#include "widgetfixture.h"

#include "widgets/doublebutton.h"
#include "widgets/doublelabel.h"
#include "widgets/iconbutton.h"
#include "widgets/mylabel.h"
#include "widgets/passwordlineedit.h"
#include "widgets/picturetoolbutton.h"
#include "widgets/ptzbuttons.h"
#include "widgets/pushbutton.h"

#include <QEnterEvent>

namespace {
using widgetfixture::Enter;
using widgetfixture::Leave;

// The colour of the middle of the icon a button shows.
QColor IconColour(const QAbstractButton* button)
{
    // Rendered at the button's icon size, so the middle pixel is far from any column edge. Without
    // an icon the result is an invalid colour, which equals none of the expected ones.
    const QImage image = button->icon().pixmap(button->iconSize()).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

class TestButtons : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
    }

    // The 16 points run clockwise from the top in steps of 22.5 degrees around (62, 62), rounded
    // to whole pixels. Point 1 at radius 62 is 62 + 62 sin 22.5 = 85.7 across and 62 - 62 cos 22.5
    // = 4.7 down, which gives (86, 5).
    void circlePoints()
    {
        const auto outer = CPTZButtons::CirclePoints(62);
        QCOMPARE(outer.size(), 16);
        QCOMPARE(outer[0], QPoint(62, 0));
        QCOMPARE(outer[1], QPoint(86, 5));
        QCOMPARE(outer[2], QPoint(106, 18));
        QCOMPARE(outer[3], QPoint(119, 38));
        QCOMPARE(outer[4], QPoint(124, 62));
        QCOMPARE(outer[8], QPoint(62, 124));
        QCOMPARE(outer[12], QPoint(0, 62));
        QCOMPARE(outer[15], QPoint(38, 5));
        const auto inner = CPTZButtons::CirclePoints(25);
        QCOMPARE(inner[0], QPoint(62, 37));
        QCOMPARE(inner[1], QPoint(72, 39));
        QCOMPARE(inner[2], QPoint(80, 44));
        QCOMPARE(inner[3], QPoint(85, 52));
        QCOMPARE(inner[6], QPoint(80, 80)); // mirrored below the centre line
    }

    // The points are best read by their distance from (62, 62), against the radii 25 and 62 used
    // above. (70, 55) is about 10.6 away and hits the centre button, (95, 29) is about 46.7 away
    // on the up-right diagonal, and (2, 2) is about 85 away, outside the pad's circle.
    void padHitTesting_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("id"); // -1: no button
        QTest::newRow("centre") << QPoint(62, 62) << 67;
        QTest::newRow("inside the inner circle") << QPoint(70, 55) << 67;
        QTest::newRow("right") << QPoint(110, 62) << 3;
        QTest::newRow("left") << QPoint(14, 62) << 2;
        QTest::newRow("up") << QPoint(62, 14) << 0;
        QTest::newRow("down") << QPoint(62, 110) << 1;
        QTest::newRow("up-right") << QPoint(95, 29) << 33;
        QTest::newRow("up-left") << QPoint(29, 29) << 32;
        QTest::newRow("down-right") << QPoint(95, 95) << 35;
        QTest::newRow("down-left") << QPoint(29, 95) << 34;
        QTest::newRow("corner outside every sector") << QPoint(2, 2) << -1;
        QTest::newRow("bottom-right corner") << QPoint(124, 124) << -1;
    }

    void padHitTesting()
    {
        QFETCH(QPoint, point);
        QFETCH(int, id);
        CPTZButtons pad;
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        QCOMPARE(pad.size(), QSize(127, 127));
        CPushButton* hit = pad.ButtonAt(point);
        QCOMPARE(hit ? hit->ButtonId() : -1, id);
    }

    void padSectorReportsPressThenRelease()
    {
        CPTZButtons pad;
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        CPushButton* sector = pad.ButtonAt(QPoint(95, 29));
        QCOMPARE(sector, pad.m_pUpRight);
        // The signal carries the button's id, then 0 for a press or 1 for a release, so one click
        // gives {33, 0} and {33, 1}. The bold font lasts only as long as the press.
        QSignalSpy spy(sector, &CPushButton::sig_btnClick);
        QTest::mousePress(sector, Qt::LeftButton, {}, QPoint(95, 29));
        QVERIFY(sector->font().bold());
        QTest::mouseRelease(sector, Qt::LeftButton, {}, QPoint(95, 29));
        QVERIFY(!sector->font().bold());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0), (QList<QVariant>{33, 0}));
        QCOMPARE(spy.at(1), (QList<QVariant>{33, 1}));
    }

    // Without an id a press still turns the font bold but sends no signal. EmitChecked switches
    // the same bold look without the mouse.
    void pushButtonWithoutIdStaysQuiet()
    {
        CPushButton button;
        button.resize(40, 20);
        QSignalSpy spy(&button, &CPushButton::sig_btnClick);
        QTest::mousePress(&button, Qt::LeftButton);
        QVERIFY(button.font().bold());
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        button.EmitChecked(true);
        QVERIFY(button.font().bold());
        button.EmitChecked(false);
        QVERIFY(!button.font().bold());
    }

    // Columns 1 and 2 are the hover and pressed pictures in both skins; only the normal picture
    // moves, from column 0 in the dark skin to column 3 in the light one.
    void iconButtonColumns_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<int>("normal");
        QTest::newRow("dark skin") << 1 << 0;
        QTest::newRow("light skin") << 2 << 3;
    }

    void iconButtonColumns()
    {
        QFETCH(int, skin);
        QFETCH(int, normal);
        widgetfixture::SelectSkin(skin);
        // A strip of four coloured columns.
        const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        // Each column is 20 pixels wide, so column 2 covers x 40 to 59. PNG is lossless, which the
        // exact colour comparisons need.
        QImage strip(80, 20, QImage::Format_RGB32);
        for (int c = 0; c < 4; ++c)
            for (int x = 0; x < 20; ++x)
                for (int y = 0; y < 20; ++y)
                    strip.setPixelColor(c * 20 + x, y, colours[c]);
        const QString path = m_dir.path() + "/strip.png";
        QVERIFY(strip.save(path));

        CIconButton button;
        button.resize(40, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.SetIconPath(path);
        QCOMPARE(IconColour(&button), colours[normal]);
        Enter(&button);
        QCOMPARE(IconColour(&button), colours[1]);
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(IconColour(&button), colours[2]);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(IconColour(&button), colours[1]);
        Leave(&button);
        QCOMPARE(IconColour(&button), colours[normal]);
        // Released after the pointer left: the normal picture, not the hover one.
        QTest::mousePress(&button, Qt::LeftButton);
        Leave(&button);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(IconColour(&button), colours[normal]);
        widgetfixture::SelectSkin(1);
    }

    void pictureTileWithoutPicturePaintsNothing()
    {
        // Without a picture not even the caption is painted.
        CPictureToolButton blank;
        // Both tiles have the same size, so the caption is the only thing that could make their
        // pictures differ.
        blank.resize(120, 130);
        CPictureToolButton tile;
        tile.resize(120, 130);
        tile.setText("Live View");
        QCOMPARE(tile.grab().toImage(), blank.grab().toImage());

        QImage pic(70, 70, QImage::Format_RGB32);
        pic.fill(Qt::magenta);
        const QString path = m_dir.path() + "/tile.png";
        QVERIFY(pic.save(path));
        tile.setImage(path);
        QSignalSpy stay(&tile, &CPictureToolButton::sig_mousestay);
        QSignalSpy leave(&tile, &CPictureToolButton::sig_mouseleave);
        const QImage drawn = tile.grab().toImage();
        // The middle of the tile is about (60, 65), so by that offset the 70 by 70 picture starts
        // near (27, 20) and (60, 45) lies well within it.
        QCOMPARE(drawn.pixelColor(60, 45), QColor(Qt::magenta)); // centre - (33, 45) + inside
        Enter(&tile);
        QVERIFY(tile.IsHovered());
        Leave(&tile);
        QCOMPARE(stay.count(), 1);
        QCOMPARE(leave.count(), 1);
    }

    void myLabelRepaintsAtOnce()
    {
        CMyLabel label;
        label.resize(120, 30);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QImage before = label.grab().toImage();
        label.SetText("12:34:56");
        QCOMPARE(label.text(), QString("12:34:56"));
        QVERIFY(label.grab().toImage() != before);
    }

    void doubleClicksAndFocusAreReported()
    {
        CDoubleButton button;
        CDoubleLabel label;
        QSignalSpy b(&button, &CDoubleButton::doubleclick);
        QSignalSpy l(&label, &CDoubleLabel::sig_openedit);
        QTest::mouseDClick(&button, Qt::LeftButton);
        QTest::mouseDClick(&label, Qt::LeftButton);
        QCOMPARE(b.count(), 1);
        QCOMPARE(l.count(), 1);

        QWidget host;
        auto* edit = new CPasswordlineEdit(&host);
        auto* other = new QLineEdit(&host);
        other->move(0, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // The other field takes the focus first, because setFocus on a widget that already has it
        // sends no focus event. The spy is made after that, so an earlier focus change is not
        // counted.
        other->setFocus();
        QSignalSpy focus(edit, &CPasswordlineEdit::sig_focusIn);
        edit->setFocus();
        QTRY_COMPARE(focus.count(), 1);
    }
};

QTEST_MAIN(TestButtons)
#include "test_buttons.moc"
