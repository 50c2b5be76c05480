/*
 * Edits the preset cruises of one live page: each cruise has its own table of preset and stay
 * rows, and a combo box picks which table shows. SetChannel asks for the presets and cruises that
 * the store does not hold yet. When the read succeeds, OnPtzReply checks that it still concerns
 * the page's active window, and ReloadTours fills the tables from the store. The operator's edits
 * stay in the table cells until OK, which turns the rows of the selected cruise into messages and
 * posts them. The combo box, the stacked pages and the table list share one zero-based order,
 * while cruise numbers in requests start at 1.
 */
#include "pages/ptz/toollistdialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "core/playwndinfo.h"
#include "data/organizationdata.h"
#include "pages/ptz/cruisestaydelegate.h"
#include "pages/ptz/ptzicons.h"
#include "widgets/comboboxdelegate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// A transparent pixmap one pixel wide and 24 high. Together with the combo box's 1 by 24 icon
// size, it gives the entries height without showing a picture.
QIcon RowIcon()
{
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

constexpr int kPointRole = Qt::UserRole; // the stored point number of a row loaded from the store
} // namespace

// The page is clamped because it later indexes the context's per-page arrays: -1 becomes 0, and
// anything too large becomes the last live screen.
CToollistdialog::CToollistdialog(int page, QWidget* parent, CPtzEnv env)
    : CTitleDialog(parent, true), m_nPage(qBound(0, page, CAppContext::kLiveScreens - 1)), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CToollistdialog"));
    SetTitle(Tr(LANG_KEY("LiveView.Tour List")));
    QWidget* form = AddContentForm(QStringLiteral("CToollistdialogForm"), QSize(458, 383),
                                   QStringLiteral("verticalLayout"));
    auto* column = new QVBoxLayout(form);
    auto* top = new QHBoxLayout;
    labTourID = new QLabel(Tr(LANG_KEY("LiveView.Tour ID")), form);
    labTourID->setObjectName(QStringLiteral("labTourID"));
    comTourID = new QComboBox(form);
    comTourID->setObjectName(QStringLiteral("comTourID"));
    comTourID->setIconSize(QSize(1, 24));
    const QIcon icon = RowIcon();
    for (int i = 1; i <= CPtzRules::kCruises; ++i)
        comTourID->addItem(icon, QString::number(i));
    labTourname = new QLabel(Tr(LANG_KEY("LiveView.Tour Name")), form);
    labTourname->setObjectName(QStringLiteral("labTourname"));
    lineTourline = new QLineEdit(form);
    lineTourline->setObjectName(QStringLiteral("lineTourline"));
    lineTourline->setMinimumWidth(100);
    top->addWidget(labTourID);
    top->addWidget(comTourID);
    top->addSpacing(12);
    top->addWidget(labTourname);
    top->addWidget(lineTourline, 1);
    column->addLayout(top);

    stackedWidget = new QStackedWidget(form);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    const QStringList headers = {Tr(LANG_KEY("LiveView.Preset point")), Tr(LANG_KEY("LiveView.Time(second)")),
                                 Tr(LANG_KEY("LiveView.Operation"))};
    // Pages and tables are added in cruise order, so cruise 3 is combo index 2, stack page 2 and
    // m_tables entry 2. Changing the order in one place would make the dialog show one cruise and
    // save another.
    for (int i = 1; i <= CPtzRules::kCruises; ++i) {
        auto* pageWidget = new QWidget(stackedWidget);
        pageWidget->setObjectName(QStringLiteral("page_%1").arg(i));
        auto* l = new QVBoxLayout(pageWidget);
        l->setContentsMargins(0, 0, 0, 0);
        auto* table = new QTableWidget(0, 3, pageWidget);
        table->setObjectName(QStringLiteral("tableTour_%1").arg(i));
        table->setHorizontalHeaderLabels(headers);
        // Three columns of 142 take 426 of the 458 pixels of width asked for the form.
        for (int c = 0; c < 3; ++c)
            table->setColumnWidth(c, 142);
        table->verticalHeader()->hide();
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // A view does not take ownership of its delegates, so the table is made their parent and
        // deletes them with itself.
        table->setItemDelegateForColumn(0, new ComboboxDelegate(table));
        table->setItemDelegateForColumn(1, new CCruiseStayDelegate(table));
        l->addWidget(table);
        stackedWidget->addWidget(pageWidget);
        m_tables.append(table);
        // Each table starts with one default row, because the add and delete buttons live inside
        // the rows and an empty table would offer no way to add a point.
        AppendRow(table, CPtzRules::kDefaultPreset, CPtzRules::kDefaultStay, 0);
    }
    column->addWidget(stackedWidget, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnOk = new QPushButton(Tr(LANG_KEY("LiveView.Ok")), form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(Tr(LANG_KEY("LiveView.Cancel")), form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    column->addLayout(bottom);

    // Connected only after the combo box is filled: the first addItem moves its index from -1 to
    // 0, which would otherwise run the slot during construction.
    connect(comTourID, qOverload<int>(&QComboBox::currentIndexChanged), this, &CToollistdialog::comTourIDChanged);
    connect(btnCancel, &QPushButton::clicked, this, &CToollistdialog::btnCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CToollistdialog::btnOk_click);
}

// Takes a cruise number counted from 1. Number 3 gives entry 2, while 1 and everything out of
// range give the first table, so callers can use the result without a null check once the
// constructor has filled the list.
QTableWidget* CToollistdialog::TourTable(int track) const
{
    if (track < 2 || track > CPtzRules::kCruises)
        return m_tables.value(0);
    return m_tables.value(track - 1);
}

// Gives 0 when the combo box has no selection, which TourTable maps to the first table.
int CToollistdialog::CurrentTour() const
{
    return comTourID->currentIndex() + 1;
}

// Both buttons are direct children of the returned cell. btnDelete_click relies on this, finding
// the row by comparing the button's parent with the cell widgets; a stored row number would go
// stale once an earlier row is removed.
QWidget* CToollistdialog::RowButtons(QTableWidget* table)
{
    auto* cell = new QWidget(table);
    auto* l = new QHBoxLayout(cell);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    const QColor color = CPtzIcons::SkinColor();
    auto* add = new QPushButton(cell);
    add->setObjectName(QStringLiteral("btnAdd"));
    add->setFixedSize(25, 25);
    add->setStyleSheet(QStringLiteral("padding:0px;"));
    add->setIcon(CPtzIcons::Make(CPtzIcons::Add, color));
    add->setToolTip(Tr(LANG_KEY("LiveView.Add")));
    auto* del = new QPushButton(cell);
    del->setObjectName(QStringLiteral("btndelete"));
    del->setFixedSize(25, 25);
    del->setStyleSheet(QStringLiteral("padding:0px;"));
    del->setIcon(CPtzIcons::Make(CPtzIcons::Delete, color));
    del->setToolTip(Tr(LANG_KEY("LiveView.Delete")));
    l->addWidget(add);
    l->addWidget(del);
    l->addStretch();
    connect(add, &QPushButton::clicked, this, &CToollistdialog::btnAdd_click);
    connect(del, &QPushButton::clicked, this, &CToollistdialog::btnDelete_click);
    return cell;
}

// A point of 0 marks a row that does not come from the store, so no point number is attached to
// it.
void CToollistdialog::AppendRow(QTableWidget* table, int preset, int stay, int point)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto* presetItem = new QTableWidgetItem(QString::number(preset));
    if (point > 0)
        presetItem->setData(kPointRole, point);
    table->setItem(row, 0, presetItem);
    table->setItem(row, 1, new QTableWidgetItem(QString::number(stay)));
    auto* ops = new QTableWidgetItem;
    // Leaving out the editable flag keeps a double click from opening a text editor in the button
    // column.
    ops->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(row, 2, ops);
    table->setCellWidget(row, 2, RowButtons(table));
}

// Gives null for a row that does not exist, since the table then has no cell widget there.
QPushButton* CToollistdialog::RowButton(int track, int row, bool add) const
{
    QWidget* cell = TourTable(track)->cellWidget(row, 2);
    return cell ? cell->findChild<QPushButton*>(add ? QStringLiteral("btnAdd") : QStringLiteral("btndelete")) : nullptr;
}

// Reads the cells as they stand now, in table order. A missing item or text that is not a number
// counts as 0.
QVector<CPtzRules::CruiseRow> CToollistdialog::Rows(int track) const
{
    QVector<CPtzRules::CruiseRow> rows;
    QTableWidget* t = TourTable(track);
    for (int r = 0; r < t->rowCount(); ++r) {
        CPtzRules::CruiseRow row;
        row.preset = t->item(r, 0) ? t->item(r, 0)->text().toInt() : 0;
        row.stay = t->item(r, 1) ? t->item(r, 1)->text().toInt() : 0;
        rows.append(row);
    }
    return rows;
}

void CToollistdialog::SelectTour(int index)
{
    if (index < 0 || index >= CPtzRules::kCruises)
        return;
    comTourID->setCurrentIndex(index);
    // Needed when the combo box already stands at this index: it then emits no change, and
    // comTourIDChanged does not turn the page.
    stackedWidget->setCurrentIndex(index);
}

void CToollistdialog::SetTourName(const QString& name)
{
    lineTourline->setText(name);
}

// The tables are not touched here, even when the store already holds the cruises; showing them
// takes a call to ReloadTours. The window goes into the cruise query so that OnPtzReply can match
// the answer to it.
void CToollistdialog::SetChannel(int window, int device, int channel)
{
    m_nWindow = window;
    m_nDevice = device;
    m_nChannel = channel;
    if (!m_env.HasPtzRight(device, channel))
        return; // the panel refuses to open the list for such a channel; nothing is asked for
    const QByteArray key = CPtzRules::ChannelKey(device, channel);
    COrganizationData* store = m_env.Store();
    if (!store->HasPresets(key)) {
        Inner_Msg_t m = CPtzRules::QueryPresets(device, channel);
        m_env.Post(m);
    }
    if (!store->HasCruises(key)) {
        Inner_Msg_t m = CPtzRules::QueryCruises(device, channel, window);
        m_env.Post(m);
    }
}

void CToollistdialog::OnPtzReply(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    if (reply.result != 0)
        return;
    CAppContext* ctx = m_env.Context();
    // Reading the tracks is a preset-family request; adding and removing points are cruise
    // requests. Both carry the device, channel and window at the same places.
    InnerMsgCodec::CruiseRequest cruise = InnerMsgCodec::DecodeCruiseRequest(request);
    if (request.code == InnerMsgCode::kReadCruises) {
        const InnerMsgCodec::PresetRequest read = InnerMsgCodec::DecodePresetRequest(request);
        cruise.deviceId = read.deviceId;
        cruise.channel = read.channel;
        cruise.window = read.window;
    }
    const int active = ctx->nActiveLiveWnd[m_nPage];
    // The operator may have moved on while the request was under way: an answer for window 2 is
    // dropped if window 3 is active by now.
    if (active < 0 || active >= CAppContext::kLiveWindows || cruise.window != active)
        return;
    const CPlayWndInfo* r = ctx->GetLiveWndInfo(m_nPage, active);
    // The same window may meanwhile show another camera, so the window number alone is not enough.
    if (!r || r->nDevId != cruise.deviceId || r->nChannel != cruise.channel)
        return;
    // Added or removed points leave the tables as the operator made them; only a fresh read of
    // the tracks replaces them.
    if (request.code == InnerMsgCode::kReadCruises)
        ReloadTours();
}

// Works from the active window's record, not from the values kept by SetChannel. All tables are
// rebuilt, so edits not yet confirmed with OK are lost, in the cruises not on display too. A
// cruise without stored points gets the default row back.
void CToollistdialog::ReloadTours()
{
    CAppContext* ctx = m_env.Context();
    const int active = ctx->nActiveLiveWnd[m_nPage];
    const CPlayWndInfo* r = active >= 0 && active < CAppContext::kLiveWindows ? ctx->GetLiveWndInfo(m_nPage, active)
                                                                              : nullptr;
    if (!r)
        return;
    const QByteArray key = CPtzRules::ChannelKey(r->nDevId, r->nChannel);
    for (int track = 1; track <= CPtzRules::kCruises; ++track) {
        QTableWidget* t = TourTable(track);
        t->setRowCount(0);
        std::vector<PRESET_POINT> points;
        m_env.Store()->GetCruisePoints(key, track, &points);
        if (points.empty()) {
            AppendRow(t, CPtzRules::kDefaultPreset, CPtzRules::kDefaultStay, 0);
            continue;
        }
        for (const PRESET_POINT& p : points)
            AppendRow(t, p.PresetNo, p.DwellSeconds, p.CruiseIndex);
    }
}

void CToollistdialog::comTourIDChanged(int index)
{
    // Emitted before the page turns, so directly connected receivers run while the previous table
    // is still showing, although CurrentTour already gives the new cruise.
    emit sig_comTourIDChanged(index);
    stackedWidget->setCurrentIndex(index);
}

// The new row goes to the end of the table, whichever row's button was pressed.
void CToollistdialog::btnAdd_click()
{
    QTableWidget* t = TourTable(CurrentTour());
    if (t->rowCount() >= CPtzRules::kMaxCruisePoints) {
        m_env.Notice(QStringLiteral(LANG_KEY("LiveView.A cruise holds at most 64 points.")));
        return;
    }
    AppendRow(t, CPtzRules::kDefaultPreset, CPtzRules::kDefaultStay, 0);
}

// The last row is refused because its buttons are the only way to add another. The row is found
// through sender(), so a plain call that does not come from a button's signal deletes nothing.
void CToollistdialog::btnDelete_click()
{
    QTableWidget* t = TourTable(CurrentTour());
    if (t->rowCount() <= 1) {
        m_env.Notice(QStringLiteral(LANG_KEY("LiveView.This cannot be empty")));
        return;
    }
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button || !button->parentWidget())
        return;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->cellWidget(r, 2) == button->parentWidget()) {
            t->selectRow(r);
            t->removeRow(r);
            // Stops at once, as the row numbers have shifted and the cell that was searched for is
            // gone from the table.
            return;
        }
    }
}

