#pragma once

#include "widgets/titledialog.h"

class CDeviceHandle;
class QLabel;
class QPushButton;
class QSlider;

// Brightness, contrast, saturation and hue of the active window of a live page. Every slider
// change goes straight to the device layer; there is no OK and no undo.
class CImageAdjustDialog : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kMin = 1;
    static constexpr int kMax = 128;
    static constexpr int kDefault = 64;

    // handle defaults to the process-wide device handle.
    CImageAdjustDialog(int page, QWidget* parent = nullptr, CDeviceHandle* handle = nullptr);

    void LoadWindow(int window);

    QSlider* sldBrightness = nullptr;
    QSlider* sldContrast = nullptr;
    QSlider* sldSaturation = nullptr;
    QSlider* sldhue = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnQuit = nullptr;

public slots:
    void slot_ColorChanged(int value);
    void slot_ContrastChanged(int value);
    void slot_SaturationChanged(int value);
    void slot_HueChanged(int value);
    void slot_btnResetclick();
    void slot_btnQuitclick();
    void slot_SetColorPose(int nlight, int nContrast, int nsaturation, int nHue);

private:
    CDeviceHandle* Handle() const;
    void Post();
    void SetAll(int b, int c, int s, int h);

    int m_nPage;
    CDeviceHandle* m_handle;
};
