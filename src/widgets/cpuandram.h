#pragma once

#include "widgets/systemsampler.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

// Machine load pop-up: every second it samples the processor and memory load, shows both as
// small vertical bars with percentages, and warns its owner: sig_red() while either load is
// above 80 %, else sig_normal(); sig_full(true) when this process has stayed above 700 MB for
// three samples, sig_full(false) when the processor load has stayed above 90 % for three
// samples (each repeated every ten samples while it lasts).
class CPUandRAM : public QWidget
{
    Q_OBJECT
public:
    explicit CPUandRAM(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    // Test seam: samples come from the given sampler.
    CPUandRAM(QWidget* parent, Qt::WindowFlags flags, std::unique_ptr<ISystemSampler> sampler);
    ~CPUandRAM() override;

    void Stop();
    // Opens by itself (under load) at that place, unless it would cover a menu or dialog open
    // there: the operator's work comes first, and every later sample tries again while the load
    // still warns, so it opens once that menu or dialog has closed. True when shown.
    bool OpenUnasked(const QPoint& at);
    // No more trying again (the operator asked for no more warnings).
    void CancelUnasked();
    // A window of the program was shown: a menu or dialog over the meter closes it (one it opened
    // by itself opens again once that window has gone, while the load still warns).
    void WindowShown(QWidget* window);
    // True while the memory or processor load has stayed above its limit in the latest samples.
    bool Overloaded() const { return m_nMemoryAlarm != 0 || m_nCpuAlarm != 0; }

    static constexpr int kRedAbove = 80;
    static constexpr int kYellowAbove = 50;
    static constexpr int kFullCpuAbove = 90;
    static constexpr int kFullMemoryMbAbove = 700;

signals:
    void sig_normal();
    void sig_red();
    void sig_full(bool memory);

public slots:
    void TimerUpdate();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void BuildForm();
    int SampleCpu();

    std::unique_ptr<ISystemSampler> m_sampler;
    QTimer* m_pSampleTimer = nullptr;
    int m_nLastCpu = 0;
    int m_nMemoryAlarm = 0;
    int m_nCpuAlarm = 0;
    CpuTimes m_previous;
    bool m_unaskedPending = false;
    bool m_openedUnasked = false; // shown now because of a warning, not by the operator
    QPoint m_unaskedAt;
    QPixmap m_background;

    QLabel* m_pLabCpu = nullptr;
    QProgressBar* m_pBarCpu = nullptr;
    QLabel* m_pLabCpuValue = nullptr;
    QLabel* m_pLabRam = nullptr;
    QProgressBar* m_pBarRam = nullptr;
    QLabel* m_pLabRamValue = nullptr;
};
