#include "pages/playback/playbackwidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "logic/playsessionmap.h"
#include "pages/playback/downloaddialog.h"
#include "pages/playback/playbackmenuwnd.h"
#include "pages/playback/recordquery.h"
#include "pages/playback/seachresultsdialog.h"
#include "widgets/iconbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

using InnerMsgCodec::kDownloadFile;
using InnerMsgCodec::kDownloadTime;
constexpr int kFinished = 10000;

} // namespace

CPlayBackWidget::CPlayBackWidget(QWidget* parent, const CPlaybackEnv& env) : QWidget(parent), m_env(env)
{
    qRegisterMetaType<VG_Record_Result_Info>("VG_Record_Result_Info");
    qRegisterMetaType<Series_Play_Info_t>("Series_Play_Info_t");
    qRegisterMetaType<Inner_Msg_t>("Inner_Msg_t");
    setObjectName(QStringLiteral("CPlayBackWidget"));
    setWindowTitle(QStringLiteral("CPlayBackWidget"));
    resize(856, 558);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    outer->addWidget(central);
    auto* h = new QHBoxLayout(central);
    h->setObjectName(QStringLiteral("horizontalLayout"));
    h->setSpacing(0);
    h->setContentsMargins(1, 1, 1, 1);
    auto* left = new QWidget(central);
    left->setObjectName(QStringLiteral("widget"));
    left->setFixedWidth(210);
    auto* v = new QVBoxLayout(left);
    v->setObjectName(QStringLiteral("verticalLayout"));
    v->setSpacing(0);
    v->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QHBoxLayout;
    tabs->setObjectName(QStringLiteral("horizontalLayout_2"));
    tabs->setSpacing(0);
    m_btnDevice = new CIconButton(left);
    m_btnDevice->setObjectName(QStringLiteral("btnDevice"));
    m_btnDevice->setFixedHeight(40);
    m_btnDevice->setText(Tr("PlayBack.Device"));
    m_btnLocal = new CIconButton(left);
    m_btnLocal->setObjectName(QStringLiteral("btnLocal"));
    m_btnLocal->setFixedHeight(40);
    m_btnLocal->setText(Tr("PlayBack.Local"));
    tabs->addWidget(m_btnDevice);
    tabs->addWidget(m_btnLocal);
    v->addLayout(tabs);
    m_stack = new QStackedWidget(left);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    v->addWidget(m_stack, 1);
    h->addWidget(left);

    auto* right = new QWidget(central);
    right->setObjectName(QStringLiteral("widget_2"));
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(6, 6, 6, 6);
    auto* tools = new QHBoxLayout;
    tools->addStretch();
    m_btnDownloadList = new QPushButton(Tr("PlayBack.Download list"), right);
    m_btnDownloadList->setObjectName(QStringLiteral("btnDownloadList"));
    m_btnDownloadList->setMinimumSize(110, 23);
    tools->addWidget(m_btnDownloadList);
    rv->addLayout(tools);
    rv->addStretch();
    h->addWidget(right, 1);

    auto* devicePage = new QWidget;
    devicePage->setObjectName(QStringLiteral("DevicePage"));
    auto* localPage = new QWidget;
    localPage->setObjectName(QStringLiteral("LocalPage"));
    m_devicePanel = new CPlaybackMenuwnd(devicePage, CPlaybackMenuwnd::kDevicePanel, m_env);
    m_localPanel = new CPlaybackMenuwnd(localPage, CPlaybackMenuwnd::kLocalPanel, m_env);
    for (auto pair : {std::make_pair(devicePage, m_devicePanel), std::make_pair(localPage, m_localPanel)}) {
        auto* g = new QGridLayout(pair.first);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(pair.second);
        m_stack->addWidget(pair.first);
    }
    m_results = new CSeachResultsDialog(this, m_env);
    m_results->resize(600, 400);
    m_download = new CDownloadDialog(nullptr, m_env);
    m_download->resize(750, 500);
    m_results->SetQueryList(m_devicePanel->QueryList());
    m_results->SetDownloadSink([this](const DOWNLOAD_TASK& task) { return AddToDownloadList(task); });
    ShowPanel(true);

    connect(m_btnDevice, &QPushButton::clicked, this, &CPlayBackWidget::btnDeviceOrbtnLocal_click);
    connect(m_btnLocal, &QPushButton::clicked, this, &CPlayBackWidget::btnDeviceOrbtnLocal_click);
    connect(m_btnDownloadList, &QPushButton::clicked, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(this, &CPlayBackWidget::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(m_results, &CSeachResultsDialog::sig_btnDownload_click, this, &CPlayBackWidget::slo_btnDownload_click);
    connect(this, &CPlayBackWidget::sig_Messagebox, this, &CPlayBackWidget::slot_Messagebox);
    connect(this, &CPlayBackWidget::sig_ShowDevRecords, m_results, &CSeachResultsDialog::slot_InsertRecords);
    connect(this, &CPlayBackWidget::sig_ClearSearchResult, m_results, &CSeachResultsDialog::slot_ClearResult);
    connect(this, &CPlayBackWidget::sig_FlushDownLoadStatus, this, &CPlayBackWidget::slot_FlushDownLoadStatus);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_Searched, m_results, &CSeachResultsDialog::slot_onSearched);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_ShowSearchResults, this, &CPlayBackWidget::slot_ShowSearchResult);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_chanelListChange, m_results, &CSeachResultsDialog::slot_chanelListChange);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_chanelListChange, this, &CPlayBackWidget::slot_chanelListChange);
    connect(m_devicePanel, &CPlaybackMenuwnd::sig_ClearResult, m_results, &CSeachResultsDialog::slot_ClearResult);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_ShowSearchResults, this, &CPlayBackWidget::slot_ShowSearchResult);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_ClearResult, m_results, &CSeachResultsDialog::slot_ClearResult);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_Searched, m_results, &CSeachResultsDialog::slot_onSearched);
    connect(m_localPanel, &CPlaybackMenuwnd::sig_InsertRecords, m_results, &CSeachResultsDialog::slot_InsertRecords);
    connect(m_results, &CSeachResultsDialog::sig_startfilePlayback, this, &CPlayBackWidget::slot_StartFilePlayback);
    connect(m_results, &CSeachResultsDialog::sig_ShowDevQueryResult, m_devicePanel, &CPlaybackMenuwnd::slot_ShowLastQueryResult);
}

