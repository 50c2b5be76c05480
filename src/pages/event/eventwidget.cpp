#include "pages/event/eventwidget.h"

#include "core/alarmcount.h"
#include "core/appcontext.h"
#include "core/guibacklog.h"
#include "core/initlanguage.h"
#include "core/startup.h"
#include "data/alarmsourcename.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/rowboxbutton.h"
#include "widgets/rownumberdelegate.h"
#include "widgets/turepagewidget.h"
#include "widgets/tablefit.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
constexpr const char* kTimeFormat = "yyyy-MM-dd hh:mm:ss";
} // namespace

QString CEventWidget::DeviceText(const DEVICE_INFO& d)
{
    const QString name = QString::fromUtf8(d.DevName, int(qstrnlen(d.DevName, sizeof(d.DevName))));
    return name.isEmpty() ? QString::fromUtf8(d.Adress, int(qstrnlen(d.Adress, sizeof(d.Adress)))) : name;
}

CEventWidget::CEventWidget(QWidget* parent, CEventEnv env) : QWidget(parent), m_env(std::move(env))
{
    ApplyStyle();
    BuildForm();
    btnHandel->setText(Tr(LANG_KEY("Event.Handel")));
    UpdateCounterLine();
    widget->SetTable(tableEvent);
    m_model->SetHeaders({Tr(LANG_KEY("Event.Check All")), Tr(LANG_KEY("Event.Occur Time")),
                         Tr(LANG_KEY("Event.Event Type")), Tr(LANG_KEY("Event.Device Name")),
                         Tr(LANG_KEY("Event.Channel Name")), Tr(LANG_KEY("Event.Handing Preson")),
                         Tr(LANG_KEY("Event.Handing Time")), Tr(LANG_KEY("Event.Handing Remake")),
                         Tr(LANG_KEY("Event.Handing Status"))});
    m_header = new CCheckBoxHeaderView(kColCheck, Qt::Horizontal, tableEvent);
    tableEvent->setHorizontalHeader(m_header);
    CTableFit::Install(tableEvent);
    tableEvent->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableEvent->setSelectionMode(QAbstractItemView::SingleSelection);
    tableEvent->verticalHeader()->hide();
    // Column 0 shows 1..n in the current order; the numbers are drawn, never stored.
    tableEvent->setItemDelegateForColumn(kColCheck, new CRowNumberDelegate(tableEvent));
    ckbStopRefresh->setText(Tr(LANG_KEY("Event.Stop Refresh")));
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(kFlushMs);
    connect(m_flushTimer, &QTimer::timeout, this, &CEventWidget::FlushPending);
    m_buttonSlices = new CGuiBacklog(this, CGuiBacklog::kBudgetNs, m_env.clock);
    m_placeLater = new QTimer(this);
    m_placeLater->setSingleShot(true);
    m_placeLater->setInterval(kPlaceAfterMs);
    connect(m_placeLater, &QTimer::timeout, this, &CEventWidget::PlaceButtons);

    // The operator's ticks: one row each, or every row from the header.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (from.column() == kColCheck && roles.contains(Qt::CheckStateRole))
                    slot_setHeardCheck(from.row(), to.column());
            });
    connect(m_header, &CCheckBoxHeaderView::sig_HeardCheck, this, &CEventWidget::SetTickedAll);
    connect(btnHandel, &QPushButton::clicked, this, &CEventWidget::slot_btnHandelclick);
    connect(ckbStopRefresh, &QCheckBox::stateChanged, this, &CEventWidget::slot_ckbStopChange);
    connect(tableEvent->verticalScrollBar(), &QScrollBar::valueChanged, this, &CEventWidget::PlaceButtons);
    m_env.ConnectAlarms(this, [this](long id) { slot_InsertAlarmInfo(id); });
}

CEventWidget::~CEventWidget() = default;

QString CEventWidget::Tr(const char* key) const
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

