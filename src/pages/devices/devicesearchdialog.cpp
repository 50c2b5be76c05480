/*
 * Searches the LAN for devices, lists the answers, and lets the operator add the ticked ones or
 * change the network settings of the current one. SendSearch empties the table and the store's
 * results, starts a timer and posts the request; slot_searchResult then gets a count followed by
 * that many group answers, and ListGroup turns each successful one into rows. SearchEnded closes a
 * search, whether by its last answer, an empty result or the timer. Adding and modifying look the
 * row's address up in the store again, so table and store must be cleared and updated together. A
 * token per dialog ties a network change to its reply.
 */
#include "pages/devices/devicesearchdialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "logic/configurerecords.h"
#include "logic/deviceref.h"
#include "pages/devices/devicelogindialog.h"
#include "pages/devices/devicemodifydialog.h"
#include "pages/devices/devicerules.h"
#include "pages/devices/devicesearchrules.h"
#include "pages/devices/devicessignals.h"
#include "pages/devices/deviceswidget.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/iplineedit.h"
#include "widgets/iptablewidgetitem.h"
#include "widgets/porttable.h"
#include "widgets/skinicons.h"
#include "widgets/waitingdialog.h"
#include "widgets/tablefit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkInterface>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>

namespace {

// Request to the configuration module: search the LAN (+20 SDK filter, 16 for all).
constexpr int kAllSdks = 16;

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QList<QHostAddress> SystemAddresses()
{
    return QNetworkInterface::allAddresses();
}

// Style 1 takes column 0 of the sprite picture, any other style column 3.
QIcon SpriteIcon(const char* file)
{
    CAppContext* ctx = CAppContext::GetInstance();
    return QIcon(
        CSkinIcons::GetSpriteColumn(ctx->strResourceFolder + QString::fromLatin1(file), 4, ctx->nStyle == 1 ? 0 : 3));
}

QPixmap Spacer()
{
    QPixmap p(1, 24);
    // A new pixmap starts with undefined content, so it has to be filled before use.
    p.fill(Qt::transparent);
    return p;
}

// Gives each dialog its own number for recognising replies. Counting starts at 1, which leaves the
// 0 of a zeroed record unused.
int NextToken()
{
    static std::atomic<int> next{1};
    return next.fetch_add(1);
}

} // namespace

// Replaceable source of the local addresses. The constructor calls through it while filling the
// network box, so another function has to be set before the dialog is built.
QList<QHostAddress> (*CDeviceSearchDialog::localAddresses)() = &SystemAddresses;

