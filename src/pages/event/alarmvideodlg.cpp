/*
 * Turns an alarm's linkage into video windows that open, play for a while and close again.
 * ShowAlarm walks the linkage policies and either extends a window that already shows the channel
 * or sends it through OpenLinked; a timer then asks m_times about each window and closes those
 * whose time is up. The window records in the context tell this dialog what plays, while m_times
 * holds the stays. CloseAlarmWindow is the common way out for timer, close button, reopening and
 * shut-down.
 */
#include "pages/event/alarmvideodlg.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "core/toolfunction.h"
#include "data/alarmeventconfig.h"
#include "data/alarmsourcename.h"
#include "data/deviceinfo.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "logic/deviceref.h"
#include "media/videowidget.h"
#include "pages/event/eventwidget.h"
#include "quadrix/quadrix.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The code requests about an alarm window carry: the alarm type's device code, else start.
int AlarmCode(int alarmType, int start)
{
    int code = start;
    MapKindToDeviceCode(alarmType, code, true);
    return code;
}

} // namespace

// The order matters: BuildForm creates the grid and the check box that BindWindows and the
// connects use, and ConnectMainWindow comes after them so that an alarm or window text arriving
// through it meets a finished dialog with bound windows.
CAlarmVideoDlg::CAlarmVideoDlg(QWidget* parent, CAlarmVideoEnv env) : CTitleDialog(parent, false), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CAlarmVideoDlg"));
    BuildForm();
    resize(1024, 768);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetTitle(Tr(LANG_KEY("EventCfg.Alarm Link Video")));
    setWindowTitle(Title());
    BindWindows();

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kTimerMs);
    connect(m_pTimer, &QTimer::timeout, this, &CAlarmVideoDlg::slot_timerOut);
    connect(this, &CAlarmVideoDlg::sig_playSound, this, &CAlarmVideoDlg::slot_playSound);
    connect(this, &CAlarmVideoDlg::sig_setShowWndNo, this, &CAlarmVideoDlg::slot_setShowWndNo);
    if (CConfigureHandle* configure = m_env.Configure())
        connect(configure, &CConfigureHandle::linkWallResponse, this, &CAlarmVideoDlg::onLinkWallResponse);
    connect(m_pQuadrix, &CQuadrix::sig_OnWndBtnClick, this, &CAlarmVideoDlg::slot_OnWndBtnClicked);
    connect(ckbpopup, &QCheckBox::clicked, this, &CAlarmVideoDlg::slot_Popup);
    m_env.ConnectMainWindow(this);
    m_pTimer->start();
}

CAlarmVideoDlg::~CAlarmVideoDlg()
{
    // After the shut-down the handles and the store may be gone: it ended the streams already.
    if (!StreamsEnded())
        EndStreams();
}

// The timer goes first so that m_stopped already blocks ShowAlarm while the windows close. The
// loop walks all windows, not just those the grid shows; idle ones only lose their stay entry.
void CAlarmVideoDlg::EndStreams()
{
    StopTimer();
    for (int w = 0; w < kWindows; ++w)
        CloseAlarmWindow(w);
}

QString CAlarmVideoDlg::Tr(const char* key) const
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

