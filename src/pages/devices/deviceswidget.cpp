/*
 * Shows the registered devices in three tables, one for local devices and one for each of two
 * cloud accounts, and carries out the commands on them. Commands leave through m_env to the main
 * window, the device handle or the logic layer; the changes come back as signals, whose slots add,
 * rewrite or remove rows. Three collections keyed by device id go with the rows: m_rowItems maps
 * an id to its item in column 1, m_online holds the local devices counted as online, and m_ticked
 * the ticked ones. They must change together with the rows, because m_rowItems holds bare pointers
 * to items that the tables delete. The buttons of a row are built separately and later than its
 * cells, so code that touches them has to cope with their absence.
 */
#include "pages/devices/deviceswidget.h"

#include "core/appcontext.h"
#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/tabtype.h"
#include "data/logintrytimes.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "pages/cloud/logincir.h"
#include "pages/cloud/loginnuvola.h"
#include "pages/devices/deviceadddialog.h"
#include "pages/devices/devicedeleterun.h"
#include "pages/devices/deviceexport.h"
#include "pages/devices/deviceimport.h"
#include "pages/devices/devicelistcodec.h"
#include "pages/devices/devicesearchdialog.h"
#include "pages/devices/devicerules.h"
#include "pages/devices/devicessignals.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/iconbutton.h"
#include "widgets/iptablewidgetitem.h"
#include "widgets/porttable.h"
#include "widgets/skinicons.h"
#include "widgets/tablefit.h"
#include "widgets/tablepositions.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

namespace {

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// The length is looked for only inside the field, so a text that fills it to the last byte without
// a terminating zero is not read beyond its end.
QString FieldText(const char* field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

// An unchanged text is not set again: setting it would tell the view of a change all the same.
void SetText(QTableWidgetItem* item, const QString& text)
{
    if (item->text() != text)
        item->setText(text);
}

// The order is the order of the columns, and the numbers used for cells below (2 for the address,
// 7 for the group, 8 for the state) count along it. Operation has to stay last, as the table
// without buttons takes only the first nine headers.
const char* const kHeaderKeys[] = {
    LANG_KEY("Device.No."),          LANG_KEY("Device.Name"),        LANG_KEY("Device.IP/Cloud ID"),
    LANG_KEY("Device.Device Model"), LANG_KEY("Device.Device Type"), LANG_KEY("Device.Port"),
    LANG_KEY("Device.MAC/SN"),       LANG_KEY("Device.Group Name"),  LANG_KEY("Device.Online Status"),
    LANG_KEY("Device.Operation"),
};

// The page is returned without a parent; the tab or stacked widget it is added to becomes its
// owner. The child belongs to the page from addWidget on.
QWidget* SinglePage(QWidget* child, const char* layoutName)
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setObjectName(QString::fromLatin1(layoutName));
    l->setSpacing(0);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
    return page;
}

// An account's device table under a line naming the account it belongs to.
QWidget* AccountPage(QWidget* table, const char* layoutName, const char* labelName)
{
    QWidget* page = SinglePage(table, layoutName);
    auto* account = new QLabel(page);
    account->setObjectName(QString::fromLatin1(labelName));
    account->setContentsMargins(8, 6, 8, 6);
    // The cast holds because SinglePage gives its page a QVBoxLayout; position 0 puts the label
    // above the table. ShowAccount later finds the label by its object name.
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, account);
    return page;
}

