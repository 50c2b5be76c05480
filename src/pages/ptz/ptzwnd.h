#pragma once

#include "core/innermsg.h"
#include "pages/ptz/ptzenv.h"

#include <QWidget>

class CPTZButtons;
class CPlayWndInfo;
class CToollistdialog;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
struct PRESET_POINT;

// The PTZ side panel of a live page: direction pad, zoom/focus/iris buttons, speed, the
// mouse-PTZ toggle and, behind "More Functions", the presets, cruise, pan, scan, pattern, aux
// and auto-focus pages. It steers the camera of its page's active window through the device
// handle and posts its own preset requests; every request first checks the channel's PTZ right.
class CPTZwnd : public QWidget
{
    Q_OBJECT
public:
    CPTZwnd(int page, QWidget* parent = nullptr, CPtzEnv env = {});
    ~CPTZwnd() override;

    int PageIndex() const { return m_nPage; }
    // The cruise editor, built when first needed.
    CToollistdialog* TourDialog();

    // Brings the panel in line with a window of its page (active window changed, reset, retitled).
    void RefreshForWindow(int window);
    // Inverts the mouse toggle without telling the page.
    void ToggleMouseButton();
    void RefreshPresetList(int window, bool request);
    void OnPtzReply(const Inner_Msg_t& request, const Inner_Msg_t& reply);

    static QString ItemName(const QString& itemText);

signals:
    void sig_MoreFunctions();
    void sig_btnMouse();

public slots:
    void slot_btnClicked(int nCommand, int nStop);
    void slot_btnDecInc();
    void slot_SpeedValueChange(int nValue);
    void StepValueChanged(int nValue);
    void btnMoreFunctions_click();
    void comFunlistChanged(int index);
    void slot_ptzOnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    // Function pages.
    void btnPrewsetLocate_click();
    void btnPrewsetSet_click();
    void btnPrewsetBack_click();
    void btnPrewsetSave_click();
    void btnPrewsetDelete_click();
    void comPrewsetChanged(int index);
    void comPrewset2Changed(int index);
    void comTourChanged(int index);
    void btnTourstart_click();
    void btnTourCruise_click();
    void btnPanstart_click();
    void btnScanleft_click();
    void btnScanright_click();
    void btnScanstart_click();
    void btnPattenset_click();
    void btnPattenstart_click();
    void lineAuxChange(const QString& text);
    void btnOpenAux_click();
    void btnAutoFous_click();
    void slot_comTourIDChanged(int index);
    void slot_upTourname(int index, const QString& name);

public:
    // The form (named as the designer names them; tests reach them here).
    QPushButton* btnMouse = nullptr;
    CPTZButtons* btnptz = nullptr;
    QLabel* labStep = nullptr;
    QSlider* StepSlider = nullptr;
    QPushButton* btnZoomInc = nullptr;
    QPushButton* btnFocusInc = nullptr;
    QPushButton* btnApertureInc = nullptr;
    QPushButton* btnZoomDec = nullptr;
    QPushButton* btnFocusDec = nullptr;
    QPushButton* btnApertureDec = nullptr;
    QPushButton* btnMoreFunctions = nullptr;
    QPushButton* btnicon = nullptr;
    QComboBox* comFunlist = nullptr;
    QStackedWidget* FunWidget = nullptr;
    QComboBox* comPrewset = nullptr;
    QComboBox* comPrewset2 = nullptr;
    QLineEdit* linePrewset = nullptr;
    QPushButton* btnPrewsetLocate = nullptr;
    QPushButton* btnPrewsetSet = nullptr;
    QPushButton* btnPrewsetBack = nullptr;
    QPushButton* btnPrewsetSave = nullptr;
    QPushButton* btnPrewsetDelete = nullptr;
    QComboBox* comTour = nullptr;
    QPushButton* btnTourstart = nullptr;
    QPushButton* btnTourCruise = nullptr;
    QPushButton* btnPanstart = nullptr;
    QPushButton* btnScanleft = nullptr;
    QPushButton* btnScanright = nullptr;
    QPushButton* btnScanstart = nullptr;
    QComboBox* comPatten = nullptr;
    QPushButton* btnPattenset = nullptr;
    QPushButton* btnPattenstart = nullptr;
    QLabel* labAuxOrder = nullptr;
    QLineEdit* lineAuxOrder = nullptr;
    QPushButton* btnOpenAux = nullptr;
    QPushButton* btnAutoFous = nullptr;

private:
    void BuildForm();
    void BuildFunctionPages();
    void Connect();
    QPushButton* SmallButton(const char* name, const char* tipKey, int glyph, bool checkable = false, int onGlyph = -1);
    void SetControlsEnabled(bool enable, int sdkNumber);
    void ClearFunctionToggles();
    void RefreshToggles(int device, int channel);
    void SetPresetItemText(const PRESET_POINT& point);
    void ResetPresetTexts();
    void LeavePresetEdit();
    // The playing active window of the page, or null.
    CPlayWndInfo* ActiveRecord() const;
    // True when a request for the active window may go out; a channel without the PTZ right gets
    // the notice (when told to) and false.
    bool MayControl(bool notify) const;
    // Undoes a toggle's click after a refused request.
    bool Refused(QPushButton* toggle);
    void SendCommand(int command, int stop);

    int m_nPage;
    CPtzEnv m_env;
    CToollistdialog* m_pTourDialog = nullptr;
    QFrame* frame = nullptr;
    QWidget* pagePrewset = nullptr;
    QWidget* pageTour = nullptr;
    QWidget* pagePan = nullptr;
    QWidget* pageScan = nullptr;
    QWidget* pagePatten = nullptr;
    QWidget* pageAux = nullptr;
    QWidget* pageAutoFous = nullptr;
};