void CAlarmVideoDlg::BuildForm()
{
    QWidget* central = AddContentForm(QStringLiteral("CAlarmVideoDlgForm"), QSize(819, 548),
                                      QStringLiteral("formLayout"));
    auto* verticalLayout = new QVBoxLayout(central);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setSpacing(6);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    auto label = [&](const char* name, const QString& text, int minHeight) {
        auto* l = new QLabel(text, central);
        l->setObjectName(QString::fromLatin1(name));
        if (minHeight > 0)
            l->setMinimumHeight(minHeight);
        return l;
    };
    // Until the first alarm the labels show no alarm rather than a placeholder text.
    labAlarmStr = label("labAlarmStr", QString(), 23);
    labAlarmType = label("labAlarmType", QString(), 23);
    labAlarmtime = label("labAlarmtime", Tr(LANG_KEY("EventCfg.Occur Time:")), 0);
    labAlarmTime = label("labAlarmTime", QString(), 0);
    cbkRefresh = new QCheckBox(Tr(LANG_KEY("EventCfg.Stop Refresh")), central);
    cbkRefresh->setObjectName(QStringLiteral("cbkRefresh"));
    ckbpopup = new QCheckBox(Tr(LANG_KEY("EventCfg.Stop Popup")), central);
    ckbpopup->setObjectName(QStringLiteral("ckbpopup"));
    horizontalLayout->addWidget(labAlarmStr);
    horizontalLayout->addSpacing(12);
    horizontalLayout->addWidget(labAlarmType);
    horizontalLayout->addSpacing(12);
    horizontalLayout->addWidget(labAlarmtime);
    horizontalLayout->addWidget(labAlarmTime);
    horizontalLayout->addStretch(1);
    horizontalLayout->addWidget(cbkRefresh);
    horizontalLayout->addWidget(ckbpopup);
    verticalLayout->addLayout(horizontalLayout);

    auto* widget = new QWidget(central);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* grid = new QGridLayout(widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_pQuadrix = new CQuadrix(widget, WND_TYPE_ALARM, kWindows);
    grid->addWidget(m_pQuadrix, 0, 0);
    m_pQuadrix->SetShowWndNo(4);
    verticalLayout->addWidget(widget, 1);
}

void CAlarmVideoDlg::BindWindows()
{
    // The grid builds its windows as they are first needed; each record names its window's
    // drawing widget from then on.
    for (int w = 0; w < kWindows; ++w)
        BindWindow(w);
    connect(m_pQuadrix, &CQuadrix::sig_windowBuilt, this, &CAlarmVideoDlg::BindWindow);
}

void CAlarmVideoDlg::BindWindow(int w)
{
    // GetHWND is asked only for a window already built, because calling it is also how OpenLinked
    // gets a missing one built. An unbuilt window is bound with id 0 for now; sig_windowBuilt runs
    // this again with the real id.
    const auto* video = m_pQuadrix->IsBuilt(w) ? qobject_cast<CVideoWidget*>(m_pQuadrix->GetHWND(w)) : nullptr;
    if (CPlayWndInfo* rec = m_env.Context()->BindAlarmWndInfo(video ? quint64(video->WindowId()) : 0, w)) {
        rec->nWndType = 2;
        rec->nPageNo = 0;
    }
}

void CAlarmVideoDlg::showEvent(QShowEvent* event)
{
    // The box shows the setting in force (the settings dialog may have changed it); only the
    // operator's click changes it, never an arriving alarm.
    ckbpopup->setChecked(!m_env.Context()->bPopDialog);
    CTitleDialog::showEvent(event);
}

QString CAlarmVideoDlg::TypeText(int alarmType)
{
    const char* key = nullptr;
    switch (alarmType) {
    case 0: key = LANG_KEY("EventCfg.AlarmSensor"); break;
    case 1: key = LANG_KEY("EventCfg.Motion"); break;
    case 2: key = LANG_KEY("EventCfg.Shelter"); break;
    case 3: key = LANG_KEY("EventCfg.Lost"); break;
    case 4: key = LANG_KEY("EventCfg.DiskFull"); break;
    case 5: key = LANG_KEY("EventCfg.DiskError"); break;
    case 7: key = LANG_KEY("EventCfg.Disconnect"); break;
    case 8: key = LANG_KEY("EventCfg.Analyze"); break;
    case 11: key = LANG_KEY("EventCfg.Face"); break;
    case 12: key = LANG_KEY("EventCfg.Human"); break;
    default: return QString();
    }
    return QStringLiteral("[%1]").arg(CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key)));
}

