/*
 * Builds the log page and runs its searches and exports. A search empties the table, checks the
 * time range, gets rows from CLogQuery and lists them, noting log type and range for the export's
 * name. An export copies the table on the GUI thread and starts a worker, whose result returns
 * through a queued signal to slot_results. The worker reads m_fileName and m_exportRows, so
 * neither may change while it runs. Signals about added, changed and deleted devices keep the
 * device combo in step with the store.
 */
#include "pages/log/logwidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/mythread.h"
#include "core/startup.h"
#include "data/organizationdata.h"
#include "data/processinfodb.h"
#include "logic/deviceref.h"
#include "pages/log/logquery.h"
#include "widgets/defdatetimeedit.h"
#include "widgets/organizationsignals.h"
#include "widgets/porttable.h"
#include "widgets/turepagewidget.h"
#include "widgets/tablefit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QSpacerItem>
#include <QTextStream>
#include <QVBoxLayout>

namespace {
// Every combo item carries a transparent 1 x 24 picture: it sets the item height.
QIcon RowIcon()
{
    // Must agree with the icon size set on the combos in BuildForm: a smaller size there would
    // scale the picture down, and the item height with it.
    QPixmap pixmap(1, 24);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}
} // namespace

// The order of the steps matters. BuildForm creates the widgets that the later steps use,
// FillCombos must come before ResetTable reads the chosen log type, and the signals are connected
// last, so that filling the combos does not yet call slot_cmbLogTypeChanged.
CLogWidget::CLogWidget(QWidget* parent, CLogEnv env) : QWidget(parent), m_env(std::move(env))
{
    m_exportThread = new CMyThread(this);
    ApplyStyle();
    BuildForm();
    SetTexts();
    // The end of the range starts at the last second of today, so a search covers records made
    // later in the day without the field being touched.
    dteLastTime->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    FillCombos();
    // The page opens on the operation log, whose search takes only a time range, so these fields
    // begin hidden.
    for (QWidget* w :
         {static_cast<QWidget*>(labAlarm), static_cast<QWidget*>(cmbAlarm), static_cast<QWidget*>(labDevice),
          static_cast<QWidget*>(cmbDevice), static_cast<QWidget*>(labDeviceType), static_cast<QWidget*>(cmbDeviceType)})
        w->hide();
    // The alarm log's fields keep their room while hidden, so the search fields stay put when the
    // log type changes.
    for (QWidget* w : {static_cast<QWidget*>(labAlarm), static_cast<QWidget*>(cmbAlarm),
                       static_cast<QWidget*>(labDevice), static_cast<QWidget*>(cmbDevice)}) {
        // sizePolicy returns a copy, so the changed policy has to be set back on the widget.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    btnClient->setCheckable(true);
    btnDevice->setCheckable(true);
    btnClient->setChecked(true);
    // 1 goes with btnClient being checked and 2 with btnDevice, as in slot_tabClick.
    m_hiddenTab = 1;
    tabWidget->hide();

    CTableFit::Install(tableWidget);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->verticalHeader()->hide();
    TurePageWnd->SetTable(tableWidget);
    tableWidget->EnableRowNumbers();
    ResetTable();
    // The page itself is the argument that ExportThread gets back as a void pointer.
    m_exportThread->SetThreadFunc(&CLogWidget::ExportThread, this);

    // Some Qt versions overload this signal for int and text, so the int form is named explicitly.
    connect(cmbLogType, qOverload<int>(&QComboBox::currentIndexChanged), this, &CLogWidget::slot_cmbLogTypeChanged);
    connect(btnSearch, &QPushButton::clicked, this, &CLogWidget::slot_btnSearchClick);
    COrganizationSignals* org = COrganizationSignals::GetInstance();
    connect(org, &COrganizationSignals::sig_AddDevice, this, &CLogWidget::slot_addDevice);
    connect(org, &COrganizationSignals::sig_AddDevices, this, &CLogWidget::slot_addDevices);
    connect(org, &COrganizationSignals::sig_DelDevice, this, &CLogWidget::slot_delDevice);
    connect(org, &COrganizationSignals::sig_DelDevices, this, &CLogWidget::slot_delDevices);
    connect(org, &COrganizationSignals::sig_UpdateDevice, this, &CLogWidget::slot_UpDateDevice);
    connect(btnBackup, &QPushButton::clicked, this, &CLogWidget::slot_btnBackup);
    // The signal is emitted on the worker thread. The queued connection makes the slot run in the
    // page's own thread, the only one where widgets may be touched.
    connect(this, &CLogWidget::sig_results, this, &CLogWidget::slot_results, Qt::QueuedConnection);
    connect(btnClient, &QPushButton::clicked, this, &CLogWidget::slot_tabClick);
    connect(btnDevice, &QPushButton::clicked, this, &CLogWidget::slot_tabClick);
}

// Waiting in the body is early enough, since the members are destroyed only after it returns.
// Closing the page during an export therefore blocks until the write has ended. A result still
// queued by then is dropped by Qt along with its receiver.
CLogWidget::~CLogWidget()
{
    // The worker only reads the page's copy of the rows; let it finish before they go.
    m_exportThread->wait();
}

QString CLogWidget::Tr(const char* key) const
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

void CLogWidget::ApplyStyle()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder, QStringLiteral("logsheet.qss")));
}

