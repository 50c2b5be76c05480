/*
 * Shows four picture sliders for one live window and sends their values to the device handle as
 * they move. The valueChanged slots all end in Post, which reads the four sliders together, so the
 * widgets themselves are the only copy of the values. Values also come in from outside through
 * slot_SetColorPose and LoadWindow, and both use SetAll. A programmatic change therefore posts
 * like a drag unless the slider signals are blocked first.
 */
#include "pages/liveview/imageadjustdialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "handles/devicehandle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}
} // namespace

CImageAdjustDialog::CImageAdjustDialog(int page, QWidget* parent, CDeviceHandle* handle)
    : CTitleDialog(parent, true), m_nPage(page), m_handle(handle)
{
    SetTitle(Tr(LANG_KEY("LiveView.Image Adjust")));
    QWidget* form = AddContentForm(QStringLiteral("CImageAdjustDialog"), QSize(311, 178),
                                   QStringLiteral("verticalLayout"));
    auto* layout = new QFormLayout(form);
    // The slider pointer is taken by reference, so each call fills the member that Post and SetAll
    // read later. The range is set before the value because QSlider clamps a value to its current
    // range, which starts as 0 to 99.
    auto make = [&](QSlider*& slider, const char* name, const char* labelName, const char* key) {
        slider = new QSlider(Qt::Horizontal, form);
        slider->setObjectName(QString::fromLatin1(name));
        slider->setRange(kMin, kMax);
        slider->setValue(kDefault);
        auto* label = new QLabel(Tr(key), form);
        label->setObjectName(QString::fromLatin1(labelName));
        layout->addRow(label, slider);
    };
    make(sldBrightness, "sldBrightness", "labBrightness", LANG_KEY("LiveView.Brightness"));
    make(sldContrast, "sldContrast", "labContrast", LANG_KEY("LiveView.Contrast"));
    make(sldSaturation, "sldSaturation", "labSaturation", LANG_KEY("LiveView.Saturation"));
    make(sldhue, "sldhue", "labhue", LANG_KEY("LiveView.Hue"));
    btnReset = new QPushButton(Tr(LANG_KEY("LiveView.Reset")), form);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnQuit = new QPushButton(Tr(LANG_KEY("LiveView.Quit")), form);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnReset);
    buttons->addWidget(btnQuit);
    layout->addRow(buttons);

    // Connected after the sliders have received their defaults, so building the dialog posts
    // nothing to a device.
    connect(sldBrightness, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_ColorChanged);
    connect(sldContrast, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_ContrastChanged);
    connect(sldSaturation, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_SaturationChanged);
    connect(sldhue, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_HueChanged);
    connect(btnReset, &QPushButton::clicked, this, &CImageAdjustDialog::slot_btnResetclick);
    connect(btnQuit, &QPushButton::clicked, this, &CImageAdjustDialog::slot_btnQuitclick);
}

// Resolved at each call, so the process-wide handle is looked up when it is needed and not when
// the dialog is built.
CDeviceHandle* CImageAdjustDialog::Handle() const
{
    return m_handle ? m_handle : CDeviceHandle::GetInstance();
}

// One changed slider still sends all four values, as SetVideoEffect takes the whole set.
void CImageAdjustDialog::Post()
{
    if (CDeviceHandle* h = Handle())
        h->SetVideoEffect(sldBrightness->value(), sldContrast->value(), sldSaturation->value(), sldhue->value());
}

void CImageAdjustDialog::slot_ColorChanged(int)
{
    Post();
}

void CImageAdjustDialog::slot_ContrastChanged(int)
{
    Post();
}

void CImageAdjustDialog::slot_SaturationChanged(int)
{
    Post();
}

void CImageAdjustDialog::slot_HueChanged(int)
{
    Post();
}

// Each setValue that changes a slider emits valueChanged at once. Going from 64,64,64,64 to
// 80,90,64,64 posts 80,64,64,64 and then 80,90,64,64. Values outside 1 to 128 are clamped by the
// sliders.
void CImageAdjustDialog::SetAll(int b, int c, int s, int h)
{
    sldBrightness->setValue(b);
    sldContrast->setValue(c);
    sldSaturation->setValue(s);
    sldhue->setValue(h);
}

void CImageAdjustDialog::slot_btnResetclick()
{
    SetAll(kDefault, kDefault, kDefault, kDefault);
    // Sliders already at 64 emit nothing when set to 64 again, so the defaults are sent explicitly
    // here.
    if (CDeviceHandle* h = Handle())
        h->SetVideoEffect(kDefault, kDefault, kDefault, kDefault);
}

void CImageAdjustDialog::slot_btnQuitclick()
{
    close();
}

void CImageAdjustDialog::slot_SetColorPose(int nlight, int nContrast, int nsaturation, int nHue)
{
    SetAll(nlight, nContrast, nsaturation, nHue);
}

// An unknown window leaves the sliders as they are. A playing one is handed to ResetVideoEffect
// and the sliders are not set here; values for them come in through slot_SetColorPose.
void CImageAdjustDialog::LoadWindow(int window)
{
    CPlayWndInfo* w = CAppContext::GetInstance()->GetLiveWndInfo(m_nPage, window);
    if (!w)
        return;
    if (w->nState == 1) {
        if (CDeviceHandle* h = Handle())
            h->ResetVideoEffect(w);
        return;
    }
    // A window without video has no values to read: show the defaults without posting.
    const QSignalBlocker b1(sldBrightness), b2(sldContrast), b3(sldSaturation), b4(sldhue);
    SetAll(kDefault, kDefault, kDefault, kDefault);
}