// A login page: the account's login panel in the middle.
QWidget* LoginPage(const char* name, QWidget* area, const char* areaName)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* v = new QVBoxLayout(page);
    // Expanding spacers on all four sides share the free room, which keeps the panel in the middle
    // at any page size.
    v->addItem(new QSpacerItem(20, 57, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* h = new QHBoxLayout;
    h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    area->setParent(page);
    area->setObjectName(QString::fromLatin1(areaName));
    h->addWidget(area);
    h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    v->addLayout(h);
    v->addItem(new QSpacerItem(20, 56, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return page;
}
} // namespace

// The parameter env is moved from in the initialiser list, so the body has to use m_env. The store
// must be ready by now, since the tables are filled before the constructor ends.
CDevicesWidget::CDevicesWidget(QWidget* parent, CDevicesEnv env) : QWidget(parent), m_env(std::move(env))
{
    CAppContext* ctx = CAppContext::GetInstance();
    setObjectName(QStringLiteral("CDevicesWidgetClass"));
    resize(905, 572);
    auto* verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    auto* centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setMinimumSize(75, 23);
    auto* horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Takes the member pointer by reference, so that one call both creates the button in its
    // member and appends it to the tool row; the calls below therefore fix the order from left to
    // right.
    auto tool = [&](CIconButton*& b, const char* name, int width, const char* key, const char* picture) {
        b = new CIconButton(centralWidget);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(width, 23);
        b->setText(Tr(QString::fromLatin1(key)));
        b->SetIconPath(ctx->strResourceFolder + QString::fromLatin1(picture));
        horizontalLayout->addWidget(b);
    };
    tool(btnAutoSearch, "btnAutoSearch", 100, LANG_KEY("Device.AutoSearch"), "/Devices/Search.png");
    tool(btnAdd, "btnAdd", 75, LANG_KEY("Device.Add"), "/Devices/Add.png");
    tool(btnDelete, "btnDelete", 75, LANG_KEY("Device.Delete"), "/Devices/Delete.png");
    tool(btnImport, "btnImport", 75, LANG_KEY("Device.Import"), "/Devices/Import.png");
    tool(btnBackup, "btnBackup", 75, LANG_KEY("Device.Backup"), "/Devices/export.png");
    btnUpStatus = new QPushButton(Tr(QStringLiteral(LANG_KEY("Device.Refresh"))), centralWidget);
    btnUpStatus->setObjectName(QStringLiteral("btnUpStatus"));
    btnUpStatus->setFixedSize(75, 23);
    btnUpStatus->setIcon(QIcon(CSkinIcons::GetSpriteColumn(
        ctx->strResourceFolder + QStringLiteral("/Devices/Refresh.png"), 4, ctx->nStyle == 1 ? 0 : 3)));
    horizontalLayout->addWidget(btnUpStatus);
    deleteProgress = new QProgressBar(centralWidget);
    deleteProgress->setObjectName(QStringLiteral("deleteProgress"));
    deleteProgress->setFixedSize(260, 23);
    deleteProgress->setTextVisible(true);
    // The bar stays hidden until StartDelete shows it, and DeleteFinished hides it again.
    deleteProgress->hide();
    horizontalLayout->addWidget(deleteProgress);
    // The stretching spacer pushes the counters added after it to the right edge.
    horizontalLayout->addItem(new QSpacerItem(418, 21, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* AllCDevices = new QLabel(Tr(QStringLiteral(LANG_KEY("Device.All CDevices:"))), centralWidget);
    AllCDevices->setObjectName(QStringLiteral("AllCDevices"));
    numAllCDevices = new QLabel(QStringLiteral("0"), centralWidget);
    numAllCDevices->setObjectName(QStringLiteral("numAllCDevices"));
    auto* OnlineCDevices = new QLabel(Tr(QStringLiteral(LANG_KEY("Device.Online CDevices:"))), centralWidget);
    OnlineCDevices->setObjectName(QStringLiteral("OnlineCDevices"));
    numOnlineCDevices = new QLabel(QStringLiteral("0"), centralWidget);
    numOnlineCDevices->setObjectName(QStringLiteral("numOnlineCDevices"));
    for (QLabel* l : {AllCDevices, numAllCDevices, OnlineCDevices, numOnlineCDevices})
        horizontalLayout->addWidget(l);
    verticalLayout_2->addWidget(centralWidget);

    tabwidget = new QWidget(this);
    tabwidget->setObjectName(QStringLiteral("tabwidget"));
    auto* gridLayout_2 = new QGridLayout(tabwidget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetDevice = new QTabWidget(tabwidget);
    widgetDevice->setObjectName(QStringLiteral("widgetDevice"));
    gridLayout_2->addWidget(widgetDevice, 0, 0);
    verticalLayout_2->addWidget(tabwidget, 1);

    tableAll = new CPortTable;
    tableAll->setObjectName(QStringLiteral("tableAll"));
    tableNuvo = new CPortTable;
    tableNuvo->setObjectName(QStringLiteral("tableNuvo"));
    tableCir = new CPortTable;
    tableCir->setObjectName(QStringLiteral("tableCir"));
    nuvoSwnd = new QStackedWidget;
    nuvoSwnd->setObjectName(QStringLiteral("nuvoSwnd"));
    auto* loginNuvola = new CLoginnuvola(nullptr, m_env.cloud);
    // The login page goes in first and gets index 0, the account's table gets index 1. ShowAccount
    // and the delete question address the pages by these numbers, and the same order holds for
    // CirSwnd.
    nuvoSwnd->addWidget(LoginPage("Page1", loginNuvola, "LoginNuvola"));
    nuvoSwnd->addWidget(AccountPage(tableNuvo, "verticalLayout_5", "labNuvoAccount"));
    CirSwnd = new QStackedWidget;
    CirSwnd->setObjectName(QStringLiteral("CirSwnd"));
    auto* loginCir = new CLoginCir(nullptr, m_env.cloud);
    CirSwnd->addWidget(LoginPage("Page1_2", loginCir, "LoginCir"));
    CirSwnd->addWidget(AccountPage(tableCir, "verticalLayout_7", "labCirAccount"));
    QWidget* allPage = SinglePage(tableAll, "verticalLayout");
    allPage->setObjectName(QStringLiteral("AllDevice"));
    QWidget* nuvoPage = SinglePage(nuvoSwnd, "verticalLayout_4");
    nuvoPage->setObjectName(QStringLiteral("tab"));
    QWidget* cirPage = SinglePage(CirSwnd, "verticalLayout_8");
    cirPage->setObjectName(QStringLiteral("tab_2"));
    widgetDevice->addTab(allPage, Tr(QStringLiteral(LANG_KEY("Device.All Device"))));
    widgetDevice->addTab(nuvoPage, Tr(QStringLiteral(LANG_KEY("Device.Nuvola"))));
    widgetDevice->addTab(cirPage, Tr(QStringLiteral(LANG_KEY("Device.Cirrus Cloud"))));
    widgetDevice->setCurrentIndex(0);

    QStringList headers;
    for (const char* key : kHeaderKeys)
        headers << Tr(QString::fromLatin1(key));
    for (CPortTable* t : {tableAll, tableNuvo, tableCir}) {
        t->setAlternatingRowColors(true);
        // tableCir has no operation column; AddRowButtons and EnsureRowButtons leave that table
        // out for the same reason.
        t->setColumnCount(t == tableCir ? 9 : 10);
        t->setHorizontalHeaderLabels(t == tableCir ? headers.mid(0, 9) : headers);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        t->verticalHeader()->hide();
        // With automatic sorting on, writing a cell of the sorted column could move its row while
        // the other cells are still being filled. Sorting is done on a click in the header
        // instead.
        t->setSortingEnabled(false);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setWordWrap(false);
        // A small state dot leaves the state column room for its text.
        t->setIconSize(QSize(10, 10));
        // Rows are found by their device's id; their items keep knowing their cells when rows
        // come, go or are sorted, so finding and changing a row stays one step at any length.
        CTablePositions::Install(t);
    }
    for (CPortTable* t : {tableNuvo, tableCir}) {
        t->horizontalHeader()->setHighlightSections(false);
        CTableFit::Install(t);
    }

    m_pHeader = new CCheckBoxHeaderView(0, Qt::Horizontal, tableAll);
    m_pHeader->setSortIndicator(0, Qt::AscendingOrder);
    m_pHeader->setSortIndicatorShown(true);
    m_pHeader->setSectionsClickable(true);
    // Column 0, with the tick and the row number, and the operation column are left out: neither
    // holds a value to sort devices by.
    m_pHeader->m_sortableColumns = {1, 2, 3, 4, 5, 6, 7, 8};
    connect(m_pHeader, &CCheckBoxHeaderView::sig_HeardCheck, this, &CDevicesWidget::slot_HeardCheck);
    // This has to be connected before the connection of the same signal to EnsureShownRowButtons
    // further down. Slots run in the order they were connected, so the rows are sorted first and
    // the ones now in view get their buttons afterwards.
    connect(m_pHeader, &QHeaderView::sectionClicked, tableAll,
            [this](int column) { tableAll->sortByColumn(column, m_pHeader->sortIndicatorOrder()); });
    tableAll->setHorizontalHeader(m_pHeader);
    tableAll->EnableRowNumbers();

    AdjustColumnWidths();

    QFile sheet(ctx->strQssFolder + QStringLiteral("/devicessheet.qss"));
    // This form of replace takes the three characters literally and not as a regular expression:
    // wherever the style sheet writes them, the resource folder is put in.
    if (!ctx->strQssFolder.isEmpty() && sheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(sheet.readAll()).replace(QStringLiteral(".*?"), ctx->strResourceFolder));

    nuvoSwnd->setCurrentIndex(0);
    CirSwnd->setCurrentIndex(0);
    // The first fill comes before cellChanged and the device signals are connected, so no slot
    // runs on half-built rows.
    updateLocalTableWidgetinfo();
    // The tabs are found through their page, so removing one does not disturb the other. removeTab
    // does not delete the page: tableCir and tableNuvo stay valid, and the loops over three tables
    // need no check for a missing tab.
    if (!(ctx->nP2p & 0x20))
        widgetDevice->removeTab(widgetDevice->indexOf(cirPage));
    if (!(ctx->nP2p & 0x10))
        widgetDevice->removeTab(widgetDevice->indexOf(nuvoPage));
    btnUpStatus->hide();

    connect(btnAutoSearch, &QPushButton::clicked, this, &CDevicesWidget::btnAutoSearch_click);
    connect(btnAdd, &QPushButton::clicked, this, &CDevicesWidget::btnAdd_click);
    connect(btnDelete, &QPushButton::clicked, this, &CDevicesWidget::btnCheckDelete_click);
    connect(btnImport, &QPushButton::clicked, this, &CDevicesWidget::btnImport_click);
    connect(btnBackup, &QPushButton::clicked, this, &CDevicesWidget::btnBackup_click);
    connect(btnUpStatus, &QPushButton::clicked, this, &CDevicesWidget::btnUpStatus_click);
    connect(m_pHeader, &CCheckBoxHeaderView::sig_HeardCheck, tableAll, &CPortTable::slot_setAllChecked);
    // A tick set by the operator arrives here. Code that writes cells blocks the table's signals,
    // or each written cell would call the slot.
    connect(tableAll, &QTableWidget::cellChanged, this, &CDevicesWidget::slot_setHeardCheck);
    connect(loginNuvola, &CLoginnuvola::sig_LoginSuccess, this, &CDevicesWidget::slot_LoginSuccess);
    connect(loginNuvola, &CLoginnuvola::sig_updataTable, this, &CDevicesWidget::updateLocalTableWidgetinfo);
    connect(loginCir, &CLoginCir::sig_LoginSuccess, this, &CDevicesWidget::slot_LoginCirSuccess);
    m_signals = m_env.Signals();
    // Rows that come into view get their buttons.
    for (CPortTable* t : {tableAll, tableNuvo})
        connect(t->verticalScrollBar(), &QScrollBar::valueChanged, this, &CDevicesWidget::EnsureShownRowButtons);
    connect(widgetDevice, &QTabWidget::currentChanged, this, &CDevicesWidget::EnsureShownRowButtons);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CDevicesWidget::EnsureShownRowButtons);
    connect(m_signals, &CDevicesSignals::sig_AddDevice, this, &CDevicesWidget::slot_AddDevice);
    connect(m_signals, &CDevicesSignals::sig_AddDevices, this, &CDevicesWidget::slot_AddDevices);
    connect(m_signals, &CDevicesSignals::sig_DelDevice, this, &CDevicesWidget::slot_DelDevice);
    connect(m_signals, &CDevicesSignals::sig_DelDevices, this, &CDevicesWidget::slot_DelDevices);
    connect(m_signals, &CDevicesSignals::sig_UpdateDevice, this, &CDevicesWidget::slot_UpdateDevice);
    connect(m_signals, &CDevicesSignals::sig_DelGroupOrg, this, &CDevicesWidget::updateLocalTableWidgetinfo);
    connect(m_signals, &CDevicesSignals::sig_LoginDevice, this, &CDevicesWidget::slot_LonginDevice);
    connect(m_signals, &CDevicesSignals::sig_LogoutDevice, this, &CDevicesWidget::slot_LongoutDevice);
    // The start and end of a login change only what the state cell says, so the ordinary row
    // update serves; it asks LoggingIn for the device again.
    connect(m_signals, &CDevicesSignals::sig_LoginUnderWay, this, &CDevicesWidget::slot_UpdateDevice);
    connect(m_signals, &CDevicesSignals::sig_EditGroupOrg, this, &CDevicesWidget::slot_EditGroupOrg);
    connect(m_signals, &CDevicesSignals::sig_DevStutasResult, this, &CDevicesWidget::slot_DevStutasResult);
}

CDevicesWidget::~CDevicesWidget() = default;

// An unknown kind gives the local table, so the result is not null once the constructor has made
// the tables.
CPortTable* CDevicesWidget::Table(int kind) const
{
    switch (kind) {
    case CDeviceRules::TABLE_NUVO: return tableNuvo;
    case CDeviceRules::TABLE_CIR: return tableCir;
    default: return tableAll;
    }
}

void CDevicesWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AdjustColumnWidths();
}

void CDevicesWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The rows in sight have their buttons before the first paint.
    EnsureShownRowButtons();
    // The first size comes before the table is shown; fit it once it is laid out.
    QTimer::singleShot(0, this, &CDevicesWidget::AdjustColumnWidths);
}

void CDevicesWidget::EnsureShownRowButtons()
{
    EnsureRowButtons(CDeviceRules::TABLE_ALL);
    EnsureRowButtons(CDeviceRules::TABLE_NUVO);
}

void CDevicesWidget::AdjustColumnWidths()
{
    // A larger page can bring further rows into view, and those need their buttons before the next
    // paint.
    EnsureShownRowButtons();
    const int width = tabwidget->width();
    for (int kind : {CDeviceRules::TABLE_ALL, CDeviceRules::TABLE_NUVO, CDeviceRules::TABLE_CIR}) {
        CPortTable* t = Table(kind);
        QList<int> widths = CDeviceRules::ColumnWidths(kind, width);
        // The shares fill the page; what they leave wider than the table's inside comes off the
        // widest column, so no scroll bar appears for a few pixels.
        // Only a shown table knows its inside; the others are laid out when shown.
        int excess = -t->maximumViewportSize().width();
        // The sum starts at minus the inner width, so what remains is the overhang: an inner width
        // of 900 and shares that add up to 912 leave 12, and a widest column of 300 becomes 288. A
        // negative result means there is room to spare, and nothing is cut. The widest column
        // keeps at least 20 pixels.
        for (int w : widths)
            excess += w;
        if (t->isVisible() && excess > 0 && !widths.isEmpty()) {
            auto widest = std::max_element(widths.begin(), widths.end());
            *widest = qMax(20, *widest - excess);
        }
        // Both lengths bound the loop, as the tables differ in their number of columns.
        for (int c = 0; c < widths.size() && c < t->columnCount(); ++c)
            t->setColumnWidth(c, widths[c]);
    }
}

// ---------------------------------------------------------------- rows

QString CDevicesWidget::ModelText(int sdkNo) const
{
    SDK_INFO sdk;
    // The store answers 0 when it knows the SDK number. For an unknown number the cell shows a
    // fixed model name and is not left empty.
    if (m_env.Store()->GetSdkInfo(sdkNo, &sdk) == 0)
        return Tr(FieldText(sdk.Info, sizeof sdk.Info));
    return Tr(QStringLiteral(LANG_KEY("Device.Kora")));
}

QString CDevicesWidget::GroupName(int orgId, bool* found) const
{
    // The flag tells a missing group from a group whose name is empty, which the returned text
    // alone could not. The pointer is written without a check, so callers must pass one.
    ORG_INFO org;
    *found = m_env.Store()->GetOrganization(orgId, &org) == 0;
    return *found ? FieldText(org.OrgName, sizeof org.OrgName) : QString();
}

void CDevicesWidget::SetState(QTableWidgetItem* item, int kind, int code, int loginHandle, bool building,
                              bool loggingIn, int device)
{
    const CDeviceRules::StateLook look = CDeviceRules::StateOf(kind, code, loginHandle, building, loggingIn);
    const QString text = Tr(look.key);
    // The cell's word of a refused login is short ("Locked"); its tool tip says it whole, with the
    // time of the program's next try, as the device's windows do.
    QString tip = text;
    // The long tip needs a device number for the time of the next try, a device that is not logged
    // in, and no login under way. SetShownLogin passes no device, so its tip repeats the cell's
    // word.
    if (device != 0 && loginHandle == 0 && !loggingIn && COnlineStateKeys::IsRefusal(code))
        tip = CDeviceWindowNote::Text(COnlineStateKeys::RefusalNote(code), CLoginTryTimes::Instance().At(device));
    // Writing the same values would still tell the view of a change. Copies of one icon share
    // their cache key, so comparing the keys shows whether the cell has this picture already
    // without looking at pixels.
    if (item->text() == text && item->toolTip() == tip && item->icon().cacheKey() == StateIcon(look.icon).cacheKey())
        return;
    item->setText(text);
    item->setToolTip(tip);
    item->setIcon(StateIcon(look.icon));
}

const QIcon& CDevicesWidget::StateIcon(int column)
{
    // Cut from the skin's picture once, not for every row shown or changed (each cut reads the
    // file's state from the disk).
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    // Both icons are cut again when the resource folder differs from the one they were cut from.
    // The returned reference points into m_stateIcons and shows the new picture after such a
    // change.
    if (folder != m_stateIconsFolder) {
        m_stateIconsFolder = folder;
        for (int c = 0; c < 2; ++c)
            m_stateIcons[c] = QIcon(
                CSkinIcons::GetSpriteColumn(folder + QStringLiteral("/Devices/OnlineState.png"), 2, c));
    }
    // Anything but 0 picks the second picture, so the index cannot leave the array.
    return m_stateIcons[column == 0 ? 0 : 1];
}

// Writes columns 1 to 8 for a new row and for a changed one alike. The number in column 0 and the
// buttons are not touched. Callers block the table's signals around it.
void CDevicesWidget::WriteRow(int kind, int row, const DEVICE_INFO& d, bool building)
{
    CPortTable* t = Table(kind);
    const QString name = FieldText(d.DevName, sizeof d.DevName);
    const QString address = FieldText(d.Adress, sizeof d.Adress);
    bool groupFound = false;
    const QString group = GroupName(d.OrgID, &groupFound);
    // An existing item is reused and not replaced. It carries data besides its text, such as the
    // device id in column 1 and the config button in column 8, and m_rowItems points to the one in
    // column 1. Column 2 needs its own item class, so it is chosen when the cell is first made.
    auto cell = [&](int column) -> QTableWidgetItem* {
        QTableWidgetItem* item = t->item(row, column);
        if (!item) {
            item = column == 2 ? new CIPTableWidgetItem(QString()) : new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            t->setItem(row, column, item);
        }
        return item;
    };
    // A device without a name is listed under its address, so the name column does not stay blank.
    SetText(cell(1), name.isEmpty() ? address : name);
    SetText(cell(2), address);
    SetText(cell(3), ModelText(d.DevFac));
    SetText(cell(4), Tr(CDeviceRules::TypeKey(d.DevType)));
    SetText(cell(5), QString::number(quint32(d.Port)));
    SetText(cell(6), MacText(d));
    SetText(cell(7), group);
    SetState(cell(8), kind, d.OnlineState, d.LoginHandle, building, m_env.LoggingIn(d.ID), d.ID);
}

void CDevicesWidget::InsertRow(int kind, int row, const DEVICE_INFO& d)
{
    CPortTable* t = Table(kind);
    {
        const QSignalBlocker quiet(t);
        t->insertRow(row);
    }
    // The order matters: EnsureRowButtons reads the device id from the item in column 1, which
    // FillRow creates.
    FillRow(kind, row, d);
    EnsureRowButtons(kind);
}

void CDevicesWidget::AppendRows(const QVector<const DEVICE_INFO*>& devices)
{
    // Growing a table row by row lays out every row widget again each time; grow it once.
    QVector<const DEVICE_INFO*> byTable[3];
    // The kind is used directly as an index, so the three TABLE_ constants have to stay within 0
    // to 2. The pointers are only borrowed; the caller keeps the records available until this
    // method returns.
    for (const DEVICE_INFO* d : devices)
        byTable[KindOf(*d)].append(d);
    for (int kind : {CDeviceRules::TABLE_ALL, CDeviceRules::TABLE_NUVO, CDeviceRules::TABLE_CIR}) {
        if (byTable[kind].isEmpty())
            continue;
        CPortTable* t = Table(kind);
        const bool sorting = t->isSortingEnabled();
        // The rows are filled by their number. If the table sorted itself in between, the next
        // number could belong to another device. The former setting comes back after the last row.
        t->setSortingEnabled(false);
        t->setUpdatesEnabled(false);
        int row = t->rowCount();
        {
            const QSignalBlocker quiet(t);
            // With 10 rows present and 3 devices to add, the table grows once to 13, and the loop
            // fills rows 10, 11 and 12.
            t->setRowCount(row + int(byTable[kind].size()));
        }
        for (const DEVICE_INFO* d : byTable[kind])
            FillRow(kind, row++, *d);
        t->setUpdatesEnabled(true);
        t->setSortingEnabled(sorting);
        EnsureRowButtons(kind);
    }
}

void CDevicesWidget::NoteOnline(long id, const DEVICE_INFO* d)
{
    // Only devices of the local table count as online, which is read from the table their item
    // sits in. The device must be in m_rowItems before the call; one without a row, in another
    // table or with a null record is taken out of the set.
    const QTableWidgetItem* item = m_rowItems.value(id, nullptr);
    if (item && item->tableWidget() == tableAll && d && CDeviceRules::CountsOnline(d->OnlineState))
        m_online.insert(id);
    else
        m_online.remove(id);
}

void CDevicesWidget::FillRow(int kind, int row, const DEVICE_INFO& d)
{
    CPortTable* t = Table(kind);
    // Without the block, each item set here would emit cellChanged, and the slot would work out
    // the header's tick anew for a row that is not finished.
    const QSignalBlocker quiet(t);
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    number->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Only the local table can be ticked, since only its header has the tick for all rows. A new
    // row starts unticked, which agrees with its id not being in m_ticked.
    if (kind == CDeviceRules::TABLE_ALL)
        number->setCheckState(Qt::Unchecked);
    t->setItem(row, 0, number);
    auto* id = new QTableWidgetItem;
    id->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    id->setData(kIdRole, qlonglong(d.ID));
    // The item has to be in the table before NoteOnline runs: until then it belongs to no table,
    // and an online device would not be counted. The map entry is needed before that call as well.
    t->setItem(row, 1, id);
    m_rowItems.insert(d.ID, id);
    NoteOnline(d.ID, &d);
    WriteRow(kind, row, d, true);
    // The item in column 7 exists only once WriteRow has made it, so the group id is attached
    // afterwards.
    t->item(row, 7)->setData(kIdRole, qlonglong(d.OrgID));
}

void CDevicesWidget::AddRowButtons(int kind, int row, const DEVICE_INFO& d)
{
    CPortTable* t = Table(kind);
    QTableWidgetItem* number = t->item(row, 0);
    QTableWidgetItem* state = t->item(row, 8);
    // A row that has its buttons is left as it is, so the method can be called for the same row
    // again. The items of columns 0 and 8 must exist because they will hold the pointers to the
    // login and config buttons.
    if (kind == CDeviceRules::TABLE_CIR || !number || !state || t->cellWidget(row, kOperationColumn))
        return;
    const QSignalBlocker quiet(t);
    auto* operation = new QWidget;
    auto* h = new QHBoxLayout(operation);
    h->setSpacing(10);
    h->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char* name, const char* tip) {
        auto* b = new QPushButton(operation);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(18, 18);
        b->setMaximumSize(18, 18);
        b->setToolTip(Tr(QString::fromLatin1(tip)));
        h->addWidget(b);
        return b;
    };
    QPushButton* modify = button("btnModify", LANG_KEY("Device.Modify"));
    QPushButton* config = nullptr;
    if (kind == CDeviceRules::TABLE_ALL) {
        config = button("btnConfig", LANG_KEY("Device.Go to device config"));
        // The button is made even for a user without the right and then hidden, so later updates
        // can enable or disable it without asking about rights.
        config->setEnabled(CDeviceRules::ConfigEnabled(d));
        if (!(CAppContext::GetInstance()->nMenuRight & 0x40))
            config->hide();
    }
    QPushButton* login = button("btnLogin", LANG_KEY("Device.Login"));
    // Pressed means logged in. A click toggles a checkable button by itself, which
    // btnLogInOrOut_click undoes.
    login->setCheckable(true);
    login->setChecked(d.LoginHandle != 0);
    login->setToolTip(
        Tr(d.LoginHandle != 0 ? QStringLiteral(LANG_KEY("Device.LogOut")) : QStringLiteral(LANG_KEY("Device.Login"))));
    QPushButton* del = button("btndelete", LANG_KEY("Device.Delete"));
    h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The id sits on the widget that holds the buttons. A clicked button reaches its row through
    // its parent and this id, and not through a row number, which a sort or a delete would make
    // wrong.
    operation->setProperty(kCellDeviceProperty, qlonglong(d.ID));
    connect(modify, &QPushButton::clicked, this, &CDevicesWidget::btnModify_click);
    if (config)
        connect(config, &QPushButton::clicked, this, &CDevicesWidget::btnConfig_click);
    connect(login, &QPushButton::clicked, this, &CDevicesWidget::btnLogInOrOut_click);
    connect(del, &QPushButton::clicked, this, &CDevicesWidget::btnDelete_click);
    // Column 0 uses kIdRole for the login button, while column 1 uses the same role for the device
    // id and column 7 for the group id. What the role means therefore depends on the column.
    number->setData(kIdRole, QVariant::fromValue<QObject*>(login));
    if (config)
        state->setData(kConfigRole, QVariant::fromValue<QObject*>(config));
    // From here on the table owns the widget and its buttons and deletes them with the row.
    t->setCellWidget(row, kOperationColumn, operation);
}

void CDevicesWidget::EnsureRowButtons(int kind)
{
    CPortTable* t = Table(kind);
    const int rows = t->rowCount();
    if (kind == CDeviceRules::TABLE_CIR || rows == 0)
        return;
    // A row's buttons are a handful of widgets each: for a long list only the rows in view get
    // theirs, as the operator scrolls (a scroll gives the rows it brings into view theirs before
    // they are painted); a short list gets all at once. A sort, which moves every row, then waits
    // only for the rows it brings into view. A long table not shown yet waits for its show,
    // which then builds only the rows in sight.
    int first = 0;
    int last = rows - 1;
    if (rows > kEagerButtonRows) {
        if (!t->isVisible() || t->viewport()->height() <= 0)
            return;
        // rowAt gives -1 where no row lies. With rows of 30 pixels and a view of 400, the lowest
        // pixel, 399, is in the 14th row shown, so the range ends there. If the rows end above the
        // bottom edge, the range runs to the last row.
        const int bottom = t->rowAt(t->viewport()->height() - 1);
        first = std::max(0, t->rowAt(0));
        last = bottom < 0 ? rows - 1 : bottom;
    }
    COrganizationData* store = m_env.Store();
    for (int row = first; row <= last; ++row) {
        // Rows that were in view before are passed over, so repeated calls while scrolling cost
        // only the look-up.
        if (t->cellWidget(row, kOperationColumn))
            continue;
        const QTableWidgetItem* id = t->item(row, 1);
        // A row whose device is no longer in the store gets no buttons now; the next call tries
        // again.
        CDeviceRef d(id ? store->GetDevice(int(id->data(kIdRole).toLongLong())) : nullptr);
        if (d)
            AddRowButtons(kind, row, *d.get());
    }
}

bool CDevicesWidget::HasGroup(int orgId) const
{
    // A device whose group is unknown to the store gets no row, so the methods that add rows ask
    // this first.
    bool found = false;
    GroupName(orgId, &found);
    return found;
}

int CDevicesWidget::FindRow(int kind, long id) const
{
    // A device has at most one row, as the map keeps one item for an id. When that row is in
    // another table, the answer is -1, the same as for no row at all.
    const QTableWidgetItem* item = m_rowItems.value(id, nullptr);
    return item && item->tableWidget() == Table(kind) ? item->row() : -1;
}

int CDevicesWidget::FindLocalRow(long id) const
{
    return FindRow(CDeviceRules::TABLE_ALL, id);
}

int CDevicesWidget::FindNuvoRow(long id) const
{
    return FindRow(CDeviceRules::TABLE_NUVO, id);
}

int CDevicesWidget::FindCirRow(long id) const
{
    return FindRow(CDeviceRules::TABLE_CIR, id);
}

int CDevicesWidget::OnlineDeviceCount() const
{
    // Only the size of the set is read, which keeps a single state change cheap however many
    // devices there are. The number is right as long as every change of a row goes through
    // NoteOnline, ForgetRow or RecountOnline.
    return int(m_online.size());
}

void CDevicesWidget::RecountOnline()
{
    // Builds the set anew from the state in the store for each local row. This corrects any
    // difference from single updates, at the price of one look-up for each row.
    m_online.clear();
    for (int row = 0; row < tableAll->rowCount(); ++row) {
        const QTableWidgetItem* item = tableAll->item(row, 1);
        if (!item)
            continue;
        const long id = long(item->data(kIdRole).toLongLong());
        CDeviceRef d(m_env.Store()->GetDevice(int(id)));
        if (d && CDeviceRules::CountsOnline(d->OnlineState))
            m_online.insert(id);
    }
}

void CDevicesWidget::ClearTables()
{
    for (CPortTable* t : {tableAll, tableNuvo, tableCir}) {
        const QSignalBlocker quiet(t);
        // Clearing deletes the items, so the map has to be emptied in the same step; an entry left
        // behind would point to a deleted item.
        t->clearContents();
        t->setRowCount(0);
    }
    m_rowItems.clear();
    m_online.clear();
    m_ticked.clear();
    // Only this label is reset here. The online label is set by UpdateCounters, which the rebuild
    // calls once the new rows are in.
    numAllCDevices->setText(QStringLiteral("0"));
}

void CDevicesWidget::UpdateCounters()
{
    RecountOnline();
    numAllCDevices->setText(QString::number(tableAll->rowCount()));
    numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
}

void CDevicesWidget::updateLocalTableWidgetinfo()
{
    // Builds all rows again from the store, for changes that can touch many rows at once, such as
    // a deleted or renamed group. The rows are new, so the operator's ticks are lost and the
    // header goes back to unticked.
    ++m_rebuilds;
    ClearTables();
    COrganizationData* store = m_env.Store();
    COrganizationData::DeviceWalk walk(store);
    // The list keeps the pointers the walk hands out. The walk lives until the end of the method
    // and so outlasts AppendRows, which reads them.
    QVector<const DEVICE_INFO*> shown;
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
        if (HasGroup(d->OrgID))
            shown.append(d);
    AppendRows(shown);
    UpdateCounters();
    ShowHeaderCheck();
}

void CDevicesWidget::slot_AddDevice(long id)
{
    {
        // The inner block gives the record back before the labels are set. The new row goes to the
        // end of its table, whatever column the rows were last sorted by.
        CDeviceRef d(m_env.Store()->GetDevice(int(id)));
        if (d && HasGroup(d->OrgID)) {
            const int kind = KindOf(*d.get());
            InsertRow(kind, Table(kind)->rowCount(), *d.get());
        }
    }
    numAllCDevices->setText(QString::number(tableAll->rowCount()));
    numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
    ShowHeaderCheck();
}

void CDevicesWidget::slot_AddDevices(const QVector<int>& ids)
{
    // A deque grows at its end without moving the elements it holds, so the references stay where
    // they are while more are added.
    std::deque<CDeviceRef> held; // the records stay handed out until their rows are written
    QVector<const DEVICE_INFO*> shown;
    COrganizationData* store = m_env.Store();
    for (int id : ids) {
        // A device that already has a row is passed over, so a rebuild that came before this
        // signal does not lead to a second row.
        if (m_rowItems.contains(id))
            continue;
        held.emplace_back(store->GetDevice(id));
        const DEVICE_INFO* d = held.back().get();
        // A device that is gone, or whose group is unknown, still takes a place in held but gets
        // no row.
        if (d && HasGroup(d->OrgID))
            shown.append(d);
    }
    AppendRows(shown);
    numAllCDevices->setText(QString::number(tableAll->rowCount()));
    numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
    ShowHeaderCheck();
}

void CDevicesWidget::slot_DelDevice(long id, long orgId)
{
    Q_UNUSED(orgId);
    // The record must still be in the store when the signal arrives, because the table is worked
    // out from it. The signal for many devices goes by the rows instead and does not need the
    // records.
    CDeviceRef d(m_env.Store()->GetDevice(int(id)));
    if (!d)
        return;
    const int kind = KindOf(*d.get());
    const int row = FindRow(kind, id);
    if (row >= 0) {
        // The row is forgotten before it is removed: removeRow deletes the item that m_rowItems
        // points to.
        ForgetRow(id);
        Table(kind)->removeRow(row);
    }
    numAllCDevices->setText(QString::number(tableAll->rowCount()));
    numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
    ShowHeaderCheck();
}

void CDevicesWidget::slot_DelDevices(const QVector<int>& ids)
{
    QVector<int> rows[3];
    for (int id : ids) {
        const QTableWidgetItem* item = m_rowItems.value(id, nullptr);
        if (!item)
            continue;
        // All row numbers are collected before the first row goes, as each removal would shift the
        // ones below it. An id that occurs twice finds no item the second time, since ForgetRow
        // has taken it out, so no row is counted double.
        rows[KindOfTable(item->tableWidget())].append(item->row());
        ForgetRow(id);
    }
    for (int kind : {CDeviceRules::TABLE_ALL, CDeviceRules::TABLE_NUVO, CDeviceRules::TABLE_CIR}) {
        QVector<int>& gone = rows[kind];
        if (gone.isEmpty())
            continue;
        // Bottom up, a run of neighbouring rows at a time; the rows below learn their new cells
        // once, at the end.
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        CPortTable* t = Table(kind);
        const CTablePositions::Batch once(t);
        const QSignalBlocker quiet(t);
        for (int i = 0; i < gone.size();) {
            // With 9, 8, 7 and 3 in the list, j stops at 3, so three rows are removed starting at
            // row 7. The next round removes one row at 3. Rows 7 and above do not matter to it,
            // since only rows below a removed one move up.
            int j = i + 1;
            while (j < gone.size() && gone[j] == gone[j - 1] - 1)
                ++j;
            t->model()->removeRows(gone[j - 1], j - i);
            i = j;
        }
    }
    numAllCDevices->setText(QString::number(tableAll->rowCount()));
    numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
    ShowHeaderCheck();
    // Rows that moved up into view may not have had buttons yet.
    EnsureShownRowButtons();
}

void CDevicesWidget::ForgetRow(long id)
{
    // The three collections are cleared of a device together. An id left in m_online or m_ticked
    // would keep counting for the online label or the header's tick without a row.
    m_rowItems.remove(id);
    m_online.remove(id);
    m_ticked.remove(id);
}

int CDevicesWidget::KindOf(const DEVICE_INFO& d) const
{
    // This is the table a device belongs in according to its record. KindOfTable, in contrast,
    // says which table a row is in now, so the update slot uses that one.
    return CDeviceRules::TableOf(d.bIp, m_env.Store()->IsCloudGroup(d.OrgID));
}

int CDevicesWidget::KindOfTable(const QTableWidget* t) const
{
    return t == tableNuvo ? CDeviceRules::TABLE_NUVO
        : t == tableCir   ? CDeviceRules::TABLE_CIR
                          : CDeviceRules::TABLE_ALL;
}

void CDevicesWidget::slot_UpdateDevice(long id)
{
    CDeviceRef d(m_env.Store()->GetDevice(int(id)));
    QTableWidgetItem* idItem = m_rowItems.value(id, nullptr);
    if (!d || !idItem) {
        // Not one of the rows: the counter is read again in full, in case the store moved on.
        RecountOnline();
        numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
        return;
    }
    // The cast holds because the items in m_rowItems are placed only in the page's own tables. The
    // row is rewritten in the table it is in, even if the record has meanwhile come to belong in
    // another.
    auto* t = static_cast<CPortTable*>(idItem->tableWidget());
    const int kind = KindOfTable(t);
    const int row = idItem->row();
    {
        const QSignalBlocker quiet(t);
        WriteRow(kind, row, *d.get(), false);
        // A row that has not been in view has no button yet; the stored value is then empty, the
        // cast gives null and the step is skipped. When the button is made later, it takes its
        // state from the record.
        if (auto* config = qobject_cast<QPushButton*>(t->item(row, 8)->data(kConfigRole).value<QObject*>()))
            config->setEnabled(CDeviceRules::ConfigEnabled(*d.get()));
        // Sets the button by code, which emits no clicked signal, so no login or logout starts
        // from here.
        if (auto* login = qobject_cast<QPushButton*>(t->item(row, 0)->data(kIdRole).value<QObject*>())) {
            login->setChecked(d->LoginHandle != 0);
            login->setToolTip(Tr(d->LoginHandle != 0 ? QStringLiteral(LANG_KEY("Device.LogOut"))
                                                     : QStringLiteral(LANG_KEY("Device.Login"))));
        }
    }
    // The set follows the record just shown, so the label is right without counting all rows.
    NoteOnline(id, d.get());
    numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
}

void CDevicesWidget::SetShownLogin(int kind, int row, bool in)
{
    CPortTable* t = Table(kind);
    const QSignalBlocker quiet(t);
    const QTableWidgetItem* idItem = t->item(row, 1);
    // A row without an id item gives 0, which stands for no device here and in RowDeviceId.
    const long id = idItem ? long(idItem->data(kIdRole).toLongLong()) : 0;
    if (QTableWidgetItem* state = t->item(row, 8)) {
        // The button follows the reported login and not ConfigEnabled, which would judge the
        // stored record.
        if (auto* config = qobject_cast<QPushButton*>(state->data(kConfigRole).value<QObject*>()))
            config->setEnabled(in);
        // Shown as reported, whatever the stored state code says (a login under way said as such).
        SetState(state, CDeviceRules::TABLE_ALL, in ? ONLINE_STATE_ONLINE : ONLINE_STATE_OFFLINE, 0, false,
                 !in && m_env.LoggingIn(id));
    }
    if (QTableWidgetItem* number = t->item(row, 0)) {
        if (auto* login = qobject_cast<QPushButton*>(number->data(kIdRole).value<QObject*>())) {
            login->setChecked(in);
            login->setToolTip(
                Tr(in ? QStringLiteral(LANG_KEY("Device.LogOut")) : QStringLiteral(LANG_KEY("Device.Login"))));
        }
    }
    if (kind == CDeviceRules::TABLE_ALL) {
        CDeviceRef d(m_env.Store()->GetDevice(int(id)));
        // Unlike the cell, the counter goes by the state code in the store. In a cloud table
        // nothing is counted, so the step is left out there.
        NoteOnline(id, d.get());
        numOnlineCDevices->setText(QString::number(OnlineDeviceCount()));
    }
}

void CDevicesWidget::slot_LonginDevice(long id)
{
    for (int kind : {CDeviceRules::TABLE_ALL, CDeviceRules::TABLE_NUVO, CDeviceRules::TABLE_CIR}) {
        const int row = FindRow(kind, id);
        if (row < 0)
            continue;
        // The device has just said its MAC.
        CDeviceRef dev(m_env.Store()->GetDevice(int(id)));
        // The MAC is written before the row is shown as logged in, and only into a cell that
        // exists.
        if (dev && Table(kind)->item(row, 6))
            SetText(Table(kind)->item(row, 6), MacText(*dev.get()));
        // The device has one row at most, so the search ends with the first table that has it.
        return SetShownLogin(kind, row, true);
    }
}

QString CDevicesWidget::MacText(const DEVICE_INFO& d) const
{
    // A device added by its serial keeps that; others show the MAC they reported at login.
    const QString own = FieldText(d.MAC, sizeof d.MAC);
    return own.isEmpty() ? m_env.Store()->ReportedMac(d.ID) : own;
}

void CDevicesWidget::slot_LongoutDevice(long id, long orgId)
{
    Q_UNUSED(orgId);
    for (int kind : {CDeviceRules::TABLE_ALL, CDeviceRules::TABLE_NUVO, CDeviceRules::TABLE_CIR}) {
        const int row = FindRow(kind, id);
        // For a device without a row, such as one whose group is unknown, no table matches and
        // nothing happens.
        if (row >= 0)
            return SetShownLogin(kind, row, false);
    }
}

void CDevicesWidget::DeleteRow(int row)
{
    const QTableWidgetItem* item = tableAll->item(row, 1);
    if (!item)
        return;
    const int id = int(item->data(kIdRole).toLongLong());
    CDeviceRef d(m_env.Store()->GetDevice(id));
    if (!d)
        return;
    // The main window writes the record with the change.
    m_env.DeleteDevice(*d.get());
}

// ---------------------------------------------------------------- check-all header

void CDevicesWidget::slot_HeardCheck(bool checked)
{
    // With the signals on, each changed tick would run slot_setHeardCheck, which sets the header
    // again: on the way to all ticked it would pass through partly ticked, once for every row. The
    // set is therefore filled here by hand.
    const QSignalBlocker quiet(tableAll);
    m_ticked.clear();
    for (int row = 0; row < tableAll->rowCount(); ++row) {
        if (QTableWidgetItem* item = tableAll->item(row, 0))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        // Only ids of ticked rows go in. Unticking needs no removal, because the set was emptied
        // before the loop.
        if (const QTableWidgetItem* id = tableAll->item(row, 1); id && checked)
            m_ticked.insert(long(id->data(kIdRole).toLongLong()));
    }
    tableAll->viewport()->update();
}

void CDevicesWidget::slot_setHeardCheck(int row, int column)
{
    // Only column 0 carries the tick. A changed text in another column must not start a new look
    // at it.
    if (column != 0)
        return;
    const QTableWidgetItem* check = tableAll->item(row, 0);
    const QTableWidgetItem* id = tableAll->item(row, 1);
    if (check && id) {
        // Adding an id that is there or removing one that is not changes nothing, so a report
        // without a real change of the tick does no harm.
        if (check->checkState() == Qt::Checked)
            m_ticked.insert(long(id->data(kIdRole).toLongLong()));
        else
            m_ticked.remove(long(id->data(kIdRole).toLongLong()));
    }
    ShowHeaderCheck();
}

void CDevicesWidget::ShowHeaderCheck()
{
    const int ticked = int(m_ticked.size());
    const int rows = tableAll->rowCount();
    // Zero is tested first, so an empty table shows unticked although 0 ticked is also not less
    // than 0 rows. With 10 rows, 3 ticked give the partly ticked look and 10 the full one.
    m_pHeader->SetCheckState(ticked == 0          ? CCheckBoxHeaderView::Unchecked
                                 : ticked >= rows ? CCheckBoxHeaderView::Checked
                                                  : CCheckBoxHeaderView::PartlyChecked);
}

// ---------------------------------------------------------------- commands

bool CDevicesWidget::RowOfButton(QObject* button, CPortTable** table, int* row) const
{
    // Goes from the button to its cell widget, from there to the device id and through the map to
    // the row. The two outputs are written only when the result is true, so callers must test it
    // before using them.
    auto* w = qobject_cast<QWidget*>(button);
    QWidget* cell = w ? w->parentWidget() : nullptr;
    if (!cell)
        return false;
    // The cell names its device; the device's row is found by key, not by walking the table.
    const QTableWidgetItem* item = m_rowItems.value(long(cell->property(kCellDeviceProperty).toLongLong()), nullptr);
    auto* t = item ? static_cast<CPortTable*>(item->tableWidget()) : nullptr;
    if (t != tableAll && t != tableNuvo)
        return false;
    const int r = item->row();
    // The row's present widget has to be the very one that holds the button. This rules out a
    // click from a widget that has been replaced in the meantime.
    if (t->cellWidget(r, kOperationColumn) != cell)
        return false;
    // A click on a button does not select the row by itself; this shows the operator which device
    // the command is for.
    t->selectRow(r);
    *table = t;
    *row = r;
    return true;
}

long CDevicesWidget::RowDeviceId(CPortTable* table, int row) const
{
    const QTableWidgetItem* item = table->item(row, 1);
    // Answers 0 for a row without an id item; callers then find no device and stop.
    return item ? long(item->data(kIdRole).toLongLong()) : 0;
}

void CDevicesWidget::btnAutoSearch_click()
{
    // Closing the dialog destroys it, so only live dialogs hear the main window's replies.
    auto* dialog = new CDeviceSearchDialog(this, m_env, this);
    dialog->resize(717, 455);
    dialog->setWindowModality(Qt::ApplicationModal);
    // show() returns at once, so this method ends while the dialog is open. Application modality
    // keeps the operator from the page in the meantime.
    dialog->show();
    dialog->StartFirstSearch();
}

void CDevicesWidget::btnImport_click()
{
    CDeviceImport dialog(nullptr);
    dialog.resize(419, 238);
    CDeviceListCodec::Decoded file;
    // A missing or wrong passphrase asks again in the same dialog, the file still chosen.
    constexpr int kMaxTries = 100;
    for (int tries = 0;; ++tries) {
        // Leaving the dialog without accepting ends the import. The limit of 100 rounds makes sure
        // the loop ends even when an environment answers every run with accepted.
        if (tries == kMaxTries || m_env.Run(&dialog) != QDialog::Accepted)
            return;
        // The second tab imports from a cloud account. That work is done in the logic layer: the
        // request is posted, and no file is read on this path.
        if (dialog.CurrentTab() == 1) {
            InnerMsgCodec::CloudRequest request;
            request.code = InnerMsgCode::kKoraImport;
            request.first = dialog.UserName().toUtf8();
            request.second = dialog.Password().toUtf8();
            Inner_Msg_t m = InnerMsgCodec::Encode(request);
            m_env.Post(m);
            return;
        }
        file = CDeviceListCodec::Read(dialog.Path(), dialog.Passphrase());
        if (file.ok)
            break;
        m_env.Tell(CDeviceListCodec::Describe(file));
        // Only a passphrase can be put right by asking again. With a file that cannot be used for
        // another reason, the import ends after the message.
        if (!file.askPassphrase)
            return;
        dialog.linePassphrase->clear();
        dialog.linePassphrase->setFocus();
    }
    // Every entry is checked against the store before anything is added, so the question names
    // each refusal and the import itself cannot stop half way.
    QVector<DEVICE_INFO> devices;
    QVector<QString> refusals;
    for (const CDeviceListCodec::Entry& e : file.entries) {
        devices.append(e.device);
        refusals.append(e.refusal);
    }
    // The answer for each device is 1 when it can be added, 0 when it is in the list already, and
    // another value when its group is missing.
    const QVector<int> checked = m_env.Store()->CheckNewDevices(devices);
    for (int i = 0; i < devices.size(); ++i) {
        // A refusal found while reading the file comes first and is kept. Should the answer be
        // shorter than the list, the missing entries count as 1, so checked[i] below is read only
        // where it exists.
        if (!refusals[i].isEmpty() || checked.value(i, 1) == 1)
            continue;
        refusals[i] = checked[i] == 0 ? QStringLiteral(LANG_KEY("Device.The device is already in the list."))
                                      : QStringLiteral(LANG_KEY("Device.The device group does not exist."));
    }
    QVector<DEVICE_INFO> wanted;
    QStringList lines;
    constexpr int kShownRefusals = 8;
    int shown = 0;
    for (int i = 0; i < devices.size(); ++i) {
        if (refusals[i].isEmpty()) {
            wanted.append(devices[i]);
            continue;
        }
        // Every refusal is counted, but only the first eight are written out. With 11 refusals the
        // question shows eight lines and then names 3 more.
        if (shown++ < kShownRefusals)
            lines << QStringLiteral("%1: %2").arg(CDeviceListCodec::EntryLabel(file.entries[i]), Tr(refusals[i]));
    }
    if (shown > kShownRefusals)
        lines << Tr(QStringLiteral(LANG_KEY("Device.... and %1 more."))).arg(shown - kShownRefusals);
    // The file's devices log in as soon as they are added: say what is about to happen first.
    lines.prepend(Tr(QStringLiteral(LANG_KEY("Device.Devices in the file: %1, to add: %2, refused: %3.")))
                      .arg(devices.size())
                      .arg(wanted.size())
                      .arg(devices.size() - wanted.size()));
    // With nothing left to add there is nothing to ask. The failure goes in front of the numbers,
    // so that the message opens with it and the reasons follow.
    if (wanted.isEmpty()) {
        if (devices.isEmpty())
            lines << Tr(QStringLiteral(LANG_KEY("Device.The file holds no device.")));
        lines.prepend(Tr(QStringLiteral(LANG_KEY("Device.Failed to import device config filr!"))));
        m_env.Tell(lines.join(QLatin1Char('\n')));
        return;
    }
    lines << Tr(QStringLiteral(LANG_KEY("Device.Add these devices and log in to them?")));
    if (!m_env.Ask(lines.join(QLatin1Char('\n'))))
        return;

    // One change: stored and written once, or not at all.
    QProgressDialog progress(Tr(QStringLiteral(LANG_KEY("Device.Adding the devices of the file..."))), QString(), 0,
                             int(wanted.size()), this);
    progress.setObjectName(QStringLiteral("importProgress"));
    progress.setWindowModality(Qt::ApplicationModal);
    // The dialog appears only if the adding is going to take longer than half a second, so a short
    // list does not make it flash up.
    progress.setMinimumDuration(500);
    // The list is added whole or not at all, so there is no point at which a cancel could stop it.
    progress.setCancelButton(nullptr);
    QStringList records;
    // Runs over wanted in order, because records[i] has to describe wanted[i]. An empty key stands
    // for a cloud device, whose record names its cloud ID.
    for (const DEVICE_INFO& d : wanted) {
        const QString key = CDeviceRules::AddLogKey(d.bIp);
        records << Tr(key.isEmpty() ? QStringLiteral(LANG_KEY("Device.Add device,CloudID:")) : key)
                + QString::fromUtf8(d.Adress);
    }
    QVector<int> results;
    // On a modal progress dialog setValue also handles waiting events. Signals and timers can
    // therefore run in the middle of the adding, before this call returns.
    const int stored = m_env.AddDevices(
        wanted, &results, [&progress](int done, int) { progress.setValue(done); }, records);
    progress.reset();
    if (stored != 0) {
        m_env.Tell(Tr(QStringLiteral(LANG_KEY("Device.Failed to import device config filr!"))) + QLatin1Char('\n')
                   + Tr(QStringLiteral(LANG_KEY("Device.The device list could not be saved; nothing was added."))));
        return;
    }
    // Only results above 0 are ids of added devices. When none is, the import is reported as
    // failed although the call itself returned 0.
    const int added = int(std::count_if(results.begin(), results.end(), [](int id) { return id > 0; }));
    if (added == 0) {
        m_env.Tell(QStringLiteral(LANG_KEY("Device.Failed to import device config filr!")));
        return;
    }
    // Builds the tables from the store, so they are right whether or not rows came in through the
    // signals during the adding.
    updateLocalTableWidgetinfo();
    m_env.Tell(QStringLiteral(LANG_KEY("Device.Successfully to import device config filr!")),
               CInformation::KindSuccess);
}

void CDevicesWidget::btnBackup_click()
{
    CDeviceExport dialog(nullptr);
    dialog.resize(419, 238);
    if (m_env.Run(&dialog) != QDialog::Accepted)
        return;
    // The records are copied inside the inner block. The walk is over before the question about an
    // existing file can appear, so the store is not held while the operator thinks.
    QVector<DEVICE_INFO> devices;
    {
        COrganizationData::DeviceWalk walk(m_env.Store());
        for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next())
            devices.append(*d);
    }
    // Import's chooser lists XML files only, so the list is written under a name that ends in
    // ".xml"; the chooser asked about the name as typed, so a file of the longer name is asked about.
    const QString path = CDeviceListCodec::ListFileName(dialog.Path());
    if (path != dialog.Path() && QFileInfo::exists(path)
        && !m_env.Ask(Tr(QStringLiteral(LANG_KEY("Device.Replace the existing file?"))) + QLatin1Char('\n') + path))
        return;
    QString error;
    // The list is encoded and written only after all questions are answered, so backing out leaves
    // an existing file as it was.
    if (CDeviceListCodec::Write(path, CDeviceListCodec::Encode(devices, dialog.Passphrase()), &error))
        m_env.Tell(QStringLiteral(LANG_KEY("Device.Successfully exported device config filr!")),
                   CInformation::KindSuccess);
    else
        m_env.Tell(Tr(QStringLiteral(LANG_KEY("Device.The device list could not be written:"))) + QLatin1Char(' ')
                   + error);
}