// Creates the widgets without texts or data: on the left the tab column, on the right the search
// fields, the notice about a cut result, the table and TurePageWnd. The object names are what a
// style sheet can select by, so renaming one can detach a widget from its rules.
void CLogWidget::BuildForm()
{
    setObjectName(QStringLiteral("CLogWidget"));
    // The page is not visible yet, so Qt holds the resize event back until it is shown. That
    // matters because resizeEvent calls FitColumns, which needs centralWidget and tableWidget, and
    // neither exists at this point.
    resize(985, 469);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    outer->addWidget(centralWidget);
    auto* horizontalLayout_2 = new QHBoxLayout(centralWidget);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    tabWidget = new QWidget(centralWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto* tabs = new QVBoxLayout(tabWidget);
    tabs->setSpacing(0);
    tabs->setContentsMargins(0, 3, 0, 0);
    btnClient = new QPushButton(tabWidget);
    btnClient->setObjectName(QStringLiteral("btnClient"));
    btnDevice = new QPushButton(tabWidget);
    btnDevice->setObjectName(QStringLiteral("btnDevice"));
    for (QPushButton* b : {btnClient, btnDevice}) {
        b->setMinimumSize(40, 40);
        b->setMaximumSize(50, 50);
        tabs->addWidget(b);
    }
    // Takes up the remaining height, so the buttons stay at the top.
    tabs->addStretch(1);
    horizontalLayout_2->addWidget(tabWidget);

    auto* widget_2 = new QWidget(centralWidget);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto* verticalLayout_2 = new QVBoxLayout(widget_2);
    verticalLayout_2->setSpacing(6);
    auto* widget_4 = new QWidget(widget_2);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    auto* grid = new QGridLayout(widget_4);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);

    // The three helpers give each widget widget_4 as its parent, which owns and deletes it; the
    // grid only places it.
    const auto label = [widget_4](const char* name) {
        auto* l = new QLabel(widget_4);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto combo = [widget_4](const char* name) {
        auto* c = new QComboBox(widget_4);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumHeight(23);
        c->setIconSize(QSize(1, 24));
        // The width follows the longest entry, so a combo can grow as devices with longer names
        // are added.
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    };
    const auto button = [widget_4](const char* name) {
        auto* b = new QPushButton(widget_4);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(75, 23);
        return b;
    };
    labStartTime = label("labStartTime");
    dteStartTime = new DefDateTimeEdit(widget_4);
    dteStartTime->setObjectName(QStringLiteral("dteStartTime"));
    dteStartTime->setMinimumSize(200, 23);
    labLogType = label("labLogType");
    cmbLogType = combo("cmbLogType");
    labDeviceType = label("labDeviceType");
    cmbDeviceType = combo("cmbDeviceType");
    labDevice = label("labDevice");
    cmbDevice = combo("cmbDevice");
    cmbDevice->setMinimumSize(100, 23);
    btnSearch = button("btnSearch");
    labLastTime = label("labLastTime");
    dteLastTime = new DefDateTimeEdit(widget_4);
    dteLastTime->setObjectName(QStringLiteral("dteLastTime"));
    dteLastTime->setMinimumSize(200, 23);
    labAlarm = label("labAlarm");
    cmbAlarm = combo("cmbAlarm");
    btnBackup = button("btnBackup");

    // Row 1 holds the start time, the log type and the search button, row 3 the end time, the
    // alarm type and the backup button; row 2 stays empty. The outer spacers span rows 1 to 3 and
    // share the spare width with those in columns 4 and 12.
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1, 3, 1);
    grid->addWidget(labStartTime, 1, 2);
    grid->addWidget(dteStartTime, 1, 3);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 4);
    grid->addWidget(labLogType, 1, 5);
    grid->addWidget(cmbLogType, 1, 7);
    grid->addWidget(labDeviceType, 1, 8);
    grid->addWidget(cmbDeviceType, 1, 9);
    grid->addWidget(labDevice, 1, 10);
    grid->addWidget(cmbDevice, 1, 11);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 12);
    grid->addWidget(btnSearch, 1, 13);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 14, 3, 1);
    grid->addWidget(labLastTime, 3, 2);
    grid->addWidget(dteLastTime, 3, 3);
    grid->addWidget(labAlarm, 3, 5);
    grid->addWidget(cmbAlarm, 3, 7);
    grid->addWidget(btnBackup, 3, 13);
    verticalLayout_2->addWidget(widget_4);

    // Said when a search matched more rows than the table lists.
    labCut = new QLabel(widget_2);
    labCut->setObjectName(QStringLiteral("labCut"));
    labCut->hide();
    verticalLayout_2->addWidget(labCut);
    tableWidget = new CPortTable(widget_2);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    // Only the table has a stretch factor, so spare height goes to it.
    verticalLayout_2->addWidget(tableWidget, 1);
    TurePageWnd = new CTurePageWidget(widget_2);
    TurePageWnd->setObjectName(QStringLiteral("TurePageWnd"));
    verticalLayout_2->addWidget(TurePageWnd);
    horizontalLayout_2->addWidget(widget_2, 1);
}

