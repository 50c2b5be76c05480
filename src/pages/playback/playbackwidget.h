#pragma once

#include "core/innermsg.h"
#include "core/playbackrecords.h"
#include "pages/playback/downloadtask.h"
#include "pages/playback/playbackenv.h"

#include <QDateTime>
#include <QWidget>

class CDownloadDialog;
class CIconButton;
class CPlaybackMenuwnd;
class CSeachResultsDialog;
class QPushButton;
class QStackedWidget;

// The playback tab page: the device and local query panels behind two tab buttons, the search
// results dialog and the download list. It takes the playback module's replies and
// notifications (on the GUI thread): record-query answers, their chain across channels, and
// download progress and failures.
class CPlayBackWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CPlayBackWidget(QWidget* parent = nullptr, const CPlaybackEnv& env = CPlaybackEnv());
    ~CPlayBackWidget() override;

    CPlaybackMenuwnd* DevicePanel() const { return m_devicePanel; }
    CPlaybackMenuwnd* LocalPanel() const { return m_localPanel; }
    CSeachResultsDialog* ResultsDialog() const { return m_results; }
    CDownloadDialog* DownloadList() const { return m_download; }
    bool DevicePanelShown() const { return m_deviceShown; }
    bool AddToDownloadList(const DOWNLOAD_TASK& task);
    // The download task of a time clip: the clip's entry, its range, kind time range.
    static DOWNLOAD_TASK TimeClipTask(const VG_Record_File_Info& clip);
    // Queues a time clip and shows the download list; false when the list refuses it.
    bool AddTimeClip(const VG_Record_File_Info& clip);

    Q_INVOKABLE int OnPlaybackAck(Inner_Msg_t request, Inner_Msg_t reply);
    Q_INVOKABLE void OnPlaybackNotify(Inner_Msg_t msg);

signals:
    void sig_btnDownload_click();
    void sig_Messagebox(QString strMsg);
    void sig_ShowDevRecords(VG_Record_Result_Info info);
    void sig_ClearSearchResult();
    void sig_FlushDownLoadStatus(ulong lPlayID, int nType, QString strinfo);

public slots:
    void btnDeviceOrbtnLocal_click();
    void slo_btnDownload_click();
    void slot_ShowSearchResult();
    void slot_Messagebox(QString text);
    void slot_FlushDownLoadStatus(ulong lPlayID, int nType, QString strinfo);
    void slot_chanelListChange(long lDevID, int nChannel, QDateTime beg, QDateTime end, int nQueryID);
    void slot_StartFilePlayback(Series_Play_Info_t info);

private:
    int OnQueryResult(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void ShowQueryRecords(const VG_Record_Result_Info& info);
    void ShowPanel(bool device);

    CPlaybackEnv m_env;
    CIconButton* m_btnDevice = nullptr;
    CIconButton* m_btnLocal = nullptr;
    QPushButton* m_btnDownloadList = nullptr;
    QStackedWidget* m_stack = nullptr;
    CPlaybackMenuwnd* m_devicePanel = nullptr;
    CPlaybackMenuwnd* m_localPanel = nullptr;
    CSeachResultsDialog* m_results = nullptr;
    CDownloadDialog* m_download = nullptr;
    bool m_deviceShown = true;
    int m_lastDevice = 0;
    int m_lastChannel = 0;
};