CPlayBackWidget::~CPlayBackWidget()
{
    delete m_download;
}

void CPlayBackWidget::ShowPanel(bool device)
{
    m_deviceShown = device;
    m_stack->setCurrentIndex(device ? 0 : 1);
    const QString on = m_env.Context()->nStyle == 1 ? QStringLiteral("#ebebeb") : QStringLiteral("#000000");
    const QString off = QStringLiteral("#7e7e7e");
    m_btnDevice->setStyleSheet(QStringLiteral("color:%1;").arg(device ? on : off));
    m_btnLocal->setStyleSheet(QStringLiteral("color:%1;").arg(device ? off : on));
}

void CPlayBackWidget::btnDeviceOrbtnLocal_click()
{
    const bool device = sender() != m_btnLocal;
    if (device == m_deviceShown)
        return;
    ShowPanel(device);
    m_results->SetRecordSource(device ? 0 : 1);
}

void CPlayBackWidget::slo_btnDownload_click()
{
    m_download->show();
    m_download->setWindowState(m_download->windowState() & ~Qt::WindowMinimized);
    m_download->raise();
    m_download->activateWindow();
}

void CPlayBackWidget::slot_ShowSearchResult()
{
    const QPoint at = mapToGlobal(QPoint(0, 0));
    m_results->move(at.x() + width() / 2, at.y() + height() / 2 - 200);
    m_results->show();
    m_results->raise();
    m_results->activateWindow();
}

void CPlayBackWidget::slot_Messagebox(QString text)
{
    m_env.InformText(text);
}

bool CPlayBackWidget::AddToDownloadList(const DOWNLOAD_TASK& task)
{
    return m_download->AddTask(task);
}

DOWNLOAD_TASK CPlayBackWidget::TimeClipTask(const VG_Record_File_Info& clip)
{
    DOWNLOAD_TASK task;
    task.entryFlag = true;
    task.entries = {clip};
    task.deviceId = clip.deviceId;
    task.channel = clip.channel;
    task.startTime = clip.startTime;
    task.endTime = clip.endTime;
    task.size = 0;
    task.kind = DOWNLOAD_TASK::kByTime;
    return task;
}

bool CPlayBackWidget::AddTimeClip(const VG_Record_File_Info& clip)
{
    if (!AddToDownloadList(TimeClipTask(clip))) {
        m_env.Inform(QStringLiteral("PlayBack.Some records cannot be downloaded: the device is gone or you have no backup right for the channel."));
        return false;
    }
    m_env.Hint(Tr("PlayBack.Insert to the download list!"), 0);
    emit sig_btnDownload_click();
    return true;
}

void CPlayBackWidget::slot_StartFilePlayback(Series_Play_Info_t info)
{
    m_env.PlayFiles(info);
}