void CLogWidget::SetTexts()
{
    labStartTime->setText(Tr(LANG_KEY("Log.Start Time:")));
    labLogType->setText(Tr(LANG_KEY("Log.Log Type:")));
    labDeviceType->setText(Tr(LANG_KEY("Log.Log Type:")));
    labDevice->setText(Tr(LANG_KEY("Log.Device:")));
    btnSearch->setText(Tr(LANG_KEY("Log.Search")));
    labLastTime->setText(Tr(LANG_KEY("Log.End Time:")));
    labAlarm->setText(Tr(LANG_KEY("Log.Alarm Type:")));
    btnBackup->setText(Tr(LANG_KEY("Log.Backup")));
    // The number is part of the fixed text: if CLogQuery::kLimit changes from 200, this key and
    // its translations must change with it.
    labCut->setText(Tr(LANG_KEY("Log.Only the newest 200 records are shown.")));
}

void CLogWidget::FillCombos()
{
    const QIcon icon = RowIcon();
    // The other methods go by the position of these two items, 0 for the operation log and 1 for
    // the alarm log. The item data runs the other way round, so index and data must not be mixed
    // up.
    cmbLogType->addItem(icon, Tr(LANG_KEY("Log.Operation Type")), 1);
    cmbLogType->addItem(icon, Tr(LANG_KEY("Log.Alarm Type")), 0);
    cmbLogType->setCurrentIndex(0);
    for (const char* key :
         {LANG_KEY("LogInfo.All"), LANG_KEY("LogInfo.SystemManager"), LANG_KEY("LogInfo.ConfigOperation"),
          LANG_KEY("LogInfo.StorageManager"), LANG_KEY("LogInfo.AlarmEvent"), LANG_KEY("LogInfo.RecordOperation"),
          LANG_KEY("LogInfo.UserManager"), LANG_KEY("LogInfo.FileAccess")})
        cmbDeviceType->addItem(icon, Tr(key));
    // The data 0 is the devId that CLogQuery::Alarms takes for every device. This entry must stay
    // first, because the searches for a device in this combo start at index 1.
    cmbDevice->addItem(icon, Tr(LANG_KEY("Log.All")), 0);
    COrganizationData::DeviceWalk walk(m_env.Store());
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
        cmbDevice->addItem(icon, CLogQuery::DeviceText(*d), d->ID);
    // The type goes in as item data because it differs from the index: index 0 carries 13 and
    // index 10 carries 11.
    for (int type : CLogQuery::AlarmTypeChoices())
        cmbAlarm->addItem(icon, Tr(CLogQuery::AlarmTypeKey(type)), type);
}