void CDevicesWidget::btnAdd_click()
{
    CDeviceAddDialog dialog(nullptr, m_env);
    // A null record opens the dialog for a new device. It comes before the size is asked for,
    // since the opening size depends on the rows shown. The new row arrives through the add signal
    // and not from here.
    dialog.SetDeviceInfo(0, nullptr);
    dialog.resize(dialog.OpeningSize());
    m_env.Run(&dialog);
}

void CDevicesWidget::btnCheckDelete_click()
{
    // One delete run at a time: the pointer is set from StartDelete until DeleteFinished.
    if (m_deleteRun)
        return;
    // Bottom up: each row then goes without moving the rows still to go.
    QVector<int> ids;
    for (int row = tableAll->rowCount() - 1; row >= 0; --row) {
        // The ticks are read from the rows and not from m_ticked, because a set has no order and
        // the rows have to go from the bottom up.
        const QTableWidgetItem* check = tableAll->item(row, 0);
        const QTableWidgetItem* id = tableAll->item(row, 1);
        if (id && check && check->checkState() == Qt::Checked)
            ids.append(int(id->data(kIdRole).toLongLong()));
    }
    if (ids.isEmpty()) {
        m_env.Tell(QStringLiteral(LANG_KEY("Device.Please tick at least one device!")));
        return;
    }
    const QString question = ids.size() == 1 ? Tr(QStringLiteral(LANG_KEY("Device.Are you sure to delete the device?")))
                                             : Tr(QStringLiteral(LANG_KEY("Device.Delete the %1 selected devices?")))
                                                   .arg(CInitLanguage::GetInstance()->GetLocale().toString(ids.size()));
    // The last but one argument makes the question appear even when nothing runs on the devices,
    // since a delete needs a confirmation in any case.
    if (!m_env.AskEndingWork(ids, question, true))
        return;
    StartDelete(ids);
}

