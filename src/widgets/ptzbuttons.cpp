/*
 * Builds a round pad from nine buttons that all have the pad's full size and lie on top of each
 * other. CirclePoints() supplies the corners of an outer and an inner ring, from which each button
 * gets its mask; the masks alone decide which button is seen and hit at a point. The ids set here
 * make the buttons report their presses and releases.
 */
#include "widgets/ptzbuttons.h"

#include "widgets/pushbutton.h"
#include "widgets/skinstyle.h"

#include <QRegion>
#include <QtMath>

namespace {
// Centre and outer radius are equal, so the ring runs from 0 to 124 and fits the 127 pixel pad.
constexpr int kCentre = 62;
constexpr int kOuterRadius = 62;
constexpr int kInnerRadius = 25;

int RoundHalfUp(double v)
{
    return int(qFloor(v + 0.5));
}
} // namespace

QVector<QPoint> CPTZButtons::CirclePoints(int radius)
{
    int dx[5];
    int dy[5];
    // Offsets for the first quarter only, both ends included. For radius 62, j = 1 gives dx 24 and
    // dy 57, so point 1 is (86, 5).
    for (int j = 0; j <= 4; ++j) {
        const double a = qDegreesToRadians(22.5 * j);
        dx[j] = RoundHalfUp(radius * qSin(a));
        dy[j] = RoundHalfUp(radius * qCos(a));
    }
    // Keeps the end points exactly on the axes, whatever the floating-point sine and cosine
    // return.
    dx[0] = 0;
    dy[4] = 0;
    QVector<QPoint> points;
    for (int i = 0; i < 16; ++i) {
        // Odd quarters read the offsets backwards (4 - j), since they start from the horizontal
        // axis. Point 15 uses dx[1] and dy[1] and becomes (38, 5), the mirror image of point 1.
        const int j = i % 4;
        switch (i / 4) {
        case 0: points.append(QPoint(kCentre + dx[j], kCentre - dy[j])); break;
        case 1: points.append(QPoint(kCentre + dx[4 - j], kCentre + dy[4 - j])); break;
        case 2: points.append(QPoint(kCentre - dx[j], kCentre + dy[j])); break;
        default: points.append(QPoint(kCentre - dx[4 - j], kCentre - dy[4 - j])); break;
        }
    }
    return points;
}

CPTZButtons::CPTZButtons(QWidget* parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QToolButton{background-image:url(%1);} QToolButton:hover{background-image:url(%2);}"
                                 "\t\tQToolButton:pressed,QToolButton:checked{background-image:url(%3);}")
                      .arg(SkinPath(QStringLiteral("/LiveView/1234567.png")),
                           SkinPath(QStringLiteral("/LiveView/12345678.png")),
                           SkinPath(QStringLiteral("/LiveView/123456789.png"))));
    setFixedSize(m_padSize);

    const QVector<QPoint> outer = CirclePoints(kOuterRadius);
    const QVector<QPoint> inner = CirclePoints(kInnerRadius);

    // Sector middles as indexes of the sixteen points, in the order of the fields.
    struct Sector
    {
        CPushButton** field;
        int middle;
        int id;
    };
    const Sector sectors[] = {
        {&m_pUp, 0, 0},   {&m_pUpRight, 2, 33},   {&m_pUpLeft, 14, 32},   {&m_pRight, 4, 3},
        {&m_pDown, 8, 1}, {&m_pDownLeft, 10, 34}, {&m_pDownRight, 6, 35}, {&m_pLeft, 12, 2},
    };
    for (const Sector& s : sectors) {
        // The neighbours on either side, wrapped to 0..15: adding 15 steps back one without going
        // negative. For up (middle 0) they are 15 and 1, so a sector spans 45 degrees.
        const int start = (s.middle + 15) % 16;
        const int end = (s.middle + 1) % 16;
        QPolygon polygon;
        // Out along the outer ring and back along the inner one; the same direction twice would
        // make the outline cross itself.
        polygon << outer[start] << outer[s.middle] << outer[end] << inner[end] << inner[s.middle] << inner[start];
        auto* button = new CPushButton(this);
        button->setFixedSize(m_padSize);
        button->move(0, 0);
        button->setMask(QRegion(polygon, Qt::OddEvenFill));
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QToolButton{border: 1px outset rgb(19, 19, 19);}"));
        button->SetButtonId(s.id);
        *s.field = button;
    }
    m_pCenter = new CPushButton(this);
    m_pCenter->setFixedSize(m_padSize);
    m_pCenter->move(0, 0);
    m_pCenter->setMask(QRegion(QPolygon(inner), Qt::OddEvenFill));
    m_pCenter->setFocusPolicy(Qt::NoFocus);
    m_pCenter->setStyleSheet(QStringLiteral("QToolButton{border: 1px outset rgb(19, 19, 19);}"));
    m_pCenter->SetButtonId(67);
}

CPushButton* CPTZButtons::ButtonAt(const QPoint& pos) const
{
    // childAt() respects the masks, so a point that no mask covers finds no button and the cast
    // passes the null on.
    return qobject_cast<CPushButton*>(childAt(pos));
}
