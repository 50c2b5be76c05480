#pragma once

#include "quadrixtypes.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class CQuadrixButton;
class CQuadrixCell;
class CQuadrixTimeBar;
class QHBoxLayout;
class QLabel;
class QTimer;
class QTreeWidgetItem;

// The grid of video windows of the live, playback, alarm and editor pages: a fixed number of
// windows (indexed 0..count-1), a split that shows some of them a page at a time, a tool bar of its own with room for the page's widgets, and for playback grids the
// progress sliders or the 24-hour time bar. Indexes outside 0..count-1 are ignored.
// A window is built when it is first shown or first asked for (its drawing widget, its cell, a
// text or state the page gives it), so a grid of 75 costs only what its split shows; a window
// not built yet reads as a fresh one. A split showing more windows than a slice builds the first
// slice at once and the rest a slice per turn of the event loop, so the window's thread is never
// held long; until then the grid paints their frames, and a window asked for meanwhile is built
// at once. GUI thread only.
class CQuadrix : public QWidget
{
    Q_OBJECT

public:
    CQuadrix(QWidget* parent, _WND_TYPE type, int count);
    ~CQuadrix() override;

    // The language file the grid's own texts come from; set once before grids are built.
    static void SetLanguageFile(const QString& path);

    _WND_TYPE Type() const { return m_type; }
    int WindowCount() const { return int(m_cells.size()); }

    // The widget the renderer draws window w into (built if it was not); the same object for the
    // grid's life.
    QWidget* GetHWND(int w) const;
    // Whether window w has been built (sig_windowBuilt came for it).
    bool IsBuilt(int w) const { return Valid(w) && m_cells.at(w); }
    // Windows on screen still waiting for their slice.
    int WaitingWindows() const;
    // The most windows built in one turn of the event loop by a split or a page.
    static constexpr int kSliceWindows = 16;
    void GetWindowRect(int w, int& width, int& height) const;

    // Splits and paging.
    void SetShowWndNo(int n);
    int ShowWndNo() const { return m_split; }
    void GetShowMode(__WND_SHOW_MODE& mode) const;
    // Windows on screen, in cell order.
    QList<int> ShownWindows() const;
    int PageNo() const { return m_page; }
    int PageCount() const;
    void ShowPage(int page);

    // The saved layout: split position in the split list (0-8) and the page shown (0-9; later
    // pages are kept as the tenth), as slot_changePageNo(int,int) takes them back. A window
    // enlarged by double click is kept as the split and page it was enlarged from.
    int nLayoutSplit = 1;
    int nLayoutPage = 0;
    // Set while the grid fills the screen.
    bool bFullScreen = false;
    void ChangeFull(bool full);

    // Page widgets in the grid's tool bar, after its own controls; insertWidget's index counts the
    // page's widgets, and one past the end appends.
    void addWidget(QWidget* widget);
    void insertWidget(int index, QWidget* widget);

    // w -1: every window, those built later too.
    void setScaseType(WndScase scale, int w);
    WndScase getScaseType(int w) const;

    void SetWndBtnState(int w, Btn_type_EX button, int state);
    void SetBtnCheck(int w, Btn_type_EX button, bool checked);
    bool btncheck(int w, Btn_type_EX button) const;
    void setBtnCheck(int w, Btn_type_EX button);
    void SetToolBtnEnable(bool playing, bool second);

    // -1 cleared, 0 none: a drag onto another window asks for an exchange (sig_ChangeWnd);
    // 1 mouse PTZ: press and hold gives a direction by sector, the wheel zooms, a dragged
    // rectangle is sig_RectanglePoint; 2 region enlarge: a dragged rectangle is sig_SelectRegion.
    void SetFunctionParam(int w, int mode);
    int FunctionParam(int w) const;
    // Remote mouse: the window's mouse goes out through sig_sendMouseMsg (types in
    // QuadrixMouseType); the right button still opens the page's menu.
    bool mousMsg(int w) const;
    void setMousMsg(int w, bool on);

    void SetMessage(int w, const QString& text);
    QString Message(int w) const;
    void SetTitle(int w, const QString& text);
    QString Title(int w) const;
    void setAlarm(int w, const QString& title);
    void clearText();
    void setTour(int w, int count);
    void SetActiveWnd(int w);
    int activeWndNo() const { return m_active; }
    void ResetWnd(int w);
    void EnableRefresh(int w, bool enable);
    void SetVoiceValue(int w, int value);
    // Swaps what a and b show (titles, messages, tour marks, scale, volume, speed, progress,
    // instant replay, disabled buttons). The drawing widgets stay in place, since the streams are
    // moved to the other window, and button checks stay: the page swaps those it keeps.
    void ExchangeDisplay(int a, int b);

    // A live window's instant-replay controls: `pos` in per mille of the replayed span (what
    // sig_ReplaySeek gives back too) and `time`, the picture's time in seconds since 1970.
    void OpenPlayBackSlider(int w);
    void ClosePlayBackSlider(int w);
    void SetPlayBackSliderPos(int w, int pos, long time);