CDeviceSearchDialog::CDeviceSearchDialog(QWidget* parent, CDevicesEnv env, CDevicesWidget* page)
    : CTitleDialog(parent, true), m_env(std::move(env)), m_page(page), m_token(NextToken())
{
    // Closing destroys the dialog, so it must be created with new, and no pointer to it may be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget* form = AddContentForm(QStringLiteral("CDeviceSearchDialogClass"), QSize(798, 423),
                                   QStringLiteral("verticalLayout"));
    SetTitle(Tr(LANG_KEY("Device.Auto Search")));
    auto* outer = new QVBoxLayout(form);
    auto button = [form](const char* name, const char* key) {
        auto* b = new QPushButton(form);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(Tr(key));
        b->setMinimumSize(75, 23);
        return b;
    };
    auto label = [form](const char* name, const char* key) {
        auto* l = new QLabel(form);
        l->setObjectName(QString::fromLatin1(name));
        l->setText(Tr(key));
        l->setMinimumHeight(23);
        return l;
    };

    auto* top = new QHBoxLayout;
    QLabel* labDeviceModel = label("labDeviceModel", LANG_KEY("Device.Device Model:"));
    labDeviceModel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cmbDeviceModel = new QComboBox(form);
    cmbDeviceModel->setObjectName(QStringLiteral("cmbDeviceModel"));
    cmbDeviceModel->setMinimumSize(80, 23);
    QLabel* labNetWork = label("labNetWork", LANG_KEY("Device.NetWork"));
    cmbNetWork = new QComboBox(form);
    cmbNetWork->setObjectName(QStringLiteral("cmbNetWork"));
    cmbNetWork->setMinimumHeight(23);
    labSegment = label("labSegment", LANG_KEY("Device.Device Segment:"));
    lineIPstart = new CIPLineEdit(form);
    lineIPstart->setObjectName(QStringLiteral("lineIPstart"));
    label_2 = new QLabel(QStringLiteral(" - "), form);
    label_2->setObjectName(QStringLiteral("label_2"));
    lineIPend = new CIPLineEdit(form);
    lineIPend->setObjectName(QStringLiteral("lineIPend"));
    for (CIPLineEdit* e : {lineIPstart, lineIPend}) {
        e->setFixedWidth(130);
        e->setMinimumHeight(23);
    }
    btnSerch = button("btnSerch", LANG_KEY("Device.Search"));
    top->addWidget(labDeviceModel);
    top->addWidget(cmbDeviceModel);
    top->addStretch();
    top->addWidget(labNetWork);
    top->addWidget(cmbNetWork);
    top->addWidget(labSegment);
    top->addWidget(lineIPstart);
    top->addWidget(label_2);
    top->addWidget(lineIPend);
    top->addWidget(btnSerch);
    outer->addLayout(top);

    auto* autoWnd = new QWidget(form);
    autoWnd->setObjectName(QStringLiteral("AutoWnd"));
    auto* autoLayout = new QVBoxLayout(autoWnd);
    autoLayout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    tools->setContentsMargins(6, 6, 6, 6);
    btnRefresh = button("btnRefresh", LANG_KEY("Device.Refresh"));
    btnRefresh->setIcon(SpriteIcon("/Devices/Refresh.png"));
    btnModify = button("btnModify", LANG_KEY("Device.Modify"));
    btnModify->setIcon(SpriteIcon("/Devices/edit_IP.png"));
    QLabel* labNumber = label("labNumber", LANG_KEY("Device.Search Device Number:"));
    labnum = new QLabel(QStringLiteral("0"), form);
    labnum->setObjectName(QStringLiteral("labnum"));
    tools->addWidget(btnRefresh);
    tools->addWidget(btnModify);
    tools->addStretch();
    tools->addWidget(labNumber);
    tools->addWidget(labnum);
    autoLayout->addLayout(tools);
    tableAuto = new CPortTable(autoWnd);
    tableAuto->setObjectName(QStringLiteral("tableAuto"));
    autoLayout->addWidget(tableAuto);
    outer->addWidget(autoWnd, 1);

    auto* bottom = new QHBoxLayout;
    btnOk = button("btnOk", LANG_KEY("Device.Add"));
    btnCancel = button("btnCancel", LANG_KEY("Device.Cancel"));
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    outer->addLayout(bottom);

    // The address range is kept for its check but never shown.
    for (QWidget* w : std::initializer_list<QWidget*>{labSegment, lineIPstart, label_2, lineIPend})
        w->hide();

    tableAuto->setColumnCount(6);
    tableAuto->setHorizontalHeaderLabels({Tr(LANG_KEY("Device.No.")), Tr(LANG_KEY("Device.IP")),
                                          Tr(LANG_KEY("Device.Device Model")), Tr(LANG_KEY("Device.Device Type")),
                                          Tr(LANG_KEY("Device.Mac")), Tr(LANG_KEY("Device.Port"))});
    tableAuto->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableAuto->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableAuto->setSelectionMode(QAbstractItemView::SingleSelection);
    tableAuto->EnableRowNumbers();
    m_pHeader = new CCheckBoxHeaderView(0, Qt::Horizontal, tableAuto);
    m_pHeader->setSortIndicator(1, Qt::AscendingOrder);
    m_pHeader->setSortIndicatorShown(true);
    m_pHeader->setSectionsClickable(true);
    m_pHeader->m_sortableColumns = {1, 2, 3, 4, 5};
    // The header is clickable on its own, so the sort is started here, with the order its
    // indicator shows at the moment of the click.
    connect(m_pHeader, &QHeaderView::sectionClicked, tableAuto,
            [this](int column) { tableAuto->sortByColumn(column, m_pHeader->sortIndicatorOrder()); });
    tableAuto->setHorizontalHeader(m_pHeader);
    CTableFit::Install(tableAuto);
    const QString arrows = CAppContext::GetInstance()->strResourceFolder + QStringLiteral("/Playback/Devices/");
    tableAuto->setStyleSheet(QStringLiteral("QHeaderView::up-arrow{image:url(%1UpArrow.png);}"
                                            "QHeaderView::down-arrow{image:url(%1DownArrow.png);}")
                                 .arg(arrows));

    // Combo items are 24 pixels high.
    const QIcon spacer(Spacer());
    for (QComboBox* c : {cmbDeviceModel, cmbNetWork})
        c->setIconSize(QSize(1, 24));
    cmbDeviceModel->addItem(spacer, Tr(LANG_KEY("Device.ALL")), kAllSdks);
    SDK_INFO info{};
    COrganizationData* store = m_env.Store();
    // Both store calls return 0 as long as they deliver a record. The SDK number goes into the
    // item's data, where SendSearch reads it as the filter.
    for (int r = store->GetFirstSdkInfo(&info); r == 0; r = store->GetNextSdkInfo(&info))
        cmbDeviceModel->addItem(spacer, CInitLanguage::GetInstance()->Translate(QString::fromUtf8(info.Info)),
                                info.SdkNo);
    // Entry 0 is "all". As soon as the store knows at least one SDK, the first of them is
    // preselected, so the first search is already filtered.
    if (cmbDeviceModel->count() > 1)
        cmbDeviceModel->setCurrentIndex(1);
    // The data value separates the two kinds of entry: 0 for all networks, 1 for a real local
    // address. SendSearch tests it and so does not depend on the translated caption.
    cmbNetWork->addItem(spacer, Tr(LANG_KEY("Device.ALL")), 0);
    for (const QString& a : CDeviceSearchRules::LocalAddresses(localAddresses()))
        cmbNetWork->addItem(spacer, a, 1);
    cmbNetWork->setCurrentIndex(0);

    // With this preset the start lies below the end, so the range check in btnSerch_click passes
    // for the hidden fields.
    const int start[4] = {192, 168, 1, 1}, end[4] = {192, 168, 1, 255};
    for (int i = 0; i < 4; ++i) {
        lineIPstart->SetOctet(start[i], i);
        lineIPend->SetOctet(end[i], i);
    }

    m_pWaiting = new CWaitingDialog(form);
    m_pWaiting->setGeometry(348, 200, 35, 35);
    m_pWaiting->hide();
    // Single shot: it fires once for a search whose answers stay out, and is started again by each
    // new search and by the count that arrives.
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &CDeviceSearchDialog::SearchEnded);

    connect(btnSerch, &QPushButton::clicked, this, &CDeviceSearchDialog::btnSerch_click);
    connect(btnRefresh, &QPushButton::clicked, this, &CDeviceSearchDialog::btnRefresh_click);
    connect(btnModify, &QPushButton::clicked, this, &CDeviceSearchDialog::btnModify_click);
    connect(btnOk, &QPushButton::clicked, this, &CDeviceSearchDialog::btnAdd_click);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceSearchDialog::btnCancel_click);
    // These two connections keep the boxes in step both ways: a changed row box recomputes the
    // header, and a header tick is passed on to the table.
    connect(tableAuto, &QTableWidget::cellChanged, this, &CDeviceSearchDialog::slot_setHeardCheck);
    connect(m_pHeader, &CCheckBoxHeaderView::sig_HeardCheck, tableAuto, &CPortTable::slot_setAllChecked);
    // Queued delivery runs both slots from this dialog's event loop instead of inside the emitting
    // call, so they may touch the widgets whichever thread reports the answer.
    CDevicesSignals* relay = m_env.Signals();
    connect(relay, &CDevicesSignals::sig_searchResult, this, &CDeviceSearchDialog::slot_searchResult,
            Qt::QueuedConnection);
    connect(relay, &CDevicesSignals::sig_ChangeOverNetDevInfoResult, this,
            &CDeviceSearchDialog::slot_ChangeOverNetDevInfoResult, Qt::QueuedConnection);
}

