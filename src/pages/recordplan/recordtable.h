#pragma once

#include "pages/recordplan/recordday.h"

#include <QPixmap>
#include <QWidget>

// One day of the record plan as a 24-hour bar of half-hour cells in three rows (regular, motion
// detection, alarm). A press on a cell the current record type covers starts erasing, elsewhere
// drawing; a drag extends the edit to the pointer. An edit that would need a seventh period is
// refused with a message and ends the drag.
class CRecordTable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMargin = 10;
    static constexpr int kTop = 30;

    explicit CRecordTable(QWidget* parent = nullptr);

    RecordDay& Slots() { return m_slots; }
    const RecordDay& Slots() const { return m_slots; }
    void SetSlots(const RecordDay& day);
    int RecordType() const { return m_type; }
    void SetRecordType(int type) { m_type = type; }
    void SetHourScale(bool on) { m_bHourScale = on; }
    bool HasHourScale() const { return m_bHourScale; }
    int RowHeight() const;
    CSectionBarGeometry Geometry() const;

    bool IsCellCovered(int x) const;
    void EditAt(int x);
    static void MergePeriod(RecordDay& day, const RecordPeriod& period) { CRecordDay::Merge(day, period); }
    static bool ErasePeriod(RecordDay& day, int from, int to, int type)
    {
        return CRecordDay::Erase(day, from, to, type);
    }
    void Normalize() { CRecordDay::Normalize(m_slots); }

signals:
    // The day's periods changed (an edit under the mouse or new slots).
    void sig_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void After(CRecordDay::EditResult result);

    RecordDay m_slots;
    int m_type = RecordRegular;
    bool m_bHourScale = false;
    QPixmap m_colors[3]; // regular, motion detection, alarm
    bool m_pressed = false;
    bool m_erase = false;
    int m_pressX = 0;
    int m_cursorKind = -1;
};
