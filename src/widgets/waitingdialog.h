#pragma once

#include <QDialog>

// Busy indicator: twelve rounded bars in a circle fading from black to transparent, turned
// by one position per step while spinning. Placed as a child at a fixed rectangle.
class CWaitingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CWaitingDialog(QWidget* parent = nullptr);

    void StartSpin();
    void StopSpin();
    void SetStepDelay(int ms);
    void SetShowWhenStopped(bool show);

    bool IsSpinning() const { return m_nTimerId != -1; }
    int StepDelay() const { return m_nDelay; }
    bool ShowWhenStopped() const { return m_bShowStopped; }
    int Angle() const { return m_nAngle; }

    struct Geometry
    {
        int outer = 0;
        int inner = 0;
        int length = 0;
        int width = 0;
        int radius = 0;
    };
    // Bar sizes for a widget whose smaller side is side pixels.
    static Geometry BarGeometry(int side);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nAngle = 0;
    int m_nTimerId = -1;
    int m_nDelay = 40;
    bool m_bShowStopped = false;
};