CDeviceSearchDialog::~CDeviceSearchDialog() = default;

// Takes the same way as the button, with range check and busy display. It is separate from the
// constructor so that the caller decides when the search begins.
void CDeviceSearchDialog::StartFirstSearch()
{
    btnSerch_click();
}

void CDeviceSearchDialog::resizeEvent(QResizeEvent* event)
{
    CTitleDialog::resizeEvent(event);
    const int w = width() - 18;
    // The shares add up to 1 and each width is cut to whole pixels. A dialog 828 wide leaves 810,
    // giving columns of 121, 145, 121, 121, 178 and 121, together 807, so the columns do not
    // outgrow the space.
    const double share[6] = {0.15, 0.18, 0.15, 0.15, 0.22, 0.15};
    for (int c = 0; c < 6; ++c)
        tableAuto->setColumnWidth(c, int(w * share[c]));
}

void CDeviceSearchDialog::SetBusy(bool busy)
{
    // Remembers that the controls are locked; SearchEnded unlocks them only when this is set.
    m_searching = busy;
    // Cancel and the close button stay usable: a search that never ends cannot lock the dialog.
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnSerch, btnRefresh, btnModify, btnOk, cmbDeviceModel, cmbNetWork, tableAuto})
        w->setEnabled(!busy);
    m_pWaiting->SetShowWhenStopped(busy);
    m_pWaiting->setVisible(busy);
    if (busy)
        m_pWaiting->StartSpin();
    else
        m_pWaiting->StopSpin();
}