void CDevicesWidget::StartDelete(const QVector<int>& ids)
{
    m_deleteRun = new CDeviceDeleteRun(m_env, ids, this);
    // Both connections are made before Start(), so nothing the run reports during that call is
    // missed.
    connect(m_deleteRun, &CDeviceDeleteRun::sig_Progress, this, &CDevicesWidget::ShowDeleteProgress);
    connect(m_deleteRun, &CDeviceDeleteRun::sig_Finished, this, &CDevicesWidget::DeleteFinished);
    btnDelete->setEnabled(false);
    // The bar gets its range and text before it is shown, or it would first appear with those of
    // the run before.
    ShowDeleteProgress(0, int(ids.size()));
    deleteProgress->show();
    m_deleteRun->Start();
}

void CDevicesWidget::ShowDeleteProgress(int done, int total)
{
    const QLocale numbers = CInitLanguage::GetInstance()->GetLocale();
    // A range from 0 to 0 would turn the bar into a moving busy sign, so the maximum is at least
    // 1.
    deleteProgress->setRange(0, std::max(1, total));
    deleteProgress->setValue(done);
    // The numbers as the question wrote them (the bar's own would drop the thousands separator).
    deleteProgress->setFormat(Tr(QStringLiteral(LANG_KEY("Device.Deleting devices: %1 of %2")))
                                  .arg(numbers.toString(done), numbers.toString(total)));
}