void CPlayBackWidget::slot_FlushDownLoadStatus(ulong lPlayID, int nType, QString strinfo)
{
    m_download->SetDownloadStatus(lPlayID, nType, strinfo);
}

void CPlayBackWidget::slot_chanelListChange(long, int, QDateTime, QDateTime, int nQueryID)
{
    VG_Record_Result_Info info;
    m_env.Sessions()->GetRecordList(nQueryID, info);
    ShowQueryRecords(info);
}

void CPlayBackWidget::ShowQueryRecords(const VG_Record_Result_Info& info)
{
    emit sig_ShowDevRecords(info);
}

int CPlayBackWidget::OnPlaybackAck(Inner_Msg_t request, Inner_Msg_t reply)
{
    switch (request.code) {
    case InnerMsgCode::kPlaybackQuery:
        return OnQueryResult(request, reply);
    case InnerMsgCode::kPlaybackOpen:
        // A download the module cannot start fails its row; the handle removes the session.
        if ((request.arg2 == kDownloadFile || request.arg2 == kDownloadTime) && reply.result != 0)
            emit sig_FlushDownLoadStatus(ulong(request.arg1), DOWNLOAD_TASK::kFailed, QString());
        m_env.HandleReply(request, reply);
        return 0;
    case InnerMsgCode::kPlaybackClose:
        m_env.HandleReply(request, reply);
        return 0;
    default:
        return 0;
    }
}

int CPlayBackWidget::OnQueryResult(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    CPlaySessionMap* sessions = m_env.Sessions();
    const int queryId = request.arg1;
    PLAYBACK_QUERY q;
    if (sessions->GetQuery(queryId, q) != 0)
        return -1;
    m_lastDevice = q.deviceId;
    m_lastChannel = q.channel;
    const QString address = QString::fromUtf8(Inner_Msg_t::BlockText(q.address));
    const bool deviceQuery = q.singleChannel == CRecordQuery::kDevicePanel;
    // An answer to a search the panel has since replaced is dropped.
    if (deviceQuery && queryId != m_devicePanel->CurrentQueryId()) {
        sessions->RemoveQuery(queryId);
        sessions->RemoveRecordList(queryId);
        m_devicePanel->EnableSearch(true);
        return 0;
    }
    const QString prefix = address + QLatin1Char(':') + QString::number(q.channel + 1);
    VG_Record_Result_Info info;
    if (reply.result != 0) {
        sessions->RemoveQuery(queryId);
        sessions->RemoveRecordList(queryId);
        emit sig_Messagebox(prefix + Tr("PlayBack.Query Failed!"));
    } else if (sessions->GetRecordList(queryId, info) != 0) {
        sessions->RemoveQuery(queryId);
        sessions->RemoveRecordList(queryId);
    } else if (!info.entries.isEmpty()) {
        if (deviceQuery && queryId == m_devicePanel->GetQueryId(0, false))
            ShowQueryRecords(info);
    } else {
        emit sig_ClearSearchResult();
        emit sig_Messagebox(prefix + (q.pictureMode ? Tr("PlayBack.No Picture!") : Tr("PlayBack.No record!")));
    }
    if (deviceQuery)
        m_devicePanel->SendNextQuery();
    return 0;
}

void CPlayBackWidget::OnPlaybackNotify(Inner_Msg_t msg)
{
    const InnerMsgCodec::PlaybackEvent notice = InnerMsgCodec::DecodePlaybackEvent(msg);
    const int event = notice.event;
    const int kind = notice.mode;
    const int session = notice.session;
    CPlaySessionMap* sessions = m_env.Sessions();
    if (event == InnerMsgCodec::kEventProgress) {
        if (kind == kDownloadFile) {
            Series_Play_Info_t s;
            if (sessions->GetSession(session, s) == 0) {
                if (!s.openPicture)
                    m_download->ReportProgress(ulong(session), notice.value, ulong(quint32(notice.total)));
                else if (notice.value == kFinished)
                    m_env.StopFile(session);
            }
        } else if (kind == kDownloadTime) {
            m_download->ReportProgress(ulong(session), notice.value, ulong(quint32(notice.total)));
        }
    } else if (event == InnerMsgCodec::kEventFailed) {
        Series_Play_Info_t s;
        Time_Play_Info_t r;
        if (kind == kDownloadFile && sessions->GetSession(session, s) == 0)
            emit sig_FlushDownLoadStatus(ulong(session), DOWNLOAD_TASK::kFailed, QString());
        else if (kind == kDownloadTime && sessions->GetRequest(session, r) == 0)
            emit sig_FlushDownLoadStatus(ulong(session), DOWNLOAD_TASK::kFailed, QString());
    }
    m_env.HandleNotify(msg);
}