// Common end for the last answer, an empty result and the timeout. Clearing m_awaiting makes
// slot_searchResult drop answers that come later. After a refresh m_searching is false, so the
// controls are left alone.
void CDeviceSearchDialog::SearchEnded()
{
    m_awaiting = false;
    m_timeout->stop();
    if (m_searching)
        SetBusy(false);
}

void CDeviceSearchDialog::btnSerch_click()
{
    auto number = [](CIPLineEdit* e) {
        qint64 n = 0;
        for (int i = 0; i < 4; ++i)
            n = n * 1000 + e->GetOctet(i);
        return n;
    };
    if (number(lineIPstart) > number(lineIPend)) {
        m_env.Tell(QStringLiteral(LANG_KEY("Device.Start IP address is beyond the end IP address!")));
        return;
    }
    SetBusy(true);
    SendSearch();
}

// Does not call SetBusy, so the controls stay usable and no spinner shows while the list fills
// again.
void CDeviceSearchDialog::btnRefresh_click()
{
    // Posting never blocks, so the refresh runs here on the GUI thread like any search.
    SendSearch();
}

void CDeviceSearchDialog::SendSearch()
{
    // The counters and m_awaiting are set before the request is posted, so that even the quickest
    // answer meets a search that is ready for it.
    m_expected = 0;
    m_received = 0;
    m_awaiting = true;
    m_filter = cmbDeviceModel->currentData().toInt();
    COrganizationData* store = m_env.Store();
    // An empty address stands for all networks; otherwise the text of the entry is the local
    // address itself.
    store->SetSearchAddress(cmbNetWork->currentData().toInt() == 0 ? QString() : cmbNetWork->currentText());
    // The old results go together with the old rows. If they stayed, adding or modifying could
    // find a device the new search has not seen.
    store->ClearSearchResults();
    if (tableAuto->rowCount() > 0) {
        tableAuto->clearContents();
        tableAuto->setRowCount(0);
    }
    UpdateCount();
    // The number of answers is not known yet, so the wait is that for one. slot_searchResult
    // restarts the timer once the count is in.
    m_timeout->start(CDeviceSearchRules::TimeoutMs(1));
    Inner_Msg_t m = InnerMsgCodec::Encode(InnerMsgCodec::LanSearchRequest{0, m_filter});
    m_env.Post(m);
}

