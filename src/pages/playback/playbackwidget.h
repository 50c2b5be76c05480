#pragma once

#include "core/innermsg.h"
#include "core/playbackrecords.h"
#include "handles/streamowner.h"
#include "pages/playback/downloadtask.h"
#include "pages/playback/playbackenv.h"
#include "pages/playback/playbackresume.h"

#include "quadrix/quadrixtypes.h"
#include "widgets/pageclosecalls.h"
#include "widgets/playbackpagecalls.h"

#include <QDateTime>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <memory>

class CDownloadDialog;
class CIconButton;
class CPlaybackHandle;
class CPlaybackMenuwnd;
class CPlaybackFileLooks;
class CPlayWndInfo;
class CQuadrix;
class CSeachResultsDialog;
class QAction;
class QStackedWidget;
class QTemporaryDir;
class QTimer;

// The playback tab page: the device and local query panels behind two tab buttons, a grid of
// nine playback windows with the per-window progress sliders or the 24-hour time bar, the
// search results dialog and the download list. It starts file and time playback in the windows,
// runs the window buttons and menu, and takes the playback module's replies and notifications
// on the GUI thread. At the program's shut-down its playbacks and downloads end with every other
// window's streams, as at the tab's close.
class CPlayBackWidget : public QWidget, public CPlaybackPageCalls, public CPageCloseCalls, public CStreamOwner
{
    Q_OBJECT

public:
    explicit CPlayBackWidget(QWidget* parent = nullptr, const CPlaybackEnv& env = CPlaybackEnv());
    ~CPlayBackWidget() override;

    static constexpr int kWindows = 9;
    // How long the Open File button waits for its folder's look before the dialog starts elsewhere.
    static constexpr int kChooserWaitMs = 1000;
    // The device panel's width: as designed at least, widened by the operator up to the maximum.
    static constexpr int kPanelWidth = 240;
    static constexpr int kPanelMaxWidth = 420;

    CPlaybackMenuwnd* DevicePanel() const { return m_devicePanel; }
    CPlaybackMenuwnd* LocalPanel() const { return m_localPanel; }
    CSeachResultsDialog* ResultsDialog() const { return m_results; }
    CDownloadDialog* DownloadList() const { return m_download; }
    CQuadrix* Grid() const { return m_quadrix; }
    bool DevicePanelShown() const { return m_deviceShown; }
    // The page's time bar: one colour value per second of the day.
    const QVector<quint32>& TimeBar() const { return m_timeBar; }
    bool AddToDownloadList(const DOWNLOAD_TASK& task);
    // The same, saying whether the operator declined (a record downloaded already).
    DownloadAdd HandOverDownload(const DOWNLOAD_TASK& task);
    // The download task of a time clip: the clip's entry, its range, kind time range.
    static DOWNLOAD_TASK TimeClipTask(const VG_Record_File_Info& clip);
    // Queues a time clip and shows the download list; false when the list refuses it.
    bool AddTimeClip(const VG_Record_File_Info& clip);
    // Full path of a snapshot (kind 1) or clip (kind 2) of the window; false when the window's
    // device is unknown or the kind is not one of these.
    // Null when the path is made, else the key of the reason why not.
    const char* MakeCaptureFileName(int kind, int window, QString& path, int format);

