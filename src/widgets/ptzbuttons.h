#pragma once

#include <QPolygon>
#include <QWidget>

class CPushButton;

// Round 127x127 pan/tilt/zoom pad: eight direction sectors and a centre button, each a
// CPushButton covering the whole pad with a mask of its own sector. The ids are the PTZ
// command numbers (0 up, 1 down, 2 left, 3 right, 32 up-left, 33 up-right, 34 down-left,
// 35 down-right, 67 centre).
class CPTZButtons : public QWidget
{
    Q_OBJECT
public:
    explicit CPTZButtons(QWidget* parent = nullptr);

    // Sixteen points on a circle around (62, 62), one every 22.5 degrees clockwise from
    // straight up, rounded in the first quarter and mirrored into the others.
    static QVector<QPoint> CirclePoints(int radius);
    // The button under a point of the pad, null outside every sector.
    CPushButton* ButtonAt(const QPoint& pos) const;

    CPushButton* m_pUp = nullptr;
    CPushButton* m_pUpRight = nullptr;
    CPushButton* m_pUpLeft = nullptr;
    CPushButton* m_pRight = nullptr;
    CPushButton* m_pDown = nullptr;
    CPushButton* m_pDownLeft = nullptr;
    CPushButton* m_pDownRight = nullptr;
    CPushButton* m_pLeft = nullptr;
    CPushButton* m_pCenter = nullptr;

private:
    QSize m_padSize{127, 127};
};
