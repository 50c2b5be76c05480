#pragma once

#include "data/alarmlinktypes.h"
#include "pages/alarmconfig/defencedaygesture.h"

#include <QPixmap>
#include <QWidget>

// One day of an arming schedule as a 24-hour bar of quarter-hour cells: a press on a free cell
// starts drawing, on an armed cell erasing, and a drag extends the edit to the pointer. The bar
// edits the six sections of the day it is pointed at in place (not owned); without a day it
// draws nothing and ignores the mouse.
class CTimeWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMargin = 10;

    explicit CTimeWidget(QWidget* parent = nullptr);

    void SetDay(DEFENCE_SECTION* day) { m_pSections = day; }
    DEFENCE_SECTION* Day() const { return m_pSections; }
    void SetHourScale(bool on) { m_bHourScale = on; }
    bool HasHourScale() const { return m_bHourScale; }
    // Top and height of the drawn bar for the current size.
    int BarTop() const;
    int BarHeight() const;
    CSectionBarGeometry Geometry() const;

    void Refresh() { update(); }
    bool IsCellCovered(int x) const;
    void EditAt(int x);
    static void MergePeriod(DEFENCE_SECTION sections[DefenceTime::Sections], const DEFENCE_SECTION& range);
    static void ErasePeriod(DEFENCE_SECTION sections[DefenceTime::Sections], int from, int to);
    void NormalizePeriods();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void After(CDefenceDay::EditResult result);
    void UpdateCursor(int x);

    DEFENCE_SECTION* m_pSections = nullptr;
    bool m_bHourScale = false;
    QPixmap m_section;
    CDefenceDayGesture m_gesture;
    int m_cursorKind = -1; // 0 draw, 1 erase
};
