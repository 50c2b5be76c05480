/*
 * Keeps an editable list of channels beside the list last saved, and shows the editable one as
 * tiles. Loading copies the backup document into m_saved, and ShowEntries builds m_entries and the
 * tiles from it. Adding, dropping and deleting change m_entries only, so the document stays as it
 * was until WriteChannels fills and saves it and makes the written list the new m_saved.
 * m_previous holds the list before that write, so that TakeBackWrite can return to it. Changes to
 * these lists end with sig_changed.
 */
#include "pages/recordplan/channelwidget.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "pages/recordplan/channelitem.h"
#include "widgets/flowlayout.h"
#include "widgets/logindevicetree.h"
#include "widgets/mymimedata.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QTreeWidgetItem>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// The dragged video channel of a device tree, or null.
QTreeWidgetItem* DraggedChannel(const QDropEvent* event)
{
    // The cast gives null for drags that carry another kind of data. The item pointer is read only
    // after the source tree is known to be there, as the item belongs to that tree.
    const auto* mime = qobject_cast<const MyMimeData*>(event->mimeData());
    // The item must still belong to a tree of this program.
    if (!mime || mime->text() != QLatin1String("2") || !mime->SourceTree())
        return nullptr;
    QTreeWidgetItem* item = mime->Item();
    if (!item || item->data(0, CLoginDeviceTree::RoleKind).toInt() != CLoginDeviceTree::NodeVideoChannel)
        return nullptr;
    return item;
}

} // namespace

CChannelWidget::CChannelWidget(const CRecordPlanEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("ChannelWidget"));
    setAcceptDrops(true);
    m_layout = new FlowLayout(this);
    m_layout->setContentsMargins(50, 30, 50, 30);
    m_layout->SetItemSize(150, 122);
    m_hint = new QLabel(Tr(LANG_KEY("RecordPlan.No channel hint")), this);
    m_hint->setObjectName(QStringLiteral("labChannelHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    // Comes last: ShowEntries puts tiles into m_layout and UpdateHint uses m_hint, so both must
    // exist by now.
    LoadChannels();
}

void CChannelWidget::UpdateHint()
{
    // Counts tiles, not entries: a list holding only entries of unknown devices still shows the
    // hint.
    m_hint->setVisible(Items().isEmpty());
    // The hint is outside the layout and is placed by hand, centred and at most 480 wide. A widget
    // 600 wide gives width 480 at x 60, one 300 wide gives 260 at x 20, and below 40 the width
    // stays 0.
    const int width = qMin(480, qMax(0, this->width() - 40));
    m_hint->setGeometry((this->width() - width) / 2, 0, width, height() / 2);
    m_hint->raise();
}

void CChannelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateHint();
}

QList<CChannelItem*> CChannelWidget::Items() const
{
    QList<CChannelItem*> items;
    for (const Entry& e : m_entries)
        if (e.item)
            items << e.item;
    return items;
}

CChannelItem* CChannelWidget::NewItem(int deviceId, int channel, const QString& deviceName)
{
    auto* item = new CChannelItem(deviceId, channel, this);
    // Channel numbers start at 0 in the data and at 1 on the tile: channel 0 of a device reads
    // "name:1".
    item->SetName(deviceName + QLatin1Char(':') + QString::number(channel + 1));
    m_layout->AddFixedSizeWidget(item);
    connect(item, &CChannelItem::sig_delete, this, &CChannelWidget::slot_Delete);
    return item;
}

void CChannelWidget::LoadChannels()
{
    m_saved.clear();
    CXmlBackUpManager& doc = m_env.Store()->BackupManager();
    // Entries are taken over whatever their type or device, because the next write clears the
    // document and puts back only what is in the list.
    for (CXmlBackupChannel* c = doc.GetFirstChannel(); c; c = doc.GetNextChannel())
        m_saved.append(Entry{c->DevID, c->ChannelNo, c->channeltype, c->Name, nullptr});
    ShowEntries(m_saved);
}

// The argument must not be m_entries itself, which is emptied before entries is read. Tiles are
// rebuilt from scratch, so tile pointers obtained earlier must not be kept across this call.
void CChannelWidget::ShowEntries(const QList<Entry>& entries)
{
    for (Entry& e : m_entries) {
        if (!e.item)
            continue;
        e.item->hide();
        m_layout->removeWidget(e.item);
        e.item->deleteLater();
    }
    m_entries.clear();
    COrganizationData* store = m_env.Store();
    for (Entry e : entries) {
        e.item = nullptr;
        // An entry whose device is gone stays in the document; it has no tile.
        if (const DEVICE_INFO* device = store->GetDevice(e.deviceId)) {
            e.item = NewItem(e.deviceId, e.channel, QString::fromUtf8(device->DevName));
            // The name has been copied into the tile by now; the device must not be used after
            // Release.
            device->Release();
            // A child created while its parent is already visible stays hidden until it is shown.
            e.item->show();
        }
        m_entries.append(e);
    }
    UpdateHint();
    emit sig_changed();
}

