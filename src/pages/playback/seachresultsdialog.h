#pragma once

#include "pages/playback/downloadtask.h"
#include "pages/playback/playbackenv.h"
#include "pages/playback/recordquery.h"

#include "widgets/titledialog.h"

#include <QDateTime>
#include <QIcon>
#include <QVector>

#include <functional>

class CCheckBoxHeaderView;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The floating list of the record files (or pictures) the last query returned, from a device
// channel or from the local recording index: play them in the playback windows or queue them in
// the download list. Every row keeps its own copy of its entry.
class CSeachResultsDialog : public CTitleDialog
{
    Q_OBJECT

public:
    static constexpr int kEntryRole = 5;
    // Where the first heading starts: past the check box the header draws at 16 to 31.
    static constexpr int kFirstHeadingIndent = 36;
    // Rows past the visible ones, each side, whose buttons are built before they scroll in.
    static constexpr int kSpareRows = 8;

    explicit CSeachResultsDialog(QWidget* parent = nullptr, const CPlaybackEnv& env = CPlaybackEnv());

    // The device panel's channel queries (owned by the panel).
    void SetQueryList(const PLAYBACK_QUERY_LIST* list) { m_queries = list; }
    // Where download tasks go; false when the list refuses the task.
    void SetDownloadSink(std::function<DownloadAdd(const DOWNLOAD_TASK&)> sink) { m_download = std::move(sink); }
    void SetRecordSource(int source);
    int RecordSource() const { return m_source; }
    QTableWidget* Table() const { return m_table; }
    CCheckBoxHeaderView* Header() const { return m_header; }
    // The entry of a row (a copy), false when the row has none.
    bool RowEntry(int row, VG_Record_File_Info* out) const;
    bool IsPictureRecord(int row) const;
    // The least width at which the list shows every value whole and all of its controls.
    int UsableWidth();
    QComboBox* ChannelChooser() const { return m_cmbQueryChannel; }
    // The line that says a local search found more than it lists, and its button to the next page.
    QLabel* MoreNotice() const { return m_labMore; }
    QPushButton* MoreButton() const { return m_btnMore; }

signals:
    void sig_startfilePlayback(Series_Play_Info_t playInfo);
    void sig_ShowDevQueryResult();
    void sig_btnDownload_click();
    // The operator asks for the next page of the local search, from this start time.
    void sig_searchLocalFrom(qint64 start);

public slots:
    void slot_InsertRecords(VG_Record_Result_Info info);
    void slot_onSearched(long lID, int nChannel, QString str, int nSource);
    void slot_chanelListChange(long lDevID, int nChannel, QDateTime beg, QDateTime end, int nCurqurId);
    void slot_currentIndexChanged(int index);
    void slot_ClearResult();
    void slot_HeardCheck(bool checked);
    void slot_setHeardCheck(int row, int column);
    void slot_btnPlay();
    void slot_btnDown();
    void slot_Playselected();
    void slot_Downselected();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillTable(const QVector<VG_Record_File_Info>& entries);
    // The play (and download) buttons of the rows in sight and a few beyond: a page of rows needs
    // hundreds of widgets otherwise, all built while the window waits.
    void BuildVisibleButtons();
    void BuildButtons(int row);
    void RemoveAllRows();
    QList<int> TakenRows(int row, bool firstOnly) const;
    // The taken rows as one play request; false (and the operator told) when none is taken.
    bool CollectRows(int row, bool firstOnly, Series_Play_Info_t* info) const;
    void PlayRecords(int row);
    void PlayPictures(int row);
    void AddToDownloadList(int row);
    int RowOfButton(QObject* button) const;
    QString DeviceText(int deviceId, bool* found) const;
    // What each column needs to show its values whole (the last one: its buttons).
    QVector<int> ColumnNeeds() const;
    void FitColumns();
    // The channel chooser wide enough for each channel's whole name.
    void FitChooser();
    // Shows or hides the notice of a local search that found more than it lists.
    void ShowMore();

    CPlaybackEnv m_env;
    CCheckBoxHeaderView* m_header = nullptr;
    int m_source = 0;
    QString m_localChannelText, m_remoteChannelText, m_localTimeText, m_remoteTimeText;
    QVector<VG_Record_File_Info> m_localList;
    qint32 m_localMoreFrom = 0;
    QVector<VG_Record_File_Info> m_rows;
    QVector<bool> m_rowDownload; // the row gets a download button (decided at the fill)
    QIcon m_playIcon, m_downloadIcon;
    const PLAYBACK_QUERY_LIST* m_queries = nullptr;
    std::function<DownloadAdd(const DOWNLOAD_TASK&)> m_download;

    QLabel* m_labRecordSource = nullptr;
    QLabel* m_labRecordSourceD = nullptr;
    QLabel* m_labQueryTime = nullptr;
    QLabel* m_labQueryTimeD = nullptr;
    QLabel* m_labQueryChannel = nullptr;
    QLabel* m_labQueryChannelD = nullptr;
    QComboBox* m_cmbQueryChannel = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_btnPlayselected = nullptr;
    QPushButton* m_btnDownSeleted = nullptr;
    QLabel* m_labMore = nullptr;
    QPushButton* m_btnMore = nullptr;
};
