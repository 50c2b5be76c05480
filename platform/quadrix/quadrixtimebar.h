#pragma once

#include <QVector>
#include <QWidget>

// The 24-hour time bar of the playback grid: one colour per second of the day (the grid keeps its
// own copy), hour marks and a cursor the operator places with the mouse.
class CQuadrixTimeBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSeconds = 86400;
    // The colour value of a second without a recording.
    static constexpr unsigned kNoRecord = 0x80808080u;

    explicit CQuadrixTimeBar(QWidget* parent = nullptr);

    // Copies the 86,400 values; null clears the bar.
    void SetPeriod(const unsigned* bar);
    unsigned Value(int second) const;
    void SetCursor(int second);
    int Cursor() const { return m_cursor; }
    // The last second of the recorded stretch under the cursor (the cursor when none is there).
    int StretchEnd() const;

    // The x position of a second and the band the record colours fill.
    int XOf(int second) const;
    QRect BarRect() const;

    QSize sizeHint() const override { return QSize(480, 46); }

signals:
    void sig_released();
    void sig_doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int SecondAt(int x) const;

    QVector<unsigned> m_bar;
    int m_cursor = 0;
    bool m_pressed = false;
};