// Only the selected cruise is sent; edits in the other tables are not. The name is announced
// first, whether or not any request follows. The PTZ right is checked again because the active
// window may have changed since SetChannel. The dialog closes in every case, without waiting for
// replies.
void CToollistdialog::btnOk_click()
{
    const int index = comTourID->currentIndex();
    emit sig_upTourname(index, lineTourline->text());
    CAppContext* ctx = m_env.Context();
    const int active = ctx->nActiveLiveWnd[m_nPage];
    const CPlayWndInfo* r = active >= 0 && active < CAppContext::kLiveWindows ? ctx->GetLiveWndInfo(m_nPage, active)
                                                                              : nullptr;
    if (r && r->nState == 1) {
        if (!m_env.HasPtzRight(r->nDevId, r->nChannel)) {
            m_env.Notice(QStringLiteral(LANG_KEY("Tip.No PTZ right for this channel.")));
        } else {
            // Combo index 2 becomes cruise 3 both in the request and in the table read, so the two
            // arguments must keep the same offset.
            const QVector<Inner_Msg_t> messages = CPtzRules::RewriteCruise(
                r->nDevId, r->nChannel, index + 1, Rows(index + 1), ctx->nPtzSpeed[m_nPage], active);
            for (Inner_Msg_t m : messages)
                m_env.Post(m);
        }
    }
    close();
}

void CToollistdialog::btnCancel_click()
{
    close();
}