void CLogWidget::slot_cmbLogTypeChanged(int index)
{
    const bool alarms = index == 1;
    // The casts give the list one element type; labels and combos side by side would leave it
    // without one.
    for (QWidget* w : {static_cast<QWidget*>(labAlarm), static_cast<QWidget*>(cmbAlarm),
                       static_cast<QWidget*>(labDevice), static_cast<QWidget*>(cmbDevice)})
        w->setVisible(alarms);
    // The two logs have different columns, three against five, so rows of the former type cannot
    // stay.
    ResetTable();
}

// Leaves the table without rows and with the headers of the log type now chosen. It runs at
// construction, on a change of log type and at the start of each search.
void CLogWidget::ResetTable()
{
    if (tableWidget->rowCount() > 0) {
        tableWidget->clearContents();
        tableWidget->setRowCount(0);
    }
    labCut->hide();
    const QStringList keys = cmbLogType->currentIndex() == 1 ? CLogQuery::AlarmHeaderKeys()
                                                             : CLogQuery::OperationHeaderKeys();
    QStringList headers;
    for (const QString& key : keys)
        headers << CInitLanguage::GetInstance()->Translate(key);
    tableWidget->setColumnCount(int(headers.size()));
    tableWidget->setHorizontalHeaderLabels(headers);
    FitColumns();
}

void CLogWidget::FitColumns()
{
    const int width = centralWidget->width() - 18;
    const int columns = tableWidget->columnCount();
    for (int c = 0; c < columns; ++c) {
        // The shares fill the whole width in both layouts: 0.2 + 0.4 + 0.4 for the operation log
        // and five times 0.2 for the alarm log. A width of 1000 gives 200, 400 and 400 pixels in
        // the first case and 200 for each column in the second.
        const double share = columns == 3 ? (c == 0 ? 0.2 : 0.4) : 0.2;
        tableWidget->setColumnWidth(c, int(width * share));
    }
}

// Column widths are fixed pixel values, so they have to be worked out again for each new size.
void CLogWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitColumns();
}

void CLogWidget::ShowRows(const QVector<QStringList>& rows)
{
    tableWidget->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // Cells beyond the last column are ignored, and a short row leaves its remaining cells
        // without an item, which slot_btnBackup allows for.
        for (int c = 0; c < rows[r].size() && c < tableWidget->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item and deletes it when the contents are cleared.
            tableWidget->setItem(r, c, item);
        }
    }
}

