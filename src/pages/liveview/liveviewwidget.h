#pragma once

#include "handles/streamowner.h"
#include "pages/liveview/liveviewenv.h"
#include "quadrix/quadrixtypes.h"
#include "widgets/liveviewpagecalls.h"
#include "widgets/pageclosecalls.h"

#include <QPoint>
#include <QWidget>

class CAppContext;
class CImageAdjustDialog;
class COrganizationswnd;
class CPTZwnd;
class CPlayWndInfo;
class CQuadrix;
class CViewTreeWidget;
class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

// One live view page (screen 0..3): the organisation tree beside a grid of 75 video windows.
// The page turns the grid's signals into device requests, keeps the window records in step
// with the grid, reopens lost channels once a second and follows the main window's signals for
// the windows whose address (page x 1000 + window) belongs to it. At the program's shut-down its
// streams and its talk end with every other window's, wherever the page is.
class CLiveViewWidget : public QWidget, public CLiveViewPageCalls, public CPageCloseCalls, public CStreamOwner
{
    Q_OBJECT
public:
    CLiveViewWidget(int page, QWidget* parent = nullptr, CLiveViewEnv env = {});
    ~CLiveViewWidget() override;

    // The grid cells draw with the media library's video widget (the program calls it once).
    static void InstallVideoWidgets();

    int PageIndex() const { return m_nPage; }
    CQuadrix* Grid() const { return m_pQuadrix; }
    COrganizationswnd* Organizations() const { return m_pOrganizations; }
    CImageAdjustDialog* ImageAdjust() const { return m_pImageAdjust; }
    // The PTZ panel, built on its first use (the operator opens it).
    CPTZwnd* PtzPanel();
    CViewTreeWidget* ViewTree() const { return m_pViewTree; }
    QPushButton* TourButton() const { return btnTourPlan; }
    QComboBox* TourCombo() const { return cmbTourPlan; }
    QTimer* ReconnectTimer() const { return m_pReconnectTimer; }
    bool ViewPanelShown() const { return m_bViewShown; }
    int ShownWindowCount() const override;
    int OperatorLayout(int* windows) const override;
    // Asks before local recordings of the page's windows would stop.
    bool ConfirmClose() override;
    // Ends the page's tour, its windows' streams and local recordings, and the talk its channel
    // tree started; the page opens again with empty windows.
    void PageClosed() override;
    void StartTourPlanWhenShown(int planId) override;
    int WaitingTourPlan() const override { return m_waitingTour; }
    void RestoreWindowsWhenShown(const QVector<CRestoredWindow>& windows) override;
    QVector<CRestoredWindow> WaitingWindows() const override { return m_waitingWindows; }

    // Window actions.
    void ToggleRecord(CPlayWndInfo* record);
    // The operator hears why the record click started nothing (0: it did not refuse).
    void RecordRefused(int result);
    void Snapshot(CPlayWndInfo* record);
    void ToggleAudio(CPlayWndInfo* record);
    void CloseWindowVideo(CPlayWndInfo* record);
    QString SnapshotFileName(int window, int* format) const;
    void SaveCurrentView();
    void UpdateToolButtons(const CPlayWndInfo* record);
    void SetAudioButtonState(int window, bool on);
    void SetRecordButtonState(int window, bool on);
    // The right-click menu of a window, not yet shown (the caller owns it).
    QMenu* BuildWindowMenu(int window);
    void RunMenuAction(int id);