const char* CEventWidget::TypeKey(int type)
{
    switch (type) {
    case 0: return LANG_KEY("Event.AlarmSensor");
    case 1: return LANG_KEY("Event.Motion");
    case 2: return LANG_KEY("Event.Shelter");
    case 3: return LANG_KEY("Event.Lost");
    case 4: return LANG_KEY("Event.DiskFul");
    case 5: return LANG_KEY("Event.DiskError");
    case 6: return LANG_KEY("Event.SoundDetect");
    case 7: return LANG_KEY("Event.Disconnect");
    case 8: return LANG_KEY("Event.Analyze");
    case 11: return LANG_KEY("Event.Face");
    case 12: return LANG_KEY("Event.Human");
    default: return nullptr;
    }
}

void CEventWidget::ApplyStyle()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder, QStringLiteral("logsheet.qss")));
}

void CEventWidget::BuildForm()
{
    setObjectName(QStringLiteral("CEventWidgetClass"));
    resize(800, 600);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout->addWidget(centralWidget);
    auto* gridLayout = new QGridLayout(centralWidget);
    gridLayout->setContentsMargins(9, 9, 9, 9);
    auto* row0 = new QHBoxLayout;
    row0->setSpacing(25);
    row0->setContentsMargins(10, 10, 10, 10);
    btnHandel = new QPushButton(centralWidget);
    btnHandel->setObjectName(QStringLiteral("btnHandel"));
    btnHandel->setMinimumSize(75, 23);
    labHandlenum = new QLabel(centralWidget);
    labHandlenum->setObjectName(QStringLiteral("labHandlenum"));
    labHandlenum->setMinimumHeight(23);
    ckbStopRefresh = new QCheckBox(centralWidget);
    ckbStopRefresh->setObjectName(QStringLiteral("ckbStopRefresh"));
    ckbStopRefresh->setMinimumHeight(23);
    row0->addWidget(btnHandel);
    row0->addWidget(labHandlenum);
    row0->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row0->addWidget(ckbStopRefresh);
    gridLayout->addLayout(row0, 0, 0);
    m_model = new CEventListModel(this);
    tableEvent = new QTableView(centralWidget);
    tableEvent->setObjectName(QStringLiteral("tableEvent"));
    tableEvent->setModel(m_model);
    gridLayout->addWidget(tableEvent, 1, 0);
    widget = new CTurePageWidget(centralWidget);
    widget->setObjectName(QStringLiteral("widget"));
    gridLayout->addWidget(widget, 2, 0);
}

void CEventWidget::FitColumns()
{
    // The first column holds a box and a row number of up to five digits; an alarm's source
    // ("Alarm input 16") needs the room more.
    static const double kShares[kColumnCount] = {0.09, 0.15, 0.10, 0.10, 0.12, 0.08, 0.15, 0.11, 0.10};
    const int width = this->width() - 10;
    for (int c = 0; c < kColumnCount; ++c)
        tableEvent->setColumnWidth(c, int(width * kShares[c]));
}

void CEventWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitColumns();
    PlaceButtons();
}

void CEventWidget::UpdateCounterLine()
{
    const CAlarmCount& counts = CAlarmCount::Instance();
    // One alarm and many read differently: the language file holds both forms.
    const int total = counts.Total();
    const QString totalText = total == 1 ? Tr(LANG_KEY("Event.Total %1 alarm."))
                                         : Tr(LANG_KEY("Event.Total %1 alarms."));
    labHandlenum->setText(totalText.arg(total) + QLatin1Char(' ') + Tr(LANG_KEY("Event.Handled:")) + QLatin1Char(' ')
                          + QString::number(counts.Handled()) + QStringLiteral(", ") + Tr(LANG_KEY("Event.Unhandled:"))
                          + QLatin1Char(' ') + QString::number(counts.Unhandled()));
}