void CLogWidget::slot_btnSearchClick()
{
    // Emptied before the checks, so that each early return below leaves no rows of an earlier
    // search, and slot_btnBackup then has nothing to export.
    ResetTable();
    const qint64 from = dteStartTime->dateTime().toSecsSinceEpoch();
    const qint64 to = dteLastTime->dateTime().toSecsSinceEpoch();
    CLogQuery::Result result;
    if (cmbLogType->currentIndex() == 1) {
        // With no entry selected, currentData would convert to 0, which is a real alarm type, and
        // the search would quietly run for that one.
        if (cmbAlarm->currentIndex() < 0) {
            m_env.Inform(Tr(LANG_KEY("Log.Please select the search alarm type!")));
            return;
        }
        // Equal times are refused too. Both are whole seconds, so times within the same second
        // count as equal.
        if (from >= to) {
            m_env.Inform(Tr(LANG_KEY("Log.Please make sure the search time is right!")));
            return;
        }
        result = CLogQuery::Alarms(m_env.Db(), m_env.Store(), cmbDevice->currentData().toInt(),
                                   cmbAlarm->currentData().toInt(), from, to);
    } else {
        if (from >= to) {
            m_env.Inform(Tr(LANG_KEY("Log.Please make sure the search time is right!")));
            return;
        }
        result = CLogQuery::Operations(m_env.Db(), from, to);
    }
    // A failed search has no rows either, so this test must come before the one for an empty
    // result.
    if (result.failed) {
        m_env.Inform(Tr(LANG_KEY("Log.The log database could not be searched.")));
        return;
    }
    if (result.rows.isEmpty()) {
        m_env.Inform(Tr(LANG_KEY("Log.No log info!")));
        return;
    }
    ShowRows(result.rows);
    // Noted only once the rows are listed, so the suggested export name describes what the table
    // holds even if the fields are edited afterwards.
    m_searchKind = cmbLogType->currentText();
    m_searchFrom = dteStartTime->dateTime();
    m_searchTo = dteLastTime->dateTime();
    labCut->setVisible(result.cut);
    TurePageWnd->UpdatePageLabels();
}

// Finds the entry by the id in its item data, since two devices may show the same name. The result
// is a combo index, or -1 for a device not listed.
int CLogWidget::DeviceItem(long deviceId) const
{
    for (int i = 1; i < cmbDevice->count(); ++i)
        if (cmbDevice->itemData(i).toLongLong() == deviceId)
            return i;
    return -1;
}

void CLogWidget::slot_addDevice(long deviceId)
{
    CDeviceRef device(m_env.Store()->GetDevice(int(deviceId)));
    // An id that the store does not know or that is already listed is ignored, so a repeated
    // signal adds no second entry.
    if (!device || DeviceItem(deviceId) >= 0)
        return;
    cmbDevice->addItem(RowIcon(), CLogQuery::DeviceText(*device.get()), int(deviceId));
}

void CLogWidget::slot_addDevices(const QVector<int>& deviceIds)
{
    // The list is read once for the whole change, not once per device.
    QSet<qlonglong> listed;
    for (int i = 1; i < cmbDevice->count(); ++i)
        listed.insert(cmbDevice->itemData(i).toLongLong());
    for (int id : deviceIds) {
        CDeviceRef device(m_env.Store()->GetDevice(id));
        if (!device || listed.contains(id))
            continue;
        cmbDevice->addItem(RowIcon(), CLogQuery::DeviceText(*device.get()), id);
        // Noted at once, so an id that occurs twice in deviceIds is still added only once.
        listed.insert(id);
    }
}

// Changes only the text. The entry keeps its place and its id, so a selected device stays
// selected; a device not in the list is not added here.
void CLogWidget::slot_UpDateDevice(long deviceId)
{
    CDeviceRef device(m_env.Store()->GetDevice(int(deviceId)));
    const int item = DeviceItem(deviceId);
    if (device && item >= 0)
        cmbDevice->setItemText(item, CLogQuery::DeviceText(*device.get()));
}

void CLogWidget::slot_delDevice(long deviceId, long)
{
    const int item = DeviceItem(deviceId);
    if (item >= 0)
        cmbDevice->removeItem(item);
    // Runs even when the combo had no entry for the device: its alarm records are deleted along
    // with it in either case.
    m_env.Db()->DeleteDeviceAlarms(qint32(deviceId));
}

