#pragma once

#include "handles/streamowner.h"
#include "pages/event/alarmstaytimes.h"
#include "pages/event/alarmvideoenv.h"
#include "quadrix/quadrixtypes.h"
#include "widgets/titledialog.h"

struct ALARM_LINK_POLICY;
class CAlarmEventConfig;
class CQuadrix;
class QCheckBox;
class QLabel;
class QTimer;

// The alarm linkage video pop-up: a framed, non-modal window with a grid of 75 video windows in
// which the channels linked to an armed alarm open by themselves, each for its stay time, under
// a line that names the alarm, its type and when it arrived. It also plays the type's sound, has
// snapshots taken, turns linked cameras to a preset and asks a video-wall decoder to show a
// linked channel. Everything it does runs on the GUI thread: an alarm handed over from another
// thread is moved there first, with its own copy of the linkage. At the program's shut-down its
// windows' streams end with every other window's, before the handles go.
class CAlarmVideoDlg : public CTitleDialog, public CStreamOwner
{
    Q_OBJECT

public:
    static constexpr int kWindows = CAlarmStayTimes::kWindows;
    static constexpr int kTimerMs = 1000;

    explicit CAlarmVideoDlg(QWidget* parent = nullptr, CAlarmVideoEnv env = {});
    ~CAlarmVideoDlg() override;

    // 0 when the alarm was shown, -1 when it was ignored (no linkage, "Stop Refresh" ticked,
    // device unknown). The linkage stays the caller's; it is read during the call only.
    int ShowAlarm(int device, int channel, int alarmType, const CAlarmEventConfig* config);
    // "[%1]" with the type's name; empty for a type without one.
    static QString TypeText(int alarmType);
    CQuadrix* Grid() const { return m_pQuadrix; }
    CAlarmStayTimes& StayTimes() { return m_times; }

public slots:
    void StopTimer();
    void slot_timerOut();
    void slot_setActiveWnd(int window);
    void slot_resetWnd(int window);
    void slot_OnWndBtnClicked(int window, Btn_type_EX button);
    void slot_playSound(int alarmType);
    void slot_SetMessage(int window, int kind, const QString& text);
    void slot_SetWindTitle(int window, int kind, const QString& text);
    void onLinkWallResponse(bool ok);
    void slot_Popup();
    void slot_setShowWndNo(int count);

signals:
    void sig_setWndTitle(int window, const QString& title);
    void sig_refreshWnd(int window);
    void sig_playSound(int alarmType);
    void sig_setShowWndNo(int count);

protected:
    void showEvent(QShowEvent* event) override;
    // Closes every window's stream and stops the stay clock: no alarm opens a window afterwards.
    void EndStreams() override;

private:
    void BuildForm();
    void BindWindows();
    void BindWindow(int w);
    void OpenLinked(int window, const ALARM_LINK_POLICY& policy, bool capture, int alarmType);
    void CloseAlarmWindow(int window);
    QString Tr(const char* key) const;

    CAlarmVideoEnv m_env;
    CAlarmStayTimes m_times;
    bool m_stopped = false;
    QTimer* m_pTimer = nullptr;
    CQuadrix* m_pQuadrix = nullptr;
    QLabel* labAlarmStr = nullptr;
    QLabel* labAlarmType = nullptr;
    QLabel* labAlarmtime = nullptr;
    QLabel* labAlarmTime = nullptr;
    QCheckBox* cbkRefresh = nullptr;
    QCheckBox* ckbpopup = nullptr;
};