    // Test seam: runs the save-view dialog; returns true with the name and group on OK.
    using SaveViewAsker = std::function<bool(QString& name, QString& groupId)>;
    void SetSaveViewAsker(SaveViewAsker asker) { m_saveViewAsker = std::move(asker); }

signals:
    void sig_RefreshInterface(int w);

public slots:
    void setPageNum(int n);
    void slot_setPageNum(int n);
    void onWndNumberChanged(int n);
    void slot_cmbScaleChanged(int index);
    void slot_onActiveWnd(int w);
    void slo_RefreshInterface(int w);
    void slot_DbClickWnd(int w);
    void slot_ExchangeDisplay(int a, int b);
    void slot_startReconnectTimer();
    void slot_TimerOut();
    void slot_RectanglePoint(int w, QPoint start, QPoint end);
    void slot_RealRange(int w, QPoint start, QPoint end);
    void slot_setDecVoice(int w, int volume);
    void slot_btnStopClick(int w, bool pause);
    void slot_btnCloseClick(int w);
    void slot_ReplaySeek(int w, int pos);
    void btnView_click();
    void btnPTZ_click();
    void btnMoreFunctions_click();
    // Main-window signals, filtered by address.
    void slot_SetWindTitle(int address, int kind, const QString& text);
    void slo_setActiceWnd(int address);
    void slo_SetFunctionParam(int address, int mode);
    void slot_resetWnd(int address);
    void slot_OnRefreshWnd(int address, bool enable);
    void slot_ChangeShowWnd(int n);
    void slot_setVoice(int volume);
    void slot_ReplayChange(int address, bool on);
    void slot_ReplayPos(int address, int pos, long length);
    void slot_SetMessage(int address, int kind, const QString& text);
    // Window actions.
    void slot_OnWndBtnClick(int w, Btn_type_EX button);
    void slot_OnRBtnWnd(int w);
    void slot_OnMenuTriggered(QAction* action);
    void slot_MousePtz();
    void slot_OnPTZSend(int w, int command, int type);
    void slot_MouseMsg(int type, int downUp, QPoint pt);
    void slot_closeAllWnd();
    // Tour controls of the first page.
    void StartTourPlan(int planId);
    void slot_updateCmbTourPlan();
    void slot_btnTourPlanClick();

protected:
    void showEvent(QShowEvent* event) override;
    // The program ends: the tour's runner stops without giving windows back (the close saved them
    // for the next start), then the windows' streams and the page's talk end as at the tab's close.
    void EndStreams() override;

private:
    // The organisation tree's width: 206 plus the 4-pixel splitter handle puts the grid at 210.
    static constexpr int kTreeWidth = 206;
    static constexpr int kTreeMinWidth = 160;
    static constexpr int kTreeMaxWidth = 480;
    static constexpr int kSplitterHandle = 4;
    void BuildForm();
    void BindWindow(int w);
    void BuildToolBar();
    // The tour stopped: the split and the operator's windows it took come back.
    void GiveBackTourWindows();
    // Unchecks the tour button and stops the tour, as the operator's click does.
    void StopTour();
    void StartWaitingTour();
    void OpenWaitingWindows();
    void CloseWindows(bool inUseOnly);
    // The reconnection stops, the windows in use close and the talk the page's tree started ends.
    void EndWindowsAndTalk();
    // Marks window w to open on the channel once its device is in, titled after it; false when
    // the window holds something already or the device is gone.
    bool ReopenIn(int w, int devId, int channel, int streamType, int neverFocus);
    void ConnectGrid();
    void ConnectMainWindow();
    CPlayWndInfo* Record(int w) const;
    bool Playing(const CPlayWndInfo* r) const;
    int Address(int w) const;
    int ActiveWindow() const;
    void ToggleRegion(int w, CPlayWndInfo* r);
    void ToggleInstantPlayback(CPlayWndInfo* r, int w);
    QString SelectedStyle(bool selected) const;
    // The grid's split and show mode into the shared page state.
    void StoreSplit();

    int m_nPage;
    CLiveViewEnv m_env;
    CAppContext* m_context;
    CQuadrix* m_pQuadrix = nullptr;
    COrganizationswnd* m_pOrganizations = nullptr;
    CPTZwnd* m_pPTZ = nullptr;
    CViewTreeWidget* m_pViewTree = nullptr;
    CImageAdjustDialog* m_pImageAdjust = nullptr;
    QTimer* m_pReconnectTimer = nullptr;
    QPushButton* btnOrganizations = nullptr;
    QPushButton* btnView = nullptr;
    QPushButton* btnPTZ = nullptr;
    QFrame* frameOrganizations = nullptr;
    QFrame* frameView = nullptr;
    QFrame* framePTZ = nullptr;
    QWidget* widget_2 = nullptr;
    QPushButton* btnEmap = nullptr;
    QPushButton* btnTourPlan = nullptr;
    QComboBox* cmbTourPlan = nullptr;
    QComboBox* cmbScale = nullptr;
    bool m_bViewShown = false;
    int m_waitingTour = -1;                    // plan of a restored tour until the page is shown
    QVector<CRestoredWindow> m_waitingWindows; // restored windows until the page is shown
    bool m_bPtzOpen = false;
    bool m_bPtzExpanded = false;
    SaveViewAsker m_saveViewAsker;
};