    int OnPlaybackAck(Inner_Msg_t request, Inner_Msg_t reply) override;
    void OnPlaybackNotify(Inner_Msg_t msg) override;
    void ShowWndMessage(int window, QString text) override;
    void ShowWndText(int window, QString text) override;
    void ResetWndBtnStatus(int window) override;
    void FlushDownLoadStatus(ulong lPlayID, int nType, const QString& strinfo) override;
    QStringList UnfinishedDownloads() const override;
    QStringList DeviceDownloads(int deviceId, bool deleted) const override;
    // Asks before downloads that work or start by themselves would stop, naming them.
    bool ConfirmClose() override;
    // Ends the windows' playbacks and what waits to play again, stops the downloads that would
    // go on unseen (their part files stay) and puts the download list away with the page.
    void PageClosed() override;
    void DelDeviceFromDevWidget(long lDevID, long lOrgID);
    // The main window's notice of deleted or logged-out devices (CDeviceWindowNote::Kind): the
    // windows of a deleted device stop, forget it and say so, waiting for nothing; those that
    // played a logged-out device by time say so and play on from where they were after its next
    // login.
    void slot_DeviceWindowsNote(const QVector<int>& deviceIds, int kind);
    void slot_DeviceLoggedIn(long device);
    // Shows the download list beside the search results inside `area` (a screen's free part) so
    // that both keep their controls in view.
    void PlaceDownloadList(const QRect& area);

signals:
    void sig_btnDownload_click();
    void sig_wndPose(int nWndNo, ulong lPose, bool bTime);
    void sig_Messagebox(QString strMsg);
    void sig_ShowDevRecords(VG_Record_Result_Info info);
    void sig_SetSpeedInfo(int nWndNo, int nSpeed);
    void sig_SetWndBtnStatus(int nWndNo, Btn_type_EX nType, int nStatus);
    void sig_ClearSearchResult();
    void sig_ResetWndBtnStatus(int nWndNo);
    void sig_SetWndMessage(int nWndNo, QString text);
    void sig_FlushDownLoadStatus(ulong lPlayID, int nType, QString strinfo);

public slots:
    void btnDeviceOrbtnLocal_click();
    void slo_btnDownload_click();
    void slot_ShowSearchResult();
    void slot_onSearched(long, int, QString, int);
    void slot_onActiveWnd(int nIndex);
    void slot_SetSpeedInfo(int nWndNo, int nSpeed);
    void slot_SetWndBtnStatus(int nWndNo, Btn_type_EX nType, int nStatus);
    void slot_SetWndMessage(int nWndNo, QString text);
    void slot_ResetWndBtnStatus(int nWndNo);
    void slot_SetToolBtnEnable(bool enable, bool bAudio);
    void slot_OnRefreshWnd(int nWnd, bool bEnable);
    void slot_Messagebox(QString text);
    void slot_SliderMoved(int nWndNo, int nValue);
    void slot_VoiceChange(int nWndNo, int nValue);
    void slot_StartTimePlayback();
    void slot_SeekTimePlayback(int nWndIndex);
    void slot_StartFilePlayback(Series_Play_Info_t info);
    void slot_chanelListChange(long lDevID, int nChannel, QDateTime beg, QDateTime end, int nQueryID);
    void slot_SetWndPose(int nWndNo, ulong nPose, bool bTime);
    void slot_OpenDownFile(QString path);
    void slot_FlushDownLoadStatus(ulong lPlayID, int nType, QString strinfo);
    void slot_BtnClicked(int nWndNo, Btn_type_EX nType);
    void slot_OnRBtnWnd(int nWnd);
    void slot_OnMenuTriggered(QAction* action);
    void slot_RectanglePoint(int nWndIndex, QPoint start, QPoint end);
    void slot_PlaybackRange(int nWndIndex, QPoint start, QPoint end);
    void slot_DbClickWnd(int nWndIndex);
    // Once a second while time playbacks wait: to go on after their stream was lost (each says so
    // in its window and plays on from the time it had reached once its device is logged in), or
    // for a download to let their channel go (each plays once the channel is free).
    void slot_ResumeStep();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void EndStreams() override { PageClosed(); }

private:
    CPlayWndInfo* Wnd(int window) const;
    CPlaybackHandle* Handle() const;
    bool SyncPlay() const;
    int ActiveWnd() const;
    void BuildGrid(QWidget* area);
    void ConnectGrid();
    void ShowPanel(bool device);
    void UpdatePlaybackViewType();
    void ShowTimeBar(const unsigned* bar);
    int OnQueryResult(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void OnSeekReply(const Inner_Msg_t& request);
    void OnPlaybackProgress(const Inner_Msg_t& msg);
    void OnPlaybackEnd(const Inner_Msg_t& msg);
    void ShowQueryRecords(const VG_Record_Result_Info& info);
    void ClearTimeBar();
    void ShowWndPosition(int window, ulong pose, bool byTime);
    void PlayLocalPath(int window, const QString& path);
    void ToggleRegion(int window);
    void PauseWindows(int window);
    void ChangeSpeed(int window, bool faster);
    void StopWindows(int window, bool all);
    void Snapshot(int window);
    void ClipRecord(int window);
    // The hint of a snapshot's or a clip's answer (CPlaybackHandle::ECapture).
    void CaptureAnswered(int result, const QString& path);
    void ToggleSound(int window);
    void TimeClip(int window);
    QString PictureTarget(int stamp);
    void LoseTimePlayback(int session, const QString& reason);
    void ShowChannelTitle(int session, int mode);
    void ShowLocalTitle(int window, const VG_Record_File_Info& entry);
    void CancelResume(int window);
    void ForgetDevices(const QSet<int>& devices);
    void WaitForLogin(int device);
    QString ResumeText(int window) const;
    void ShowResumeState();
    void StartStepTimer();
    void StopIdleStepTimer();
    // A time playback of a channel the download list is fetching waits in its window, saying so.
    bool WaitForChannel(const Time_Play_Info_t& request);
    void StartWaitingPlaybacks();
    void ShowChannelWait(int window);
    // Where a window of the windows started together joins them: the time the others reached.
    qint32 TogetherTime(const Time_Play_Info_t& request) const;
    void OpenPicture(const QString& path);
    // The file dialog of window's Open File button, once its folder was looked at.
    void AskFileToPlay(int window);
    void ChooseFileIn(int window, const QString& folder);

    CPlaybackEnv m_env;
    CIconButton* m_btnDevice = nullptr;
    CIconButton* m_btnLocal = nullptr;
    QStackedWidget* m_stack = nullptr;
    CQuadrix* m_quadrix = nullptr;
    CPlaybackMenuwnd* m_devicePanel = nullptr;
    CPlaybackMenuwnd* m_localPanel = nullptr;
    CSeachResultsDialog* m_results = nullptr;
    CDownloadDialog* m_download = nullptr;
    bool m_deviceShown = true;
    int m_lastDevice = 0;
    int m_lastChannel = 0;
    QVector<quint32> m_timeBar;
    // Remote pictures fetched for viewing: one private folder, a file per session.
    std::unique_ptr<QTemporaryDir> m_pictureDir;
    CPlaybackFileLooks* m_fileLooks = nullptr;
    QSet<quint64> m_picturesLooked; // picture looks not answered yet
    quint64 m_lookRound = 0;
    quint64 m_chooserWaits = 0; // the look of the file dialog's folder not answered yet (its round)
    QMap<int, QString> m_pictures;
    QMap<int, QString> m_clipPaths; // running clip recording of a window
    QSet<int> m_clipStarts;         // windows whose clip's start is not answered yet
    CPlaybackResume m_resume;
    QMap<int, QPair<int, qint64>> m_reached; // session and time a window's time playback reported last
    QMap<int, QString> m_lostWhy;            // why a waiting window's playback was lost
    QMap<int, QString> m_deviceNotes;        // what an emptied window says until it plays again
    QMap<int, Time_Play_Info_t> m_channelWaits; // time playbacks waiting for a download, by window
    QTimer* m_resumeTimer = nullptr;
    bool m_resultsAway = false; // the results were hidden with the page, to come back with it
};
