/*
 * Builds the search results window and keeps its table, labels and buttons in step with the last
 * query. Results enter through slot_InsertRecords, which fills m_rows and one table row per entry;
 * each first cell carries the index that RowEntry uses to get back to m_rows. Play and download,
 * from a row button or from the ticked rows, both pass through TakenRows and leave as signals or
 * as calls to the download sink. Local results are kept in m_localList, so switching the source
 * can list them again, while remote ones are asked for anew by signal. Row buttons are built
 * lazily, driven by scrolling, resizing and showing.
 */
#include "pages/playback/seachresultsdialog.h"

#include "core/initlanguage.h"
#include "core/timetext.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "logic/playsessionmap.h"
#include "pages/playback/downloadnames.h"
#include "pages/playback/playbackicons.h"
#include "core/appcontext.h"
#include "widgets/checkboxheaderview.h"
#include "widgets/porttable.h"
#include "widgets/tablefit.h"

#include <QComboBox>
#include <QDateTime>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// kRemote and kLocal are also the values slot_InsertRecords puts in m_source; kMulti and
// kChannelOnly only steer slot_onSearched. kChannelOnly marks a mere change of channel, which
// updates the labels but not the texts remembered for each source.
enum {
    kRemote = 0,
    kLocal = 1,
    kMulti = 2,
    kChannelOnly = -1
};

} // namespace