void CDevicesWidget::DeleteFinished(int result)
{
    // A write of data.xml that failed is told by the main window, as for every other delete.
    Q_UNUSED(result);
    // The slot is called by a signal of this very object, which must outlive the emission;
    // deleteLater waits for the event loop. Setting the pointer to null lets the next delete start
    // at once.
    m_deleteRun->deleteLater();
    m_deleteRun = nullptr;
    deleteProgress->hide();
    btnDelete->setEnabled(true);
}

void CDevicesWidget::btnModify_click()
{
    CPortTable* table = nullptr;
    int row = -1;
    // The row comes from the button that sent the signal. When the method is called in another
    // way, sender() is null and nothing happens.
    if (!RowOfButton(sender(), &table, &row))
        return;
    // The reference keeps the record handed out while the dialog runs. A saved change reaches the
    // row through the update signal.
    CDeviceRef d(m_env.Store()->GetDevice(int(RowDeviceId(table, row))));
    if (!d)
        return;
    CDeviceAddDialog dialog(nullptr, m_env);
    // Sized once the device's rows are known (a cloud device has no port row).
    dialog.SetDeviceInfo(0, d.get());
    dialog.resize(dialog.OpeningSize());
    m_env.Run(&dialog);
}

void CDevicesWidget::btnConfig_click()
{
    CPortTable* table = nullptr;
    int row = -1;
    if (!RowOfButton(sender(), &table, &row))
        return;
    // The button hides without the right, but the command checks it too.
    if (!m_env.HasMenuRight(TAB_DEVICE_CFG))
        return;
    CDeviceRef d(m_env.Store()->GetDevice(int(RowDeviceId(table, row))));
    if (!d)
        return;
    // SDK 12 devices answer their configuration request into the caller's buffer, which this
    // page does not have; their configuration is not opened from here.
    if (d->DevFac == 12)
        return;
    // The call opens the page before it returns, and the cursor shows the wait. It is set back
    // whether or not the page could be opened.
    setCursor(Qt::WaitCursor);
    m_env.ShowRemoteConfigure(d->ID);
    setCursor(Qt::ArrowCursor);
}