void CDeviceSearchDialog::slot_searchResult(int result, int count, int group)
{
    // Every open dialog hears every search: only answers of a search this one sent count.
    if (!m_awaiting)
        return;
    // Group -1 announces how many answers follow. With a count of 3 the timer is restarted for
    // three, and the third later call ends the search; a count of 0 ends it at once.
    if (group == -1) {
        if (count > 0) {
            m_expected = count;
            m_received = 0;
            m_timeout->start(CDeviceSearchRules::TimeoutMs(count));
        } else {
            SearchEnded();
        }
        return;
    }
    // A failed group adds no rows but is still counted below. Otherwise the total would not be
    // reached and the dialog would stay busy until the timeout.
    if (result >= 0)
        ListGroup(group);
    ++m_received;
    if (m_received == m_expected)
        SearchEnded();
}

void CDeviceSearchDialog::ListGroup(int group)
{
    // The addresses already in the table are handed to ToList, so a device that answers in more
    // than one group can be recognised.
    QSet<QString> listed;
    for (int row = 0; row < tableAuto->rowCount(); ++row)
        if (const QTableWidgetItem* item = tableAuto->item(row, 1))
            listed.insert(item->text());
    COrganizationData* store = m_env.Store();
    // Tells whether the store already has a device at this address. The reference lives only until
    // the lambda returns.
    auto registered = [store](const QString& addressAndPort) {
        CDeviceRef dev(store->GetDeviceByAddress(addressAndPort.toUtf8().constData()));
        return bool(dev);
    };
    const bool sorting = tableAuto->isSortingEnabled();
    // With sorting on, filling a cell of the sorted column can move the row at once, and the cells
    // set after it would land in another row. The former setting is restored when the group is in.
    tableAuto->setSortingEnabled(false);
    for (const SEARCH_DEVICE_RESULT& a :
         CDeviceSearchRules::ToList(group, store->SearchResults(group), &listed, registered))
        AppendRow(a);
    tableAuto->setSortingEnabled(sorting);
    UpdateCount();
}

void CDeviceSearchDialog::AppendRow(const SEARCH_DEVICE_RESULT& a)
{
    // Each setItem would otherwise emit cellChanged and recount the ticks of the whole table. One
    // call at the end of this method does it instead.
    QSignalBlocker block(tableAuto);
    const int row = tableAuto->rowCount();
    tableAuto->insertRow(row);
    auto* check = new QTableWidgetItem;
    check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
    check->setCheckState(Qt::Unchecked);
    tableAuto->setItem(row, 0, check);
    tableAuto->setItem(row, 1, new CIPTableWidgetItem(CDeviceSearchRules::AddressOf(a)));
    SDK_INFO info{};
    // An SDK number the store does not know gets a fixed model text rather than an empty cell.
    const QString model = m_env.Store()->GetSdkInfo(a.SdkNo, &info) == 0
        ? CInitLanguage::GetInstance()->Translate(QString::fromUtf8(info.Info))
        : Tr(LANG_KEY("Device.Kora"));
    const QString type = CInitLanguage::GetInstance()->Translate(CDeviceRules::TypeKey(a.DevType));
    // The field may be filled to its last byte without a terminator, so the length is bounded by
    // its size.
    const QString mac = QString::fromUtf8(a.MAC, int(qstrnlen(a.MAC, sizeof a.MAC)));
    const QStringList texts = {model, type, mac, QString::number(a.Port)};
    // Columns 0 and 1 hold the tick box and the address, so the four texts go to columns 2 to 5.
    for (int c = 0; c < texts.size(); ++c)
        tableAuto->setItem(row, c + 2, new QTableWidgetItem(texts[c]));
    for (int c = 0; c < 6; ++c)
        tableAuto->item(row, c)->setTextAlignment(Qt::AlignCenter);
    // The new row is unticked, so a header that showed "all" has to drop to "some".
    slot_setHeardCheck(row, 0);
}