void CEventWidget::slot_InsertAlarmInfo(long slotId)
{
    if (ckbStopRefresh->isChecked()) {
        m_heldBack.append(slotId);
        KeepNewest(m_heldBack, m_maxRows);
        return;
    }
    const qint64 now = m_env.NowNs();
    const qint64 window = qint64(kBurstWindowMs) * 1000000;
    if (m_burstStart < 0 || now - m_burstStart > window) {
        // A window that follows right on a burst's belongs to the same storm: its alarms are
        // gathered too, instead of its first few being added one by one again.
        m_storm = m_burstRows > kBurstRows && now - m_burstStart <= 2 * window;
        m_burstStart = now;
        m_burstRows = 0;
    }
    if (++m_burstRows <= kBurstRows && m_pending.isEmpty() && !m_storm) {
        AddRows({slotId});
        return;
    }
    m_pending.append(slotId);
    KeepNewest(m_pending, m_maxRows);
    // Set only when it changes: setting it restarts the timer.
    const int interval = m_storm ? kStormFlushMs : kFlushMs;
    if (m_flushTimer->interval() != interval)
        m_flushTimer->setInterval(interval);
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void CEventWidget::slot_ckbStopChange(int state)
{
    if (state != Qt::Unchecked) {
        // What was gathered and not yet shown is held back too.
        m_heldBack = m_pending + m_heldBack;
        m_pending.clear();
        m_flushTimer->stop();
        return;
    }
    // Held back after what was gathered before: arrival order stays.
    m_pending.append(m_heldBack);
    m_heldBack.clear();
    KeepNewest(m_pending, m_maxRows);
    FlushPending();
}

void CEventWidget::KeepNewest(QList<long>& ids, int cap)
{
    CAppContext* ctx = CAppContext::GetInstance();
    while (ids.size() > cap)
        ctx->ReleaseLogSlot(int(ids.takeFirst()));
}

void CEventWidget::FlushPending()
{
    // A storm's longer flushes take as many rows as the short ones would have in the time.
    const int n = qMin(int(m_pending.size()), kRowsPerFlush * (m_flushTimer->interval() / kFlushMs));
    const QList<long> next = m_pending.mid(0, n);
    m_pending.remove(0, n);
    AddRows(next);
    if (m_pending.isEmpty())
        m_flushTimer->stop();
    else if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void CEventWidget::AddRows(const QList<long>& slotIds)
{
    struct Row
    {
        long id;
        LOG_SLOT alarm;
        QString device;
    };
    CAppContext* ctx = CAppContext::GetInstance();
    QVector<Row> rows;
    rows.reserve(slotIds.size());
    for (long slotId : slotIds) {
        const LOG_SLOT* found = ctx->FindLogSlot(int(slotId));
        if (!found)
            continue;
        const LOG_SLOT alarm = *found;
        // The row keeps what it shows: the slot is given back once it is read.
        ctx->ReleaseLogSlot(int(slotId));
        CDeviceRef device(m_env.Store()->GetDevice(alarm.devId));
        if (device)
            rows.append({slotId, alarm, DeviceText(*device.get())});
    }
    if (rows.isEmpty())
        return;

    const int count = int(rows.size());
    const QString channelWord = Tr(LANG_KEY("Event.Channel")) + QLatin1Char(' ');
    const QString inputWord = Tr(LANG_KEY("Event.AlarmSensor"));
    const QString notHandled = Tr(LANG_KEY("Event.Not handled"));
    std::vector<CEventListModel::Row> added;
    added.reserve(size_t(count));
    for (const Row& r : std::as_const(rows)) {
        CEventListModel::Row row;
        row.slotId = r.id;
        row.time = QDateTime::fromSecsSinceEpoch(r.alarm.time).toString(QLatin1String(kTimeFormat));
        const char* type = TypeKey(r.alarm.alarmType);
        row.type = type ? Tr(type) : QString();
        row.device = r.device;
        row.channel = CAlarmSourceName::Text(r.alarm.alarmType, r.alarm.channel, channelWord, inputWord);
        // Until someone handles the alarm its handler says so and its time stays blank.
        row.handler = notHandled;
        row.deviceId = r.alarm.devId;
        row.channelNo = r.alarm.channel;
        row.alarmType = r.alarm.alarmType;
        added.push_back(std::move(row));
    }
    m_model->AddOnTop(std::move(added)); // the newest on top
    CAlarmCount::Instance().Added(count);
    TrimToCap();
    // In a burst every flush moves the rows down: the row buttons (a widget each) are placed once
    // it calms instead of being made and thrown away a hundred at a time, many times a second.
    // The alarms a storm still adds one by one between its flushes wait for the calm too.
    if (m_flushTimer->isActive() || m_placeLater->isActive())
        m_placeLater->start();
    else
        PlaceButtons();
    UpdateCounterLine();
    UpdateHeaderCheck();
    widget->UpdatePageLabels();
    emit sig_RowAdded();
}

void CEventWidget::AddButton(int row)
{
    auto* cell = new QWidget;
    auto* box = new QHBoxLayout(cell);
    box->setSpacing(10);
    box->setContentsMargins(0, 0, 0, 0);
    // The row's state shows as a box like the rows' own: empty while the alarm waits, ticked and
    // greyed once it is handled. The button leaves room around the box for the click.
    auto* done = new CRowBoxButton(cell);
    done->setObjectName(QStringLiteral("btndone"));
    done->setFixedSize(20, 20);
    ShowHandled(done, m_model->Handled(row));
    box->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    box->addWidget(done);
    box->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tableEvent->setIndexWidget(m_model->index(row, kColStatus), cell);
    connect(done, &QPushButton::clicked, this, &CEventWidget::slot_btndoneclick);
    m_buttonRows.append(QPersistentModelIndex(m_model->index(row, kColStatus)));
}

CEventWidget::ButtonSpan CEventWidget::ButtonRows() const
{
    ButtonSpan span;
    const int rows = m_model->rowCount();
    if (rows == 0)
        return span;
    // Below the last row rowAt gives -1: every row is in view then. A view without height (not
    // laid out yet) counts as showing its first row.
    const int height = tableEvent->viewport()->height();
    span.top = qMax(0, tableEvent->rowAt(0));
    const int bottom = height > 0 ? tableEvent->rowAt(height - 1) : span.top;
    span.bottom = bottom < 0 ? rows - 1 : bottom;
    span.first = qMax(0, span.top - kButtonRowsAround);
    span.last = qMin(rows - 1, span.bottom + kButtonRowsAround);
    return span;
}

void CEventWidget::PlaceButtons()
{
    const ButtonSpan span = ButtonRows();
    // Rows that went (their widgets went with them) or moved far from the view give theirs back.
    for (int i = int(m_buttonRows.size()) - 1; i >= 0; --i) {
        const QPersistentModelIndex& index = m_buttonRows[i];
        if (index.isValid() && index.row() >= span.first && index.row() <= span.last)
            continue;
        if (index.isValid())
            tableEvent->setIndexWidget(index, nullptr);
        m_buttonRows.removeAt(i);
    }
    if (m_placing || span.first > span.last)
        return;
    m_placing = true;
    m_buttonSlices->Post([this] { PlaceNextButton(); });
}

void CEventWidget::PlaceNextButton()
{
    m_placing = false;
    // A burst moves the rows again before long: the buttons wait until it calms.
    if (m_flushTimer->isActive() || m_placeLater->isActive()) {
        m_placeLater->start();
        return;
    }
    const ButtonSpan span = ButtonRows();
    const auto lacks = [this](int row) { return !tableEvent->indexWidget(m_model->index(row, kColStatus)); };
    int row = -1;
    for (int r = span.top; r <= span.bottom && row < 0; ++r)
        row = lacks(r) ? r : -1;
    // Then outwards from the view, below and above in turn.
    for (int d = 1; row < 0 && (span.bottom + d <= span.last || span.top - d >= span.first); ++d) {
        if (span.bottom + d <= span.last && lacks(span.bottom + d))
            row = span.bottom + d;
        else if (span.top - d >= span.first && lacks(span.top - d))
            row = span.top - d;
    }
    if (row < 0)
        return;
    AddButton(row);
    m_placing = true;
    m_buttonSlices->Post([this] { PlaceNextButton(); });
}

void CEventWidget::TrimToCap()
{
    const int rowCount = m_model->rowCount();
    const int excess = rowCount - m_maxRows;
    if (excess <= 0)
        return;
    // The oldest handled rows first; without enough of them, the oldest rows.
    std::vector<int> drop;
    for (int r = rowCount - 1; m_model->HandledCount() > 0 && r >= 0 && int(drop.size()) < excess; --r)
        if (m_model->Handled(r))
            drop.push_back(r);
    for (int r = rowCount - 1; r >= 0 && int(drop.size()) < excess; --r)
        if (!m_model->Handled(r))
            drop.push_back(r);
    const int dropped = int(drop.size());
    const int handledDropped = m_model->RemoveRows(std::move(drop));
    CAlarmCount::Instance().Removed(handledDropped, dropped - handledDropped);
}

QString CEventWidget::ShownText(int row, int column) const
{
    const QModelIndex index = m_model->index(row, column);
    return column == kColCheck ? CRowNumberDelegate::Text(index) : index.data().toString();
}

CRowBoxButton* CEventWidget::DoneButton(int row) const
{
    QWidget* cell = tableEvent->indexWidget(m_model->index(row, kColStatus));
    return cell ? cell->findChild<CRowBoxButton*>(QStringLiteral("btndone")) : nullptr;
}

void CEventWidget::ShowHandled(CRowBoxButton* done, bool handled)
{
    if (!done)
        return;
    done->SetTicked(handled);
    done->setEnabled(!handled);
}

void CEventWidget::HandleRow(int row)
{
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat)) + QLatin1Char(' ');
    if (!m_model->Handle(row, m_env.UserName(), now))
        return;
    ShowHandled(DoneButton(row), true);
    TellHandled(row);
    CAlarmCount::Instance().Handle(1);
    UpdateCounterLine();
}