int CAlarmVideoDlg::ShowAlarm(int device, int channel, int alarmType, const CAlarmEventConfig* config)
{
    if (!config)
        return -1;
    // The copy lives in the queued call, so the caller may free its linkage as soon as this
    // returns. The 0 only says the alarm was handed on: what the later call returns is dropped,
    // even if it ignores the alarm.
    if (QThread::currentThread() != thread()) {
        // Widgets and window records belong to the GUI thread: the alarm goes there with a copy.
        std::shared_ptr<const CAlarmEventConfig> copy(config->Clone());
        QMetaObject::invokeMethod(
            this, [this, device, channel, alarmType, copy] { ShowAlarm(device, channel, alarmType, copy.get()); },
            Qt::QueuedConnection);
        return 0;
    }
    // Tested after the move to the GUI thread, because the check box is a widget and because a
    // queued alarm may arrive after StopTimer.
    if (m_stopped || cbkRefresh->isChecked())
        return -1;
    QString deviceText;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(device));
        if (!dev)
            return -1;
        deviceText = CEventWidget::DeviceText(*dev.get());
    }
    labAlarmStr->setText(deviceText + QLatin1Char('/')
                         + CAlarmSourceName::Text(alarmType, channel, QString(),
                                                  CInitLanguage::GetInstance()->Translate(
                                                      QStringLiteral(LANG_KEY("EventCfg.AlarmSensor")))));
    // Sender and receiver are this dialog on its own thread, so the slot runs inside the emit and
    // the grid has its new window count before the policies below open windows.
    emit sig_setShowWndNo(config->WndCount);
    if (config->Sound != 0 && m_env.Context()->bAlarmSound)
        emit sig_playSound(alarmType);
    labAlarmType->setText(TypeText(alarmType));
    labAlarmTime->setText(m_env.Now());
    const QString title = deviceText + QLatin1Char(':') + labAlarmType->text();

    CAppContext* ctx = m_env.Context();
    CDeviceHandle* handle = m_env.Handle();
    const qint64 now = m_env.ClockMs();
    const bool capture = config->Capture != 0;
    auto* walk = const_cast<CAlarmEventConfig*>(config); // the policy cursor only
    ALARM_LINK_POLICY policy;
    // Both policy calls return 0 as long as they delivered a policy. The cursor sits in the
    // linkage object itself, so nothing called in this loop may walk the same object.
    for (int more = walk->GetFirstPolicy(policy); more == 0; more = walk->GetNextPolicy(policy)) {
        const int window = policy.window;
        if (CPlayWndInfo* rec = ctx->GetAlarmWndInfo(window)) {
            // The same channel already plays here, so the stream is kept and only its stay starts
            // again. With a stay of 10 seconds, a stream confirmed at 0 and a second alarm at 8 s,
            // the window closes at the first timer step from 19 s on rather than from 11 s. The
            // snapshot is requested separately here; OpenLinked passes the capture flag along with
            // the open.
            if (rec->nPlayStatus == 1 && rec->IsChannel(policy.DevID, policy.Channel)) {
                m_times.Rearm(window, now, policy.stayTime);
                rec->nAlarmDuration = policy.stayTime;
                if (capture && handle)
                    handle->CaptureAlarmWindow(window, AlarmCode(alarmType, 0));
            } else {
                OpenLinked(window, policy, capture, alarmType);
            }
            if (policy.Prepoint != 0 && handle)
                handle->GotoPreset(policy.DevID, policy.Channel, policy.Prepoint);
            emit sig_setWndTitle(window, title);
        }
        if (policy.Decoder != 0)
            if (CConfigureHandle* configure = m_env.Configure())
                configure->LinkVideoWall(policy.DevID, policy.Channel, policy.Decoder, policy.DecoderChanner);
    }
    return 0;
}

// Replaces whatever the window shows. The close comes before the lookups, so with an unknown
// device or no device handle the window ends up closed and untracked instead of keeping the
// earlier alarm's video.
void CAlarmVideoDlg::OpenLinked(int window, const ALARM_LINK_POLICY& policy, bool capture, int alarmType)
{
    CloseAlarmWindow(window);
    int stream = policy.Stream;
    {
        CDeviceRef dev(m_env.Store()->GetDevice(policy.DevID));
        if (!dev)
            return;
        if (dev->bIp >= ADD_METHOD_P2P_V1)
            stream = 2; // cloud and P2P devices carry the second stream only
    }
    CDeviceHandle* handle = m_env.Handle();
    if (!handle)
        return;
    // Must precede OpenRealPlay: Opened resets confirmedAt, so calling it later would wipe out a
    // confirmation that came during the open, and Confirm ignores a window not yet tracked. It
    // also starts the wait limited by kOpenLimitMs.
    m_times.Opened(window, m_env.ClockMs(), policy.stayTime);
    // The stream needs the window's drawing widget, hidden or not.
    m_pQuadrix->GetHWND(window);
    handle->OpenRealPlay(policy.DevID, policy.Channel, stream, window, PLAY_TYPE_ALARM, 0, AlarmCode(alarmType, 11),
                         capture);
    // The stay is also kept on the record. If the stream starts only after the open limit, m_times
    // no longer tracks the window, and slot_timerOut takes the length of the new stay from here.
    if (CPlayWndInfo* rec = m_env.Context()->GetAlarmWndInfo(window))
        rec->nAlarmDuration = policy.stayTime;
}