void CDeviceSearchDialog::UpdateCount()
{
    labnum->setText(QString::number(tableAuto->rowCount()));
}

void CDeviceSearchDialog::slot_setHeardCheck(int, int column)
{
    // Ticks live in column 0. Other changes, such as an address rewritten after a network change,
    // cannot affect the header.
    if (column != 0)
        return;
    int checked = 0;
    const int rows = tableAuto->rowCount();
    for (int row = 0; row < rows; ++row)
        if (const QTableWidgetItem* item = tableAuto->item(row, 0); item && item->checkState() == Qt::Checked)
            ++checked;
    // 0 is none, 1 some, 2 all. The test for none comes first because in an empty table checked
    // equals rows too, and the header must not look ticked then.
    m_pHeader->SetCheckState(checked == 0 ? 0 : checked == rows ? 2 : 1);
}

void CDeviceSearchDialog::btnAdd_click()
{
    struct Collected
    {
        int row;
        QByteArray address;
    };
    QList<Collected> rows;
    bool anyTicked = false;
    for (int row = 0; row < tableAuto->rowCount(); ++row) {
        const QTableWidgetItem* check = tableAuto->item(row, 0);
        const QTableWidgetItem* address = tableAuto->item(row, 1);
        if (!check || !address || check->checkState() != Qt::Checked)
            continue;
        anyTicked = true;
        // The address is copied because the rows are removed later on. Ticked rows beyond the
        // limit are not collected and stay in the table for another round.
        if (rows.size() < CDeviceSearchRules::kMaxCollected)
            rows.append({row, address->text().toUtf8().left(255)});
    }
    if (!anyTicked) {
        m_env.Tell(QStringLiteral(LANG_KEY("Device.Please tick at least one device!")));
        return;
    }
    if (!m_env.Ask(QStringLiteral(LANG_KEY("Device.Are you sure to add these devices?"))))
        return;
    COrganizationData* store = m_env.Store();
    // Makes sure that at least one ticked address is still among the search results before the
    // operator is asked for a login; if none is, nothing happens.
    bool anyFound = false;
    for (const Collected& c : rows) {
        DEVICE_INFO probe;
        DataHelpers::CopyText(probe.Adress, c.address.constData());
        if (store->FindSearchResult(&probe) == 0) {
            anyFound = true;
            break;
        }
    }
    if (!anyFound)
        return;
    // One login and one group are asked for and used for all the collected devices.
    CDeviceLogindialog login(nullptr, m_env);
    if (m_env.Run(&login) != QDialog::Accepted)
        return;
    int added = 0;
    bool allSaved = true;
    // Goes from the last row to the first because removing a row shifts those below it. With rows
    // 2 and 5 ticked, removing 5 leaves 2 in place; the other way round, 5 would have become 4.
    for (int i = rows.size() - 1; i >= 0; --i) {
        DEVICE_INFO dev;
        DataHelpers::CopyText(dev.Adress, rows[i].address.constData());
        // The lookup starts from the address alone. A device the store no longer has is skipped
        // and its row stays.
        if (store->FindSearchResult(&dev) != 0)
            continue;
        dev.OrgID = int32_t(login.GetGroupId());
        DataHelpers::CopyText(dev.UserName, login.GetUserName().toUtf8().constData());
        DataHelpers::CopyText(dev.PassWord, login.GetPassword().toUtf8().constData());
        const int result = m_env.AddDevice(dev,
                                           Tr(LANG_KEY("Device.Add device,Ip:")) + QString::fromUtf8(rows[i].address));
        // -1 means the device was not added, so its row stays ticked and the operator can try
        // again.
        if (result == -1)
            continue;
        // Added, even when data.xml could not take it yet: the main window says so, once.
        allSaved = allSaved && result == 0;
        ++added;
        tableAuto->removeRow(rows[i].row);
    }
    if (added > 0) {
        // The dialog can be used without a page, so the pointer may be null.
        if (m_page)
            m_page->updateLocalTableWidgetinfo();
        if (allSaved)
            m_env.Notice(QStringLiteral(LANG_KEY("Device.These selected devices have been added successfully.")));
    }
    // Removing rows emits no cellChanged, so the header box and the count are brought up to date
    // here.
    slot_setHeardCheck(0, 0);
    UpdateCount();
}