void CDevicesWidget::btnLogInOrOut_click()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    CPortTable* table = nullptr;
    int row = -1;
    if (!button || !RowOfButton(button, &table, &row))
        return;
    // The click toggled the button; it shows the state the main window reports.
    button->setChecked(!button->isChecked());
    const long id = RowDeviceId(table, row);
    if (id == 0)
        return;
    // After being set back, the button shows the state before the click. Example: a logged-in
    // device has a pressed button; the click releases it, the line above presses it again, and
    // pressed here leads to the logout. The new look comes with the login or logout signal.
    if (!button->isChecked()) {
        m_env.Login(id);
        return;
    }
    // The logout ends what runs on the device: the operator is asked first when anything does.
    if (!m_env.AskEndingWork(
            {int(id)}, Tr(QStringLiteral(LANG_KEY("LiveView.Log out %1?"))).arg(m_env.Store()->GetDeviceTitle(int(id))),
            false, true))
        return;
    // Reached only after the question was answered with OK or nothing was running, as the question
    // is left out for an idle device.
    m_env.Logout(id);
}

void CDevicesWidget::btnDelete_click()
{
    CPortTable* table = nullptr;
    int row = -1;
    if (!RowOfButton(sender(), &table, &row))
        return;
    const int device = int(RowDeviceId(table, row));
    // A cloud row's delete is the cloud's own: the device leaves the account itself.
    QString question = Tr(QStringLiteral(LANG_KEY("Device.Are you sure to delete the device?")));
    if (table == tableNuvo) {
        // The account name is read from the login panel on page 0, which is kept after the login.
        // Without the panel the question names an empty account.
        const auto* panel = nuvoSwnd->widget(0)->findChild<CCloudLoginPanel*>();
        const QString account = panel ? panel->lineUserName->text().trimmed() : QString();
        question = Tr(QStringLiteral(LANG_KEY("Device.Delete %1 from the Nuvola account %2? It leaves the account "
                                              "for every client signed in to it.")))
                       .arg(m_env.Store()->GetDeviceTitle(device), account);
    }
    if (!m_env.AskEndingWork({device}, question, true))
        return;
    // A local row goes through the main window's delete. For a cloud row only a request is sent,
    // and the row stays until the change comes back.
    if (table == tableAll) {
        DeleteRow(row);
        return;
    }
    CDeviceRef d(m_env.Store()->GetDevice(int(RowDeviceId(table, row))));
    if (!d)
        return;
    InnerMsgCodec::CloudRequest request;
    request.code = InnerMsgCode::kCloudDeleteDevice;
    // The bytes are copied out of the record up to the end of the text, at most the size of the
    // field, so the request does not depend on the record afterwards.
    request.first = QByteArray(d->Adress, int(strnlen(d->Adress, sizeof d->Adress)));
    Inner_Msg_t msg = InnerMsgCodec::Encode(request);
    m_env.Post(msg);
}