// Stops tracking first, which also covers a window whose open never led to a stream. Without a
// device handle the record is reset directly, since otherwise it would go on showing a stream and
// the timer could pick the window up again.
void CAlarmVideoDlg::CloseAlarmWindow(int window)
{
    m_times.Clear(window);
    CPlayWndInfo* rec = m_env.Context()->GetAlarmWndInfo(window);
    if (!rec || rec->nPlayStatus != 1)
        return;
    if (CDeviceHandle* handle = m_env.Handle())
        handle->CloseRealPlay(window, PLAY_TYPE_ALARM);
    else
        rec->Reset();
    m_pQuadrix->ResetWnd(window);
}

// Final for this dialog: nothing in the class sets m_stopped back. Stopping the timer alone would
// not do, because ShowAlarm runs without it.
void CAlarmVideoDlg::StopTimer()
{
    m_stopped = true;
    if (m_pTimer)
        m_pTimer->stop();
}

void CAlarmVideoDlg::slot_timerOut()
{
    if (m_stopped)
        return;
    CAppContext* ctx = m_env.Context();
    const qint64 now = m_env.ClockMs();
    for (int w = 0; w < kWindows; ++w) {
        const CPlayWndInfo* rec = ctx->GetAlarmWndInfo(w);
        if (!rec)
            continue;
        const bool playing = rec->nPlayStatus == 1 && rec->nPlayType == PLAY_TYPE_ALARM;
        // A nonzero nAlarmStart is taken as the answer to the open. It counts only together with
        // playing, so a value left in an idle record confirms nothing.
        const bool confirmed = playing && rec->nAlarmStart != 0;
        // A window the device handle opened after its login outlasted the open limit.
        if (!m_times.Tracked(w) && confirmed)
            m_times.Rearm(w, now, rec->nAlarmDuration > 0 ? rec->nAlarmDuration : m_times.StaySecs(w));
        // Close is the only verdict to act on: Keep needs nothing, and for Forget Check has
        // already cleared the entry. A window rearmed just above gets Keep in this step, as no
        // time has passed yet.
        if (m_times.Check(w, now, playing, confirmed) == CAlarmStayTimes::Close)
            CloseAlarmWindow(w);
    }
}

void CAlarmVideoDlg::slot_setActiveWnd(int window)
{
    m_pQuadrix->SetActiveWnd(window);
}

void CAlarmVideoDlg::slot_resetWnd(int window)
{
    m_pQuadrix->ResetWnd(window);
}

void CAlarmVideoDlg::slot_OnWndBtnClicked(int window, Btn_type_EX button)
{
    if (button == BTN_CLOSE)
        CloseAlarmWindow(window);
}

void CAlarmVideoDlg::slot_playSound(int alarmType)
{
    m_env.PlaySound(m_env.Context()->AlarmSound(alarmType));
}

void CAlarmVideoDlg::slot_SetMessage(int window, int kind, const QString& text)
{
    if (kind == 1)
        m_pQuadrix->SetMessage(window, text);
}

void CAlarmVideoDlg::slot_SetWindTitle(int window, int kind, const QString& text)
{
    if (kind != 1)
        return;
    m_pQuadrix->SetTitle(window, text);
    // The title comes with the stream's confirmation: the window shows video from now on.
    m_pQuadrix->EnableRefresh(window, false);
    // Starts the stay now instead of at the next timer step. That step may call Confirm again,
    // which changes nothing because the first time is kept.
    m_times.Confirm(window, m_env.ClockMs());
}

void CAlarmVideoDlg::onLinkWallResponse(bool ok)
{
    qDebug() << (ok ? "Link successfully" : "Link failed");
}

// Bound to clicked, which Qt emits for a click but not for setChecked, so the refresh in showEvent
// doesn't write the setting back. The box is the inverse of the setting: ticked means bPopDialog
// is false.
void CAlarmVideoDlg::slot_Popup()
{
    m_env.Context()->bPopDialog = !ckbpopup->isChecked();
}

void CAlarmVideoDlg::slot_setShowWndNo(int count)
{
    m_pQuadrix->SetShowWndNo(count);
}