void CDeviceSearchDialog::btnModify_click()
{
    // Works on the current row, not on the ticked ones, so exactly one device is changed at a
    // time.
    const int row = tableAuto->currentRow();
    const QTableWidgetItem* check = row >= 0 ? tableAuto->item(row, 0) : nullptr;
    const QTableWidgetItem* address = row >= 0 ? tableAuto->item(row, 1) : nullptr;
    if (!check || !address) {
        m_env.Tell(QStringLiteral(LANG_KEY("Device.Please select a device!")));
        return;
    }
    SEARCH_DEVICE_RESULT answer{};
    DataHelpers::CopyText(answer.Address, address->text().toUtf8().constData());
    // Only results of SDK 0 and 10 can be changed this way; for others, or when the address is no
    // longer in the store, the button does nothing.
    if (m_env.Store()->FindSearchResultByIp(&answer) != 0 || (answer.SdkNo != 0 && answer.SdkNo != 10))
        return;
    CDeviceModifyDialog dialog(nullptr, m_env);
    dialog.FillFromSearchResult(answer);
    if (m_env.Run(&dialog) != QDialog::Accepted)
        return;
    LOGININFO login{};
    // The token and the row travel with the request and return in the reply, where
    // slot_ChangeOverNetDevInfoResult uses them to find the dialog and the cell.
    login.Reserved0 = m_token;
    login.Reserved1 = row;
    login.SdkNo = answer.SdkNo;
    login.Port = answer.Port;
    // The login carries the device's present address and port, since it still answers there. The
    // new settings go separately in the network block.
    DataHelpers::CopyText(login.Address, CDeviceSearchRules::AddressOf(answer).toUtf8().constData());
    DataHelpers::CopyText(login.UserName, dialog.lineUsername->text().toUtf8().constData());
    DataHelpers::CopyText(login.PassWord, dialog.linePassword->text().toUtf8().constData());
    m_env.ChangeOverNet(dialog.NetCommon(), login);
}

void CDeviceSearchDialog::slot_ChangeOverNetDevInfoResult(int result, const InnerMsgCodec::NetworkChange& change)
{
    VG_CONFIG_NET_COMMON net{};
    // The size must match exactly, or the copy below would read past the reply or leave part of
    // the block empty.
    if (change.network.size() != int(sizeof net.Bytes))
        return;
    std::memcpy(net.Bytes, change.network.constData(), sizeof net.Bytes);
    // Only the dialog that sent the change takes its reply.
    if (change.token != m_token)
        return;
    // On failure neither the store nor the table is touched, so both keep the old address.
    if (result != 0) {
        m_env.Tell(QStringLiteral(LANG_KEY("Device.Change device net info error!")));
        return;
    }
    const QByteArray& oldAddress = change.address;
    // The store is updated along with the cell, because later lookups start from the text shown in
    // the table.
    m_env.Store()->UpdateSearchResultOverNet(oldAddress.constData(), net.Bytes);
    const int row = change.row;
    // The row number dates from the request, and sorting, removal or a new search may have moved
    // the device since. The cell is rewritten only if it still shows the old address.
    if (QTableWidgetItem* item = row >= 0 && row < tableAuto->rowCount() ? tableAuto->item(row, 1) : nullptr;
        item && item->text() == QString::fromUtf8(oldAddress))
        item->setText(CDeviceRules::DottedText(net.Bytes + CDeviceModifyDialog::kCommonAddress));
    m_env.Notice(
        QStringLiteral(LANG_KEY("Device.The Net information of selected device has been changed successfully.")));
}

void CDeviceSearchDialog::btnCancel_click()
{
    // Closing also deletes the dialog, and Qt then drops its connections, so a search answer still
    // on its way reaches nothing here.
    close();
}