void CDevicesWidget::ShowAccount(QStackedWidget* area, const char* labelName)
{
    // Relies on the order of the pages: the panel is on page 0, the label on page 1. If either is
    // not found, the label keeps its text but the account's table is shown all the same.
    auto* panel = area->widget(0)->findChild<CCloudLoginPanel*>();
    auto* label = area->widget(1)->findChild<QLabel*>(QLatin1String(labelName));
    if (panel && label)
        label->setText(
            Tr(QStringLiteral(LANG_KEY("Device.Signed in as %1"))).arg(panel->lineUserName->text().trimmed()));
    area->setCurrentIndex(1);
}

void CDevicesWidget::slot_LoginSuccess()
{
    ShowAccount(nuvoSwnd, "labNuvoAccount");
    // The flag is set before the rebuild and holds for the whole process; the add dialog reads it
    // when it is opened.
    CDevicesEnv::SetNuvoLoggedIn();
    updateLocalTableWidgetinfo();
}

void CDevicesWidget::slot_LoginCirSuccess()
{
    ShowAccount(CirSwnd, "labCirAccount");
    // The account's devices may have entered the store without single add signals, so the tables
    // are read anew.
    updateLocalTableWidgetinfo();
}

void CDevicesWidget::slot_EditGroupOrg(long orgId)
{
    Q_UNUSED(orgId);
    // The group's name stands in column 7 of each of its devices, in any of the three tables.
    // Building everything again saves searching for those rows.
    updateLocalTableWidgetinfo();
}

void CDevicesWidget::btnUpStatus_click()
{
    InnerMsgCodec::CloudRequest request;
    request.code = InnerMsgCode::kCloudDeviceState;
    Inner_Msg_t msg = InnerMsgCodec::Encode(request);
    m_env.Post(msg);
    // Disabled until an answer comes, so a second request is not sent while the first is open.
    btnUpStatus->setEnabled(false);
}

void CDevicesWidget::slot_DevStutasResult(int value)
{
    // The value 0 keeps the button disabled; any other value allows the next request.
    btnUpStatus->setEnabled(value != 0);
}