void CLogWidget::slot_delDevices(const QVector<int>& deviceIds)
{
    // Each id costs a pass over the combo and a database call of its own.
    for (int id : deviceIds)
        slot_delDevice(id, 0);
}

void CLogWidget::slot_btnBackup()
{
    if (tableWidget->rowCount() == 0) {
        m_env.Inform(Tr(LANG_KEY("Log.No date!")));
        return;
    }
    // The running worker still reads m_fileName and m_exportRows, which are overwritten below, so
    // a second export must not get past this point.
    if (m_exportThread->isRunning())
        return;
    // Empty only before the first export attempt. Afterwards the default stays in place until a
    // successful export puts its own folder there.
    if (m_exportFolder.isEmpty())
        m_exportFolder = CLogEnv::DefaultExportFolder();
    m_fileName = m_env.ChooseSaveFile(
        this, QDir(m_exportFolder).filePath(CLogExport::SuggestedName(m_searchKind, m_searchFrom, m_searchTo)));
    // A cancelled chooser is the operator's own choice: nothing to export, nothing to say.
    if (m_fileName.isEmpty())
        return;
    // The worker writes from a copy: a search started meanwhile cannot change what it reads.
    m_exportRows = CLogExport::Snapshot();
    for (int c = 0; c < tableWidget->columnCount(); ++c) {
        const QTableWidgetItem* h = tableWidget->horizontalHeaderItem(c);
        // A missing header gives an empty text rather than being skipped, so headers and cells
        // keep the same positions; CLogExport then names the column "_".
        m_exportRows.headers << (h ? h->text() : QString());
    }
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < tableWidget->columnCount(); ++c) {
            const QTableWidgetItem* item = tableWidget->item(r, c);
            // The number column holds the row's number, as the table shows it.
            cells << (c == 0 ? QString::number(r + 1) : (item ? item->text() : QString()));
        }
        m_exportRows.rows << cells;
    }
    // Stays disabled until slot_results runs. Failed writes end there as well, so the button comes
    // back in those cases too.
    btnBackup->setEnabled(false);
    m_exportThread->start(QThread::InheritPriority);
}

// Runs on the worker thread and must touch no widget. It reads only the file name and the copied
// rows, and hands the outcome back as the signal's int.
void CLogWidget::ExportThread(void* arg)
{
    auto* self = static_cast<CLogWidget*>(arg);
    emit self->sig_results(CLogExport::Write(self->m_fileName, self->m_exportRows));
}

void CLogWidget::slot_results(int result)
{
    // The signal is sent from inside the thread function, so the thread may still be winding down
    // here. Waiting makes sure that isRunning is false before the button can be clicked again;
    // otherwise a quick click would be ignored.
    m_exportThread->wait();
    btnBackup->setEnabled(true);
    if (result == CLogExport::kNoFileName) {
        m_env.Inform(Tr(LANG_KEY("Log.file name is empty!")));
    } else if (result == CLogExport::kWriteFailed) {
        m_env.Inform(Tr(LANG_KEY("Log.The file could not be written. Choose another folder or file name.")));
    } else {
        // The next export is suggested where this one went.
        m_exportFolder = QFileInfo(m_fileName).absolutePath();
        // The question is modal and the file is opened only on OK. By now the worker has ended, so
        // reading m_fileName here does not clash with it.
        if (m_env.Ask(Tr(LANG_KEY("Log.The file has been exported. Is it open now?")), CInformation::KindSuccess))
            m_env.OpenFile(m_fileName);
    }
}

void CLogWidget::slot_tabClick()
{
    // Depends on being called through a button's signal; in a direct call sender() is null and the
    // page would switch to btnDevice.
    const bool client = sender() == btnClient;
    // A checkable button toggles itself when clicked, so a click on the checked one would clear
    // it. Setting both states here leaves exactly one checked.
    btnClient->setChecked(client);
    btnDevice->setChecked(!client);
    m_hiddenTab = client ? 1 : 2;
}