CSeachResultsDialog::CSeachResultsDialog(QWidget* parent, const CPlaybackEnv& env) : CTitleDialog(parent), m_env(env)
{
    setObjectName(QStringLiteral("CSeachResultsDialog"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetTitle(Tr("PlayBack.Seach Results"));
    QWidget* central = AddContentForm(QStringLiteral("CSeachResultsDialogClass"), QSize(600, 400),
                                      QStringLiteral("verticalLayout"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(9, 9, 9, 9);
    auto makeLabel = [central](const char* name, const QString& text, bool fixedHeight) {
        auto* l = new QLabel(text, central);
        l->setObjectName(QString::fromLatin1(name));
        if (fixedHeight)
            l->setFixedHeight(23);
        return l;
    };
    m_labRecordSource = makeLabel("labRecordSource", Tr("PlayBack.Record Source:"), true);
    m_labRecordSourceD = makeLabel("labRecordSource_d", Tr("PlayBack.Remote Device"), false);
    m_labQueryTime = makeLabel("labQueryTime", Tr("PlayBack.Query Time:"), false);
    m_labQueryTimeD = makeLabel("labQueryTime_d", QString(), false);
    m_labQueryChannel = makeLabel("labQueryChannel", Tr("PlayBack.Query Channel:"), true);
    m_labQueryChannelD = makeLabel("labQueryChannel_d", QString(), false);
    m_cmbQueryChannel = new QComboBox(central);
    m_cmbQueryChannel->setObjectName(QStringLiteral("cmbQueryChannel_d"));
    // Each search brings other channels: the chooser follows them (FitChooser keeps them whole).
    m_cmbQueryChannel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cmbQueryChannel->hide();
    auto* row1 = new QHBoxLayout;
    row1->addWidget(m_labRecordSource);
    row1->addWidget(m_labRecordSourceD, 1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(m_labQueryTime);
    row2->addWidget(m_labQueryTimeD, 1);
    row2->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row2->addWidget(m_labQueryChannel);
    row2->addWidget(m_labQueryChannelD);
    row2->addWidget(m_cmbQueryChannel);
    layout->addLayout(row1);
    layout->addLayout(row2);

    auto* table = new CPortTable(central);
    m_table = table;
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_header = new CCheckBoxHeaderView(0, Qt::Horizontal, m_table);
    m_table->setHorizontalHeader(m_header);
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), Tr("PlayBack.File"), Tr("PlayBack.Size"), Tr("PlayBack.Type")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 25);
    // Headings stand where their values start; the first one after the header's check box.
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setStyleSheet(
        QStringLiteral("QHeaderView::section:first { padding-left: %1px; }").arg(kFirstHeadingIndent));
    CTableFit::Install(m_table);
    layout->addWidget(m_table, 1);
    // Row buttons are built as their rows come into sight.
    m_table->viewport()->installEventFilter(this);
    // Scrolling is only one trigger: a taller viewport also uncovers rows without moving the
    // scroll bar, which is why eventFilter watches the viewport too.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &CSeachResultsDialog::BuildVisibleButtons);

    // A local search lists a page at a time: the operator is told, and can go on.
    auto* more = new QHBoxLayout;
    m_labMore = new QLabel(central);
    m_labMore->setObjectName(QStringLiteral("labMore"));
    m_labMore->setWordWrap(true);
    m_btnMore = new QPushButton(Tr("PlayBack.Show the next ones"), central);
    m_btnMore->setObjectName(QStringLiteral("btnMore"));
    m_btnMore->setMinimumSize(75, 23);
    more->addWidget(m_labMore, 1);
    more->addWidget(m_btnMore);
    layout->addLayout(more);
    m_labMore->hide();
    m_btnMore->hide();
    // The start time is a signed 32-bit field holding unsigned seconds. Going through quint32
    // keeps values past 2^31 positive: a stored -1 goes out as 4294967295, not as -1.
    connect(m_btnMore, &QPushButton::clicked, this,
            [this] { emit sig_searchLocalFrom(qint64(quint32(m_localMoreFrom))); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnPlayselected = new QPushButton(Tr("PlayBack.Play selected"), central);
    m_btnPlayselected->setObjectName(QStringLiteral("btnPlayselected"));
    m_btnPlayselected->setMinimumSize(75, 23);
    m_btnDownSeleted = new QPushButton(Tr("PlayBack.Down Seleted"), central);
    m_btnDownSeleted->setObjectName(QStringLiteral("btnDownSeleted"));
    m_btnDownSeleted->setMinimumSize(75, 23);
    buttons->addWidget(m_btnPlayselected);
    buttons->addWidget(m_btnDownSeleted);
    layout->addLayout(buttons);

    connect(m_header, &CCheckBoxHeaderView::sig_HeardCheck, this, &CSeachResultsDialog::slot_HeardCheck);
    // This also fires for ticks set by code, so whoever fills the table must block the table's
    // signals or pay for a recount of all rows at every cell.
    connect(m_table, &QTableWidget::cellChanged, this, &CSeachResultsDialog::slot_setHeardCheck);
    connect(m_cmbQueryChannel, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CSeachResultsDialog::slot_currentIndexChanged);
    connect(m_btnPlayselected, &QPushButton::clicked, this, &CSeachResultsDialog::slot_Playselected);
    connect(m_btnDownSeleted, &QPushButton::clicked, this, &CSeachResultsDialog::slot_Downselected);
}

// Falls back to the address when the device has no name. The text may be empty for a known device
// as well, so callers test found, not the text.
QString CSeachResultsDialog::DeviceText(int deviceId, bool* found) const
{
    CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
    if (found)
        *found = bool(dev);
    if (!dev)
        return QString();
    const QString name = QString::fromUtf8(dev->DevName);
    return name.isEmpty() ? QString::fromUtf8(dev->Adress) : name;
}

void CSeachResultsDialog::slot_InsertRecords(VG_Record_Result_Info info)
{
    // An empty result changes nothing: the old rows stay until slot_ClearResult or a source change
    // removes them.
    if (info.entries.isEmpty())
        return;
    // The first entry speaks for the whole list, so one result must not mix remote and local
    // entries.
    m_source = info.entries.first().sourceKind == 0 ? kRemote : kLocal;
    if (m_source == kLocal) {
        m_localList = info.entries;
        m_localMoreFrom = info.moreFrom;
    }
    // The table must be filled before ShowMore, which looks at the row count.
    FillTable(info.entries);
    ShowMore();
}

void CSeachResultsDialog::ShowMore()
{
    // A moreFrom of 0 means there is no further page. The row count matters because
    // slot_ClearResult empties the table but leaves m_localList, and the notice must not stand
    // over an empty table.
    const bool more = m_source == kLocal && m_localMoreFrom != 0 && !m_localList.isEmpty() && m_table->rowCount() > 0;
    if (more) {
        const QString last = QDateTime::fromSecsSinceEpoch(qint64(quint32(m_localList.last().startTime)))
                                 .toString(QStringLiteral("HH:mm:ss"));
        m_labMore->setText(
            Tr("PlayBack.More recordings match: the first %1 are listed, up to %2. Show the next ones, or narrow "
               "the time.")
                .arg(m_localList.size())
                .arg(last));
    }
    m_labMore->setVisible(more);
    m_btnMore->setVisible(more);
}

void CSeachResultsDialog::RemoveAllRows()
{
    // Only the widget's own signals are silenced; the model still tells the view about the change.
    // As slot_setHeardCheck doesn't run, the header's check box is reset by hand below.
    const QSignalBlocker block(m_table);
    m_table->setRowCount(0);
    m_rows.clear();
    m_rowDownload.clear();
    m_header->SetCheckState(CCheckBoxHeaderView::Unchecked);
}

void CSeachResultsDialog::FillTable(const QVector<VG_Record_File_Info>& entries)
{
    RemoveAllRows();
    const bool remoteList = !entries.isEmpty() && entries.first().sourceKind == 0;
    // Each setItem would otherwise emit cellChanged and make slot_setHeardCheck count all rows
    // again: 500 rows with three items each would mean 1500 signals, a third of them with a full
    // count.
    const QSignalBlocker block(m_table);
    m_rows = entries;
    // Icons and download rights are settled here and kept, because BuildButtons needs them later,
    // when a row scrolls into sight.
    m_playIcon = CPlaybackIcons::Play(m_env.Context()->nStyle);
    m_downloadIcon = remoteList ? CPlaybackIcons::Skin(m_env.Context()->strResourceFolder, QStringLiteral("download"))
                                : QIcon();
    // A device whose status word is set offers its videos for play only; asked once a device.
    QHash<int, bool> playOnly;
    m_rowDownload.fill(false, entries.size());
    for (int i = 0; remoteList && i < entries.size(); ++i) {
        const VG_Record_File_Info& e = entries.at(i);
        bool download = true;
        // Remote pictures get the download button whatever the device's status word says; local
        // entries never enter this loop and keep false.
        if (e.picture == 0) {
            auto known = playOnly.constFind(e.deviceId);
            if (known == playOnly.constEnd()) {
                CDeviceRef dev(m_env.Store()->GetDevice(e.deviceId));
                // A device the store no longer has counts as not play-only, so its rows still show
                // the download button; it is then up to the download sink to refuse the task.
                known = playOnly.insert(e.deviceId, dev && dev->LoginValue9 != 0);
            }
            download = !known.value();
        }
        m_rowDownload[i] = download;
    }
    m_table->setRowCount(int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const VG_Record_File_Info& e = entries.at(i);
        auto* id = new QTableWidgetItem(QStringLiteral("%1").arg(i + 1));
        id->setFlags(id->flags() | Qt::ItemIsUserCheckable);
        // Needed besides the flag: an item without a check state draws no check box.
        id->setCheckState(Qt::Unchecked);
        // The index into m_rows, not the entry itself. It holds only as long as m_rows isn't
        // reordered or replaced without refilling the table.
        id->setData(kEntryRole, i);
        m_table->setItem(i, 0, id);
        const QString file = CTimeText::TimeRange(qint64(quint32(e.startTime)), qint64(quint32(e.endTime)));
        m_table->setItem(i, 1, new QTableWidgetItem(file));
        m_table->setItem(i, 2, new QTableWidgetItem(CDownloadNames::SizeText(CDownloadNames::RecordBytes(e))));
    }
    // The widths are measured from the cell texts, so this has to follow the loop.
    FitColumns();
    // A new answer reads from its first row (the view would keep the old one's offset).
    m_table->scrollToTop();
    // Called directly because scrollToTop moves nothing, and so signals nothing, when the view
    // already stands at the top.
    BuildVisibleButtons();
}

// Can be called as often as wanted, since rows that already have their buttons are skipped. With
// 40 pixel rows and a viewport 400 high, rows 0 to 9 are in sight and rows 0 to 17 get buttons.
void CSeachResultsDialog::BuildVisibleButtons()
{
    const int rows = m_table->rowCount();
    if (rows == 0)
        return;
    int first = m_table->rowAt(0);
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    if (first < 0)
        first = 0;
    // rowAt gives -1 below the last row, which happens when the rows don't fill the viewport; then
    // the range runs to the end of the table.
    if (last < 0)
        last = rows - 1;
    first = qMax(0, first - kSpareRows);
    last = qMin(rows - 1, last + kSpareRows);
    for (int r = first; r <= last; ++r)
        if (!m_table->cellWidget(r, 3))
            BuildButtons(r);
}

// The buttons must stay direct children of the cell widget, because RowOfButton finds the row by
// comparing a button's parent with the cell widgets. The table takes ownership of the cell, so the
// buttons go when the row is removed.
void CSeachResultsDialog::BuildButtons(int row)
{
    auto* cell = new QWidget(m_table);
    auto* h = new QHBoxLayout(cell);
    h->setSpacing(10);
    h->setContentsMargins(0, 0, 0, 0);
    // The tool tips name the buttons for the operator and for the scenarios that click them.
    auto add = [this, cell, h](const char* name, const char* tip, const QIcon& icon,
                               void (CSeachResultsDialog::*slot)()) {
        auto* b = new QPushButton(cell);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(18, 18);
        b->setToolTip(Tr(tip));
        b->setIcon(icon);
        connect(b, &QPushButton::clicked, this, slot);
        h->addWidget(b);
    };
    add("btnPlay", "PlayBack.Play", m_playIcon, &CSeachResultsDialog::slot_btnPlay);
    if (row < m_rowDownload.size() && m_rowDownload.at(row))
        add("btnDownload", "PlayBack.Download", m_downloadIcon, &CSeachResultsDialog::slot_btnDown);
    // The stretching spacer keeps the buttons at the left, so play stands in the same place
    // whether or not a download button follows.
    h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const QSignalBlocker block(m_table);
    m_table->setCellWidget(row, 3, cell);
}

bool CSeachResultsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport already has its new size when the resize event arrives, so the range of visible
    // rows is worked out from the new height. The event is only observed here and goes on to the
    // base class.
    if (watched == m_table->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        BuildVisibleButtons();
    return CTitleDialog::eventFilter(watched, event);
}

// Fails for a missing cell, a missing index or one outside m_rows. A null out turns the call into
// a mere check, as TakenRows uses it.
bool CSeachResultsDialog::RowEntry(int row, VG_Record_File_Info* out) const
{
    QTableWidgetItem* cell = m_table->item(row, 0);
    if (!cell)
        return false;
    bool ok = false;
    const int index = cell->data(kEntryRole).toInt(&ok);
    if (!ok || index < 0 || index >= m_rows.size())
        return false;
    if (out)
        *out = m_rows.at(index);
    return true;
}

// Brings the labels in line with a query; the rows come separately through slot_InsertRecords. For
// an unknown device the labels, the chooser and the remembered texts stay as they were, and only
// the download button follows the source.
void CSeachResultsDialog::slot_onSearched(long lID, int nChannel, QString str, int nSource)
{
    m_btnDownSeleted->show();
    bool found = false;
    const QString device = DeviceText(int(lID), &found);
    if (found) {
        const QString channelText = m_env.Store()->GetChannelName(int(lID), nChannel);
        m_labQueryChannelD->setText(channelText);
        m_labQueryTimeD->setText(str);
        if (nSource == kMulti) {
            // Clearing and refilling change the current index; unblocked, that would run
            // slot_currentIndexChanged and load a record list halfway through the rebuild.
            const QSignalBlocker block(m_cmbQueryChannel);
            m_cmbQueryChannel->clear();
            m_cmbQueryChannel->setIconSize(QSize(1, 24));
            // An invisible icon, one pixel wide and 24 high, gives the chooser's entries their
            // height.
            QPixmap p(1, 24);
            p.fill(Qt::transparent);
            // Queries of unknown devices are left out, so chooser positions and query positions
            // can differ. The query's position goes along as item data: with three queries and the
            // second one skipped, chooser entry 1 carries 2.
            for (int i = 0; m_queries && i < m_queries->queries.size(); ++i) {
                const PLAYBACK_QUERY& q = m_queries->queries.at(i);
                bool known = false;
                DeviceText(q.deviceId, &known);
                if (known)
                    m_cmbQueryChannel->addItem(QIcon(p), m_env.Store()->GetChannelName(q.deviceId, q.channel), i);
            }
            FitChooser();
        }
        if (nSource == kMulti || nSource == kChannelOnly) {
            const int at = m_cmbQueryChannel->findText(channelText);
            if (at >= 0) {
                // The selection only follows the query here; loading its records again isn't
                // wanted.
                const QSignalBlocker block(m_cmbQueryChannel);
                m_cmbQueryChannel->setCurrentIndex(at);
            }
            m_cmbQueryChannel->show();
            m_labQueryChannelD->hide();
        } else {
            m_cmbQueryChannel->hide();
            m_labQueryChannelD->show();
        }
        // The texts are remembered per source, so SetRecordSource can put them back. A query over
        // several channels counts as remote; a mere channel change reaches the last branch and
        // remembers nothing.
        if (nSource == kRemote || nSource == kMulti) {
            m_labRecordSourceD->setText(Tr("PlayBack.Remote Device"));
            m_remoteChannelText = channelText;
            m_remoteTimeText = str;
        } else if (nSource == kLocal) {
            m_labRecordSourceD->setText(Tr("Playback.Local Record"));
            m_localChannelText = channelText;
            m_localTimeText = str;
        } else {
            m_labRecordSourceD->setText(Tr("PlayBack.Remote Device"));
        }
    }
    // Stands outside the device check, so a local search hides the button even when its device is
    // unknown.
    if (nSource == kLocal)
        m_btnDownSeleted->hide();
}

void CSeachResultsDialog::FitChooser()
{
    // The chooser's own hint measures names by their ink, not by their advance, and forgets the
    // room the label keeps beside the icon: the last letter would be cut.
    QStyleOptionComboBox opt;
    opt.initFrom(m_cmbQueryChannel);
    opt.editable = false;
    opt.frame = true;
    opt.iconSize = m_cmbQueryChannel->iconSize();
    const QFontMetrics fm = m_cmbQueryChannel->fontMetrics();
    int text = 0;
    for (int i = 0; i < m_cmbQueryChannel->count(); ++i)
        text = qMax(text, fm.horizontalAdvance(m_cmbQueryChannel->itemText(i)));
    // The width is icon, gap, widest name and a small margin: an icon 1 wide and a name 90 wide
    // give 1 + 4 + 90 + 2 = 97. The style then adds its frame and arrow.
    const QSize content(opt.iconSize.width() + 4 + text + 2, qMax(fm.height(), opt.iconSize.height()));
    m_cmbQueryChannel->setMinimumWidth(
        m_cmbQueryChannel->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, m_cmbQueryChannel).width());
}

void CSeachResultsDialog::slot_chanelListChange(long lDevID, int nChannel, QDateTime beg, QDateTime end, int)
{
    slot_onSearched(lDevID, nChannel, CRecordQuery::TimeText(beg, end), kChannelOnly);
}

void CSeachResultsDialog::slot_currentIndexChanged(int index)
{
    if (!m_queries)
        return;
    // An index of -1, sent when the chooser loses its selection, falls back to the first query.
    // The range check then also covers a query list that has become shorter than the chooser's
    // entries.
    int position = index >= 0 ? m_cmbQueryChannel->itemData(index).toInt() : 0;
    if (position < 0 || position >= m_queries->queries.size())
        return;
    VG_Record_Result_Info info;
    // Rows are replaced only when the call returns 0; with another result the previous list stays.
    if (m_env.Sessions()->GetRecordList(m_queries->queries.at(position).queryId, info) == 0)
        slot_InsertRecords(info);
}

// Asking for the current source does nothing, so it can't serve as a refresh.
void CSeachResultsDialog::SetRecordSource(int source)
{
    if (source == m_source)
        return;
    // Set before the signal and the refill, as ShowMore and a receiver that asks RecordSource must
    // see the new source.
    m_source = source;
    if (source == kRemote) {
        m_labRecordSourceD->setText(Tr("Playback.Remote Device"));
        m_labQueryChannelD->setText(m_remoteChannelText);
        m_labQueryTimeD->setText(m_remoteTimeText);
        // Remote entries aren't kept apart from m_rows, so the table is emptied and the signal
        // asks for them again.
        RemoveAllRows();
        emit sig_ShowDevQueryResult();
    } else {
        m_labRecordSourceD->setText(Tr("Playback.Local Record"));
        m_labQueryChannelD->setText(m_localChannelText);
        m_labQueryTimeD->setText(m_localTimeText);
        FillTable(m_localList);
    }
    ShowMore();
}

void CSeachResultsDialog::slot_ClearResult()
{
    // m_localList is kept, so switching from remote to local still brings the last local page
    // back.
    RemoveAllRows();
    ShowMore();
}

void CSeachResultsDialog::slot_HeardCheck(bool checked)
{
    // Signals stay on, so each changed cell runs slot_setHeardCheck. Ticking three rows takes the
    // header through partly checked and ends at checked once the third is set.
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (QTableWidgetItem* cell = m_table->item(row, 0))
            cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Derives the header's state from the rows: of three rows, none ticked gives unchecked, two give
// partly checked, three give checked. An empty table counts as unchecked, though zero of zero
// would also be all.
void CSeachResultsDialog::slot_setHeardCheck(int, int column)
{
    if (column != 0)
        return;
    int checked = 0;
    const int rows = m_table->rowCount();
    for (int row = 0; row < rows; ++row)
        if (QTableWidgetItem* cell = m_table->item(row, 0); cell && cell->checkState() == Qt::Checked)
            ++checked;
    int state = CCheckBoxHeaderView::PartlyChecked;
    if (rows == 0 || checked == 0)
        state = CCheckBoxHeaderView::Unchecked;
    else if (checked == rows)
        state = CCheckBoxHeaderView::Checked;
    m_header->SetCheckState(state);
}

// With a negative row the first ticked row decides for the whole selection, and so whether it is
// played as pictures or as recordings.
bool CSeachResultsDialog::IsPictureRecord(int row) const
{
    VG_Record_File_Info e;
    if (row >= 0)
        return RowEntry(row, &e) && e.picture != 0;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem* cell = m_table->item(r, 0);
        if (cell && cell->checkState() == Qt::Checked && RowEntry(r, &e))
            return e.picture != 0;
    }
    return false;
}

// A row of 0 or more means just that row, ticked or not; a negative one means the ticked rows from
// top to bottom. Rows without a valid entry are left out, so callers can ignore RowEntry's result.
QList<int> CSeachResultsDialog::TakenRows(int row, bool firstOnly) const
{
    QList<int> rows;
    if (row >= 0) {
        if (RowEntry(row, nullptr))
            rows.append(row);
        return rows;
    }
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem* cell = m_table->item(r, 0);
        if (cell && cell->checkState() == Qt::Checked && RowEntry(r, nullptr)) {
            rows.append(r);
            if (firstOnly)
                break;
        }
    }
    return rows;
}

bool CSeachResultsDialog::CollectRows(int row, bool firstOnly, Series_Play_Info_t* info) const
{
    for (int r : TakenRows(row, firstOnly)) {
        VG_Record_File_Info e;
        RowEntry(r, &e);
        info->entries.append(e);
        // Source, device and channel are overwritten at each pass and end up as those of the last
        // taken row, while entries holds all taken rows in table order.
        info->source = e.sourceKind;
        info->deviceId = e.deviceId;
        info->channel = e.channel;
    }
    if (info->entries.isEmpty()) {
        m_env.Inform(QStringLiteral("PlayBack.Please select one record!"));
        return false;
    }
    return true;
}

void CSeachResultsDialog::PlayRecords(int row)
{
    Series_Play_Info_t info;
    if (!CollectRows(row, false, &info))
        return;
    emit sig_startfilePlayback(info);
    // The window gives way to the playback; PlayPictures leaves it open instead.
    hide();
}

void CSeachResultsDialog::PlayPictures(int row)
{
    Series_Play_Info_t info;
    // Only the first ticked picture is sent, under a session id of its own.
    if (!CollectRows(row, true, &info))
        return;
    info.sessionId = m_env.NextId();
    info.openPicture = true;
    info.picture = true;
    emit sig_startfilePlayback(info);
}

void CSeachResultsDialog::AddToDownloadList(int row)
{
    const QList<int> rows = TakenRows(row, false);
    if (rows.isEmpty()) {
        m_env.Inform(QStringLiteral("PlayBack.Please select one record!"));
        return;
    }
    int accepted = 0;
    int refused = 0;
    // One task per row, so each record is accepted or refused on its own. Of five rows with three
    // added, one refused and one declined, accepted is 3 and refused is 1, and both messages
    // appear.
    for (int r : rows) {
        VG_Record_File_Info e;
        RowEntry(r, &e);
        DOWNLOAD_TASK task;
        task.entryFlag = true;
        task.entries.append(e);
        task.deviceId = e.deviceId;
        task.channel = e.channel;
        task.kind = DOWNLOAD_TASK::kByFile;
        // Without a sink every task counts as refused, so the operator still gets an answer.
        const DownloadAdd added = m_download ? m_download(task) : DownloadAdd::Refused;
        accepted += added == DownloadAdd::Added ? 1 : 0;
        refused += added == DownloadAdd::Refused ? 1 : 0;
    }
    // A task the list refuses (device gone, no backup right) is said so, not reported queued; one
    // the operator declined needs no word.
    if (refused > 0)
        m_env.Inform(QStringLiteral("PlayBack.Some records cannot be downloaded: the device is gone or you have no "
                                    "backup right for the channel."));
    if (accepted > 0) {
        m_env.Hint(Tr("PlayBack.Insert to the download list!"), 0);
        emit sig_btnDownload_click();
    }
}

// Looks the row up at click time instead of storing it in the button. A null button, or one whose
// cell is gone, gives -1.
int CSeachResultsDialog::RowOfButton(QObject* button) const
{
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QWidget* cell = m_table->cellWidget(r, 3);
        if (cell && button && button->parent() == cell)
            return r;
    }
    return -1;
}

void CSeachResultsDialog::slot_btnPlay()
{
    // sender() is set only while a signal is being delivered; a direct call finds no row and does
    // nothing.
    const int row = RowOfButton(sender());
    if (row < 0)
        return;
    if (IsPictureRecord(row))
        PlayPictures(row);
    else
        PlayRecords(row);
}

void CSeachResultsDialog::slot_btnDown()
{
    const int row = RowOfButton(sender());
    if (row >= 0)
        AddToDownloadList(row);
}

void CSeachResultsDialog::slot_Playselected()
{
    if (IsPictureRecord(-1))
        PlayPictures(-1);
    else
        PlayRecords(-1);
}

void CSeachResultsDialog::slot_Downselected()
{
    AddToDownloadList(-1);
}

void CSeachResultsDialog::resizeEvent(QResizeEvent* event)
{
    CTitleDialog::resizeEvent(event);
    // The layout must be applied first, or FitColumns would read the viewport's old width.
    if (layout())
        layout()->activate();
    FitColumns();
}

QVector<int> CSeachResultsDialog::ColumnNeeds() const
{
    QVector<int> need(4, 0);
    // The last column holds widgets, not texts, so it is left out here and gets its need from the
    // button sizes below.
    for (int c = 0; c < 3; ++c)
        need[c] = CTableFit::NeededWidth(m_table, c);
    // The number after the check box, and the heading past the header's own check box.
    need[0] = qMax(need[0], kFirstHeadingIndent + m_table->fontMetrics().horizontalAdvance(QStringLiteral("ID")) + 8);
    // A file is named by its time range: every row needs as much as the widest range.
    need[1] = qMax(need[1], m_table->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 - 00:00:00")) + 12);
    // Play and download, 18 wide and 10 apart.
    need[3] = qMax(m_table->horizontalHeader()->sectionSizeHint(3), 2 * 18 + 10 + 8);
    return need;
}

void CSeachResultsDialog::FitColumns()
{
    const QVector<int> need = ColumnNeeds();
    int sum = 0;
    for (int n : need)
        sum += n;
    // What is left widens the file column; the last one takes the rest.
    const int room = qMax(0, m_table->viewport()->width() - sum);
    m_table->setColumnWidth(0, need[0]);
    m_table->setColumnWidth(1, need[1] + room / 2);
    m_table->setColumnWidth(2, need[2] + room / 4);
    m_table->setColumnWidth(3, need[3]);
}

int CSeachResultsDialog::UsableWidth()
{
    int sum = 0;
    for (int n : ColumnNeeds())
        sum += n;
    // The labels, the channel chooser and the buttons want their room too.
    return qMax(sum + CTableFit::AroundColumns(this, m_table), minimumSizeHint().width());
}