bool CChannelWidget::HasUnsavedChanges() const
{
    if (m_entries.size() != m_saved.size())
        return true;
    // Order counts, names do not. With video channels A, B saved, deleting A and adding it again
    // gives B, A, which is a change; doing the same with B gives the saved list back. Names are
    // left out because a new entry has none before it is written.
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& a = m_entries[i];
        const Entry& b = m_saved[i];
        if (a.deviceId != b.deviceId || a.channel != b.channel || a.type != b.type)
            return true;
    }
    return false;
}

// Reads m_saved, so edits not yet written do not alter the count.
int CChannelWidget::SavedVideoChannels() const
{
    int count = 0;
    COrganizationData* store = m_env.Store();
    for (const Entry& e : m_saved) {
        if (e.type != 2)
            continue;
        if (const DEVICE_INFO* device = store->GetDevice(e.deviceId)) {
            device->Release();
            ++count;
        }
    }
    return count;
}

void CChannelWidget::DiscardChanges()
{
    ShowEntries(m_saved);
}

bool CChannelWidget::bExitChannel(int ndevid, int nchannelno) const
{
    for (const Entry& e : m_entries)
        if (e.deviceId == ndevid && e.channel == nchannelno)
            return true;
    return false;
}

void CChannelWidget::AddChannel(int deviceId, int channel)
{
    if (bExitChannel(deviceId, channel)) {
        m_env.Inform(Tr(LANG_KEY("RecordPlan.This Channel has added!")));
        return;
    }
    const DEVICE_INFO* device = m_env.Store()->GetDevice(deviceId);
    if (!device)
        return;
    CChannelItem* item = NewItem(deviceId, channel, QString::fromUtf8(device->DevName));
    device->Release();
    item->show();
    // The name stays empty here; WriteChannels makes it from the channel number.
    m_entries.append(Entry{deviceId, channel, 2, QString(), item});
    UpdateHint();
    emit sig_changed();
}

void CChannelWidget::slot_Delete()
{
    // Works only as a slot of a tile's signal: called directly, sender() is null and nothing
    // happens.
    auto* item = qobject_cast<CChannelItem*>(sender());
    if (!item)
        return;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].item != item)
            continue;
        // The entry has to go before UpdateHint runs, or Items() would still count the tile being
        // deleted.
        m_entries.removeAt(i);
        break;
    }
    // Deleted later: this runs inside the tile's own signal.
    item->hide();
    m_layout->removeWidget(item);
    item->deleteLater();
    UpdateHint();
    emit sig_changed();
}

// Changes the document in memory only; the file is written by Save in WriteChannels.
void CChannelWidget::FillDocument(const QList<Entry>& entries)
{
    CXmlBackUpManager& doc = m_env.Store()->BackupManager();
    doc.ClearChannels();
    for (const Entry& e : entries)
        doc.AddChannel(e.deviceId, e.channel, e.name, e.type);
}

bool CChannelWidget::WriteChannels()
{
    QList<Entry> written;
    // Works on copies, so the entries on screen keep their tile pointers and the written list has
    // none. Stored names use the number from 0: channel 0 becomes "Channel0", though its tile ends
    // in ":1".
    for (Entry e : std::as_const(m_entries)) {
        e.item = nullptr;
        if (e.type == 2)
            e.name = QStringLiteral("Channel%1").arg(e.channel);
        else if (e.type == 3)
            e.name = QStringLiteral("Port%1").arg(e.channel);
        // Entries of other types are the backup program's own: written back as they were.
        written.append(e);
    }
    FillDocument(written);
    if (m_env.Store()->BackupManager().Save() != 0) {
        // The program reads the file next: memory keeps what the file holds.
        FillDocument(m_saved);
        return false;
    }
    // Must come before m_saved is replaced, or the list to return to would be lost.
    m_previous = m_saved;
    m_saved = written;
    emit sig_changed();
    return true;
}

// Leaves m_entries and the tiles alone, so the edits that were written count as unsaved again.
// Only one write can be taken back; a second call restores the same list.
void CChannelWidget::TakeBackWrite()
{
    m_saved = m_previous;
    FillDocument(m_saved);
    emit sig_changed();
}

void CChannelWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (DraggedChannel(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The drag data is checked again on each move, so a drag whose source tree has gone in the
// meantime is turned down.
void CChannelWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (DraggedChannel(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CChannelWidget::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* item = DraggedChannel(event);
    if (!item) {
        event->ignore();
        return;
    }
    AddChannel(item->data(0, CLoginDeviceTree::RoleDevice).toInt(), item->data(0, CLoginDeviceTree::RoleId).toInt());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