void CEventWidget::TellHandled(int row) const
{
    // Only the newest listing of an alarm stands for the one that may still run.
    if (!m_model->IsLatest(row))
        return;
    const CEventListModel::Row& r = m_model->At(row);
    m_env.AlarmHandled(r.deviceId, r.channelNo, r.alarmType);
}

void CEventWidget::slot_btndoneclick()
{
    auto* button = qobject_cast<QWidget*>(sender());
    // Only the rows near the view carry a button: look among them, not through the list.
    for (const QPersistentModelIndex& index : std::as_const(m_buttonRows)) {
        if (!button || !index.isValid())
            continue;
        QWidget* cell = tableEvent->indexWidget(index);
        if (cell && cell->isAncestorOf(button)) {
            const int row = index.row();
            tableEvent->selectRow(row);
            HandleRow(row);
            return;
        }
    }
}

void CEventWidget::slot_btnHandelclick()
{
    if (m_model->TickedCount() == 0)
        return;
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat)) + QLatin1Char(' ');
    const std::vector<int> handled = m_model->HandleTicked(m_env.UserName(), now);
    if (handled.empty())
        return;
    // Only the rows near the view carry a button.
    for (const QPersistentModelIndex& index : std::as_const(m_buttonRows))
        if (index.isValid() && m_model->Handled(index.row()))
            ShowHandled(DoneButton(index.row()), true);
    for (int row : handled)
        TellHandled(row);
    CAlarmCount::Instance().Handle(int(handled.size()));
    UpdateCounterLine();
}

void CEventWidget::SetTickedAll(bool ticked)
{
    m_model->SetAllTicked(ticked);
}

void CEventWidget::slot_setHeardCheck(int, int column)
{
    if (column != kColCheck)
        return;
    // The model keeps the number of ticked rows: the header needs no pass over the list.
    UpdateHeaderCheck();
}

void CEventWidget::UpdateHeaderCheck()
{
    const int ticked = m_model->TickedCount();
    const int rows = m_model->rowCount();
    const int state = ticked == 0 ? CCheckBoxHeaderView::Unchecked
        : ticked >= rows          ? CCheckBoxHeaderView::Checked
                                  : CCheckBoxHeaderView::PartlyChecked;
    m_header->SetCheckState(state);
}