    // Playback grids.
    void SetTimerPeriod(const unsigned* bar);
    void SetTimerSliderPose(short& h, short& m, short& s);
    // The cursor's time of day, then the end of the recorded stretch under it.
    void GetSelectedTime(short& h, short& m, short& s, short& endH, short& endM, short& endS) const;
    void SetProgressValue(int w, int value);
    void SetSpeedInfo(int w, int speed);
    void ChangePlaybackViewType(PlaybackViewType type);
    PlaybackViewType ViewType() const { return m_viewType; }

    // For tests and the demo; builds the window if it was not.
    CQuadrixCell* Cell(int w) const;
    CQuadrixButton* ToolButton(Btn_type_EX button) const;
    CQuadrixButton* SplitButton(int split) const;
    CQuadrixTimeBar* TimeBar() const { return m_timeBar; }
    QWidget* ToolBar() const { return m_toolBar; }
    QList<QWidget*> ToolBarWidgets() const;

public slots:
    // The tour's split of the first live page.
    void slot_changePageNo(int n);
    // A layout saved from nLayoutSplit and nLayoutPage.
    void slot_changePageNo(int split, int page);

signals:
    // Window w was built: its drawing widget exists from now on.
    void sig_windowBuilt(int w);
    void sig_activeWnd(int w);
    void sig_Activechangebefor(int old);
    void sig_OnRightMouseClick(int w);
    void sig_OnWndBtnClick(int w, Btn_type_EX button);
    void sig_SendPtzCommand(int w, int command, int type);
    void sig_RectanglePoint(int w, QPoint start, QPoint end);
    void sig_SelectRegion(int w, QPoint start, QPoint end);
    void sig_ChangeWnd(int from, int to);
    void sig_wndNumberChanged(int n);
    // The split shows another number of windows, whichever way it was changed (the operator's
    // choice, a page, a tour, a restored layout).
    void sig_splitChanged(int n);
    // nLayoutSplit and nLayoutPage changed.
    void sig_layoutChanged(int split, int page);
    void sig_VoiceChanged(int w, int value);
    void sig_DbClickWnd(int w);
    void sig_sendMouseMsg(int type, int downUp, QPoint point);
    void sig_DragEvent(QTreeWidgetItem* item, int w);
    void sig_btnStopClick(int w, bool pause);
    void sig_btnCloseClick(int w);
    void sig_ReplaySeek(int w, int pos);
    void sig_btnDownload_click();
    void sig_SliderMoved(int w, int value);
    void sig_TimerSliderdbClicked(int w);
    void sig_TimerSliderReleased(int w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Valid(int w) const { return w >= 0 && w < m_cells.size(); }
    // The window if it is built, else null.
    CQuadrixCell* Built(int w) const { return Valid(w) ? m_cells.at(w) : nullptr; }
    // The window, built now if it was not; null for an index outside the grid.
    CQuadrixCell* Ensure(int w) const;
    CQuadrixCell* BuildCell(int w);
    void BuildToolBar();
    CQuadrixButton* AddToolButton(Btn_type_EX type, const QString& picture, const QString& key);
    void ApplySplit(int split, int page);
    void Relayout();
    // Builds and places up to a slice of the shown windows still waiting; true when some wait on.
    bool BuildSlice(int budget);
    void PlaceCell(CQuadrixCell* cell, int w);
    void PaintWaitingFrames();
    // Shown windows waiting for their slice: what the page gave them is kept until they are built.
    bool IsWaiting(int w) const;
    void UpdateLayoutInts();
    void UpdatePlaybackControls();
    void OnDoubleClick(int w);
    void OnWindowDropped(int from, const QPoint& global);
    void SetActive(int w, bool report);

    const _WND_TYPE m_type;
    // One slot per window, null until the window is built.
    QList<CQuadrixCell*> m_cells;
    // What every window was given (SetVoiceValue(-1), setScaseType(-1)); windows built later
    // start from it.
    int m_allVolume = -1;
    int m_allScale = -1;
    // Texts given to a window waiting for its slice, applied when it is built.
    struct WaitingTexts
    {
        QString title;
        bool alarm = false;
        QString message;
    };
    QHash<int, WaitingTexts> m_waiting;
    QTimer* m_sliceTimer = nullptr;
    QWidget* m_area = nullptr;
    QWidget* m_toolBar = nullptr;
    QHBoxLayout* m_ownBox = nullptr;
    QHBoxLayout* m_pageBox = nullptr;
    QLabel* m_pageLabel = nullptr;
    CQuadrixTimeBar* m_timeBar = nullptr;
    QList<CQuadrixButton*> m_toolButtons;
    QList<CQuadrixButton*> m_splitButtons;
    int m_split = 1;
    int m_page = 0;
    int m_maximised = -1;
    int m_active = 0;
    PlaybackViewType m_viewType = PLAYBACK_VIEW_FILE;
};
