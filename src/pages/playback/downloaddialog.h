#pragma once

#include "pages/playback/downloadqueue.h"
#include "pages/playback/playbackenv.h"

#include "widgets/titledialog.h"

class CCheckBoxHeaderView;
class CIconButton;
class CPortTable;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

// The download list of the playback page: "Exporting" holds the downloads that wait, run, are
// paused or failed, "Exported" the finished ones. One download runs at a time; a 1000 ms timer
// starts the next.
class CDownloadDialog : public CTitleDialog
{
    Q_OBJECT

public:
    enum Column {
        kColName = 0,
        kColStart,
        kColEnd,
        kColSize,
        kColStatus,
        kColOperation
    };
    static constexpr int kTaskRole = Qt::UserRole + 1;
    // Room for the progress bar and one line under it.
    static constexpr int kRowHeight = 50;
    // A channel title longer than this is cut (its tool tip holds it whole).
    static constexpr int kMaxNameWidth = 280;
    // The progress bar's least width.
    static constexpr int kLeastBarWidth = 120;

    explicit CDownloadDialog(QWidget* parent = nullptr, const CPlaybackEnv& env = CPlaybackEnv());
    ~CDownloadDialog() override;

    // Takes the task over at once; false (and no row) when it can never start. Whether a whole file
    // of its record is in the folder is asked off this thread: the operator is asked then whether
    // to download it again (one question for the records of one add), and its row goes on No.
    bool AddTask(const DOWNLOAD_TASK& task);
    DownloadAdd Add(const DOWNLOAD_TASK& task);
    // From any thread: progress of a download session, handled on the GUI thread.
    void ReportProgress(ulong lPlayID, int nPose, ulong Total);
    void SetDownloadStatus(ulong lPlayID, int nType, const QString& strinfo);
    // The module's answer to a pause or resume of a download session (0: it holds the session).
    void ReportPauseAnswer(ulong session, int result) { m_queue.ReportPauseAnswer(int(session), result); }
    void StartNextDownload() { m_queue.Tick(); }
    void SetTaskPaused(int row, bool paused);
    void DeleteTaskRow(int row, bool inExporting);

    // Channels a playback window waits to play: their queued downloads wait behind it, as they
    // do for a window that plays the channel.
    void SetPlaybackWaits(std::function<bool(int deviceId, int channel)> waits) { m_playbackWaits = std::move(waits); }

    // The rows not finished, one line each: channel, start, and the part file when there is one.
    QStringList UnfinishedDownloads() const;
    // The rows whose download works or starts by itself (CDownloadQueue::Runs), one line each.
    QStringList RunningDownloads() const;
    // The downloads of one device that work or start by themselves, one line each; with
    // deleted, every one its delete stops for good (paused and failed ones too).
    QStringList DeviceDownloads(int deviceId, bool deleted) const;
    // Stops those downloads and takes their rows away; what they wrote stays, and so does their
    // record: the next start lists them again, each going on from its part file.
    void StopRunningDownloads();
    CDownloadQueue& Queue() { return m_queue; }
    CPortTable* Exporting() const { return m_tableExporting; }
    CPortTable* Exported() const { return m_tableExported; }
    QTabWidget* Tabs() const { return m_tabs; }
    int RowOfTask(CPortTable* table, int id) const;
    QProgressBar* RowBar(int row) const;
    QPushButton* RowPause(int row) const;
    // The row's status text under its bar (why it waits, a retry to come, a pause, a failure).
    QLabel* RowStatus(int row) const;
    // The least width at which both tables show every value whole and a waiting row's reason on
    // one line.
    int UsableWidth();

signals:
    void sig_downLoadPose(ulong lPlayID, int nPose, ulong Total);
    void sig_OpenDownFile(QString path);
    void sig_playing(int row, bool playing);

public slots:
    void slot_DownLoadPose(ulong lPlayID, int nPose, ulong Total);
    void slot_playing(int row, bool playing);
    void slot_setHeardCheck(int row, int column);
    void btnPause_click();
    void btnPause1_click();
    void btnStart1_click();
    void btnDelete_click();
    void btnDelete1_click();
    void btnPlay_click();
    void btnOpen_click();

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CPortTable* MakeTable(QWidget* parent, const char* name);
    // Lists the downloads a close or a crash of the program left unfinished (kept in the data
    // folder), paused with how far they got, and says so in a corner notice.
    void RestoreCut(const QList<int>& ids, const QList<int>& written, const QString& problem);
    // The task of an "Exporting" row (0 when the row names none) and the row's line for a list.
    int ExportingTask(int row) const;
    QString ExportingLine(int row) const;
    void AddTaskRow(int id, const DOWNLOAD_TASK& task, const QString& deviceText);
    void OnWaiting(int id, int reason);
    // The queue found whole files of records just added: the operator is asked about them once the
    // current event is done.
    void OnDownloadedAgain(const QList<int>& ids, const QStringList& files);
    void AskDownloadedAgain();
    void OnProgress(int id, int pose, qint64 total);
    void OnFinished(int id);
    void OnFailed(int id);
    // The record of unfinished downloads cannot be written (or can again): the operation log and
    // a corner notice say so.
    void OnRecordProblem(const QString& problem);
    void RefreshRow(int id);
    void FitRow(int row);
    void OnStarted(int id);
    int RowOfWidget(CPortTable* table, QObject* button) const;
    void Relayout(CPortTable* table);
    // What each column needs to show its values whole.
    QVector<int> ColumnNeeds(CPortTable* table) const;
    // Each column as wide as it needs; the status column takes what is left.
    void FitColumns(CPortTable* table);
    CIconButton* MakeToolButton(QWidget* parent, const char* name, const char* key, const char* strip);

    CPlaybackEnv m_env;
    CDownloadQueue m_queue;
    std::function<bool(int deviceId, int channel)> m_playbackWaits;
    int m_timerId = 0;
    // Records found downloaded already (task, file) that the operator is still to be asked about;
    // a question is scheduled, or up now.
    QList<QPair<int, QString>> m_toAsk;
    bool m_askQueued = false;
    bool m_asking = false;
    QTabWidget* m_tabs = nullptr;
    CPortTable* m_tableExporting = nullptr;
    CPortTable* m_tableExported = nullptr;
};
