/*
 * Shows the map document side by side as a tree, with maps on top and their devices and links
 * below, and as a map view. LoadMapInfo fills both from m_doc and can run again on the same
 * dialog. Tree clicks steer the view, a click on a link label opens another map, and alarms arrive
 * through sig_emapAlarm and go on to the view. Device signals rename or delete tree rows, which
 * the slots recognise by the id and kind kept in each row's item data.
 */
#include "pages/emap/emapdlg.h"

#include "core/devicewindownote.h"

#include "core/initlanguage.h"
#include "handles/configurehandle.h"
#include "pages/emap/mapdocument.h"
#include "pages/emap/maplabelitem.h"
#include "pages/emap/mapscene.h"
#include "pages/emap/mapview.h"
#include "widgets/organizationsignals.h"
#include "widgets/treenametips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using tinyxml2::XMLElement;

namespace {
CEMapDlg* g_instance = nullptr;

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
} // namespace

CEMapDlg::CEMapDlg(QWidget* parent, CEmapEnv env) : CTitleDialog(parent, true), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CEMapDlg"));
    // A window of its own beside the main window, not a sheet inside it.
    setWindowFlags(windowFlags() | Qt::Window);
    QWidget* central = AddContentForm(QStringLiteral("CEMapDlgForm"), QSize(830, 516),
                                      QStringLiteral("verticalLayout"));
    central->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255, 255, 255, 0);}"));
    auto* row = new QHBoxLayout(central);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_structureTree = new QTreeWidget(central);
    m_structureTree->setObjectName(QStringLiteral("m_structureTree"));
    CTreeNameTips::Install(m_structureTree);
    m_structureTree->setFixedWidth(kTreeWidth);
    m_structureTree->setColumnCount(1);
    m_structureTree->setHeaderHidden(true);
    m_structureTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_mapWidget = new QWidget(central);
    m_mapWidget->setObjectName(QStringLiteral("m_mapWidget"));
    m_mapWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_mapLayout = new QVBoxLayout(m_mapWidget);
    m_mapLayout->setObjectName(QStringLiteral("m_mapLayout"));
    m_mapLayout->setSpacing(0);
    m_mapLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_structureTree);
    row->addWidget(m_mapWidget, 1);

    SetTitle(Tr(LANG_KEY("Emap.Emap")));
    resize(1024, 768);
    // The icons have to be loaded before LoadMapInfo, which puts them on the rows it creates.
    m_mapIcon = QIcon(m_env.ResourcePath(QStringLiteral("/TreeIcon/Emap.png")));
    m_deviceIcon = QIcon(m_env.ResourcePath(QStringLiteral("/TreeIcon/CameraOnline.png")));
    m_alarmInputIcon = QIcon(m_env.ResourcePath(QStringLiteral("/TreeIcon/AlarmIn.png")));
    LoadMapInfo();
    m_structureTree->show();
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("emapTreeToggle"));
    m_toggle->setFixedSize(10, 40);
    m_toggle->setCheckable(true);
    m_toggle->setChecked(true);
    m_toggle->setStyleSheet(QStringLiteral("QToolButton{background:qlineargradient(x1:0, y1:0, x2:0, y2:1,stop:0 "
                                           "white,stop:1 #d4d4d4);border: 1px solid #b2b2b2;}"));
    m_toggle->hide();
    // The button is checkable, so clicked carries its new checked state, and that goes straight
    // into setVisible: checked shows the tree, unchecked hides it.
    connect(m_toggle, &QToolButton::clicked, m_structureTree, &QWidget::setVisible);
    // The Emit methods only raise this signal. With Qt's default connection type, a call from
    // another thread is queued to the dialog's thread, while a call from its own thread reaches
    // the view at once.
    connect(this, &CEMapDlg::sig_emapAlarm, this, &CEMapDlg::onEmapAlarm);
    COrganizationSignals* org = COrganizationSignals::GetInstance();
    connect(org, &COrganizationSignals::sig_DelDevice, this, &CEMapDlg::slot_DelDevice);
    connect(org, &COrganizationSignals::sig_DelDevices, this, &CEMapDlg::slot_DelDevices);
    connect(org, &COrganizationSignals::sig_DelGroupOrg, this, &CEMapDlg::slot_DelGroupOrg);
    connect(org, &COrganizationSignals::sig_DeviceWindowsNote, this, &CEMapDlg::slot_DeviceWindowsNote);
    // Channel names arrive with a device's login and change with a rename; a pop-up that waited
    // for the login plays again.
    connect(org, &COrganizationSignals::sig_LoginDevice, this, &CEMapDlg::RefreshNames);
    // Connected after RefreshNames, and Qt calls slots in the order of connection, so the names
    // are refreshed before the view hears of the login.
    connect(org, &COrganizationSignals::sig_LoginDevice, this, [this](long device) {
        if (m_view)
            m_view->DeviceLoggedIn(device);
    });
    connect(org, &COrganizationSignals::sig_UpdateDevice, this, &CEMapDlg::RefreshNames);
    if (CConfigureHandle* configure = CConfigureHandle::GetInstance())
        connect(configure, &CConfigureHandle::sig_RefreshChannelName, this, &CEMapDlg::RefreshNames);
    g_instance = this;
}

CEMapDlg::~CEMapDlg()
{
    // If a later dialog has taken over g_instance, destroying this one must not clear it.
    if (g_instance == this)
        g_instance = nullptr;
    // Left to the parent widget, the view would be deleted by the QWidget destructor, which runs
    // after members such as m_doc and m_env are gone. The view holds pointers to both, so it has
    // to go first.
    delete m_view; // its scenes point into the document
    m_view = nullptr;
}

// Null before a dialog has been constructed and after the current one is destroyed, so callers
// have to check the result.
CEMapDlg* CEMapDlg::Instance()
{
    return g_instance;
}

void CEMapDlg::EmitEmapAlarm(qint64 lDevId, int nChannel, int nType, int Status, int nSource)
{
    emit sig_emapAlarm(lDevId, nChannel, nType, Status, nSource);
}

void CEMapDlg::EmitDeviceAlarmsCleared(qint64 lDevId)
{
    emit sig_emapAlarm(lDevId, 0, -1, 0, -1);
}

// Travels the same way as an alarm start or end; kAlarmHandled in the status argument is what
// tells the view that it was handled.
void CEMapDlg::EmitAlarmHandled(qint64 lDevId, int nChannel, int nType, int nSource)
{
    emit sig_emapAlarm(lDevId, nChannel, nType, CMapView::kAlarmHandled, nSource);
}

// Limits the preferred size to four fifths of the owner, then raises it to the minimum, then caps
// it at the owner's full size, so the owner wins over the minimum. For an owner of 1000x800, a
// preferred 1024x768 and a minimum of 830x516, the steps give 800x640, then 830x640, which fits
// and is centred on the owner.
QRect CEMapDlg::PlaceOver(const QRect& owner, QSize preferred, QSize minimum)
{
    const QSize room = owner.size();
    const QSize size =
        preferred.boundedTo(QSize(room.width() * 4 / 5, room.height() * 4 / 5)).expandedTo(minimum).boundedTo(room);
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(owner.center());
    return placed;
}

void CEMapDlg::slot_ShowEmap()
{
    if (!m_placedOnce) {
        // The first time only: afterwards the window stays where the operator put it.
        m_placedOnce = true;
        QRect owner;
        // A main window that is hidden gives no useful place, so the primary screen's free area
        // stands in for it. Without either, owner stays empty and the dialog keeps the size set in
        // the constructor.
        if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr; main && main->isVisible())
            owner = main->frameGeometry();
        else if (QScreen* screen = QGuiApplication::primaryScreen())
            owner = screen->availableGeometry();
        if (!owner.isEmpty())
            setGeometry(PlaceOver(owner, size(), minimumSizeHint()));
        // The tree's greatest width is a share of the dialog's width, so it is fitted again once
        // setGeometry has settled that width.
        FitTree();
    }
    show();
    // show alone does nothing for a window that is already open behind others; these two calls
    // bring it to the front.
    raise();
    activateWindow();
}

// Serves the first load and each reload. The first creates the view and makes its connections,
// which a reload must not repeat or every click would be handled twice. A reload keeps the view,
// swaps its document and returns to the map and centre shown before.
void CEMapDlg::LoadMapInfo()
{
    if (!m_doc)
        m_doc = std::make_unique<CMapDocument>();
    m_doc->Load(m_env.DocumentPath());
    // m_placed lists the map ids already handled in this load; left uncleared, a reload would take
    // every map for a duplicate and leave the tree empty.
    m_placed.clear();
    XMLElement* imgInfo = m_doc->ImgInfo();
    XMLElement* mapInfo = m_doc->MapInfo();
    if (m_view) {
        const CMapScene* shown = m_view->CurrentScene();
        // Map id and centre are read before SetDocument replaces what the view shows; id 0 means
        // that no map was shown, so there is none to return to.
        const qint64 id = shown ? shown->MapId() : 0;
        const QPoint centre = m_view->Center();
        m_view->SetDocument(mapInfo, imgInfo);
        m_structureTree->clear();
        if (id > 0)
            m_view->switchMapScene(id, QPointF(centre));
    } else {
        m_view = new CMapView(false, this, &m_env);
        m_view->setObjectName(QStringLiteral("emapWindowView"));
        m_mapLayout->addWidget(m_view);
        m_view->installEventFilter(this);
        m_view->SetDocument(mapInfo, imgInfo);
        m_view->SetVideoWindowIndex(1);
        connect(m_view, qOverload<void*>(&CMapView::itemClicked), this, &CEMapDlg::mapItemClicked);
        connect(m_structureTree, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item, int) { onTreeItemClicked(item); });
    }
    // The view must have the document by now, because AddMapRow looks up picture records through
    // it.
    for (XMLElement* scene = mapInfo->FirstChildElement("SCENE"); scene; scene = scene->NextSiblingElement("SCENE"))
        AddMapRow(scene);
    // Reached on the first load, and on a reload when no earlier map could be shown again.
    if (!m_view->CurrentScene())
        ShowFirstMap();
    FitTree();
}

// Tries the maps in tree order and stops at the first for which the view has a scene, so a map
// that cannot be shown is passed over. setCurrentItem only marks the row: it does not emit
// itemClicked, so the map is not opened a second time.
void CEMapDlg::ShowFirstMap()
{
    for (int i = 0; i < m_structureTree->topLevelItemCount() && !m_view->CurrentScene(); ++i) {
        QTreeWidgetItem* row = m_structureTree->topLevelItem(i);
        m_view->ShowMap(row->data(0, RoleId).toLongLong());
        if (m_view->CurrentScene())
            m_structureTree->setCurrentItem(row);
    }
}

// Sets the tree's width from its widest row: indentation for its depth, icon, and text in the
// tree's font. It has to run again whenever rows or names change, as the fixed width does not
// follow them by itself.
void CEMapDlg::FitTree()
{
    QTreeWidget* tree = m_structureTree;
    tree->ensurePolished();
    const QFontMetrics metrics(tree->font());
    const int icon = tree->iconSize().isValid() ? tree->iconSize().width()
                                                : tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    int widest = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 1; // the branch column of a top-level row
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        widest = qMax(widest, depth * tree->indentation() + icon + metrics.horizontalAdvance((*it)->text(0)));
    }
    // Room for the item's own margins and the gap after the icon, the frame, and a vertical
    // scroll bar that a long list brings.
    const int need = widest + 16 + 2 * tree->frameWidth()
        + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree->verticalScrollBar());
    // A dialog 1024 wide allows the tree 460, as 1024 * 45 / 100 is cut to a whole number, unless
    // kTreeWidth is larger. Taking the larger of the two also keeps the lower bound of qBound from
    // exceeding the upper one.
    const int most = qMax(kTreeWidth, width() * 45 / 100);
    tree->setFixedWidth(qBound(kTreeWidth, need, most));
    // Beyond its share the list scrolls sideways rather than cutting a name.
    tree->header()->setStretchLastSection(need <= most);
}

// Adds one top-level row for a map and a child row for each device or link on it. A scene without
// an id, or with an id already handled in this load, is skipped.
void CEMapDlg::AddMapRow(XMLElement* scene)
{
    if (!scene->Attribute("id"))
        return;
    const qint64 id = CMapDocument::Int(scene, "id");
    if (m_placed.contains(id))
        return;
    m_placed.append(id);
    const XMLElement* record = m_view->FindMapSource(id);
    if (!record)
        return; // a SCENE without its picture record is not listed
    auto* row = new QTreeWidgetItem(m_structureTree);
    row->setText(0, CMapDocument::Text(record, "name"));
    row->setData(0, RoleId, id);
    row->setData(0, RoleKind, QStringLiteral("SCENE"));
    row->setIcon(0, m_mapIcon);
    for (XMLElement* e = scene->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!e->Attribute("id"))
            continue;
        QTreeWidgetItem* child = nullptr;
        const qint64 target = CMapDocument::Int(e, "id");
        if (qstrcmp(e->Name(), "IDEV") == 0) {
            const int channel = int(CMapDocument::Int(e, "channel"));
            const int type = int(CMapDocument::Int(e, "channelType"));
            QString text;
            // An item that gets no text from m_env is left out of the tree; the check comes before
            // the row is created, so no blank row remains.
            if (!m_env.ItemText(target, channel, type, text))
                continue;
            child = new QTreeWidgetItem(row);
            child->setText(0, text);
            child->setData(0, RoleChannel, channel);
            child->setData(0, RoleChannelType, type);
            child->setIcon(0, type == 1 ? m_deviceIcon : m_alarmInputIcon);
        } else if (qstrcmp(e->Name(), "IIMG") == 0) {
            child = new QTreeWidgetItem(row);
            // The linked map's own record gives the current name; the name stored with the link is
            // used only when that record is not found.
            if (const XMLElement* to = m_view->FindMapSource(target))
                child->setText(0, CMapDocument::Text(to, "name"));
            else
                child->setText(0, CMapDocument::Text(e, "name"));
            child->setIcon(0, m_mapIcon);
        } else {
            continue;
        }
        // RoleKind keeps the element name, by which RefreshNames and RemoveDeviceRows tell device
        // rows from links. The positions let a click centre the view without going back to the
        // document.
        child->setData(0, RoleId, target);
        child->setData(0, RoleKind, QString::fromUtf8(e->Name()));
        child->setData(0, RolePosX, CMapDocument::Text(e, "posx"));
        child->setData(0, RolePosY, CMapDocument::Text(e, "posy"));
    }
}

// Asks m_env for the text of each device row again and keeps the old text where it has none to
// give. The view's labels follow, and the tree is refitted because the widest name may have
// changed.
void CEMapDlg::RefreshNames()
{
    for (int top = 0; top < m_structureTree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* map = m_structureTree->topLevelItem(top);
        for (int i = 0; i < map->childCount(); ++i) {
            QTreeWidgetItem* row = map->child(i);
            QString text;
            if (row->data(0, RoleKind).toString() == QLatin1String("IDEV")
                && m_env.ItemText(row->data(0, RoleId).toLongLong(), row->data(0, RoleChannel).toInt(),
                                  row->data(0, RoleChannelType).toInt(), text))
                row->setText(0, text);
        }
    }
    if (m_view)
        m_view->RefreshLabels();
    FitTree();
}

void CEMapDlg::onTreeItemClicked(QTreeWidgetItem* item)
{
    if (!item || !m_view)
        return;
    if (!item->parent()) {
        m_view->ShowMap(item->data(0, RoleId).toLongLong());
        return;
    }
    // The item's map has to be shown first, since the position is a point on that map. Clicking a
    // link row therefore centres on the link within its own map and does not open the map it leads
    // to.
    m_view->ShowMap(item->parent()->data(0, RoleId).toLongLong());
    m_view->CenterOn(QPoint(item->data(0, RolePosX).toInt(), item->data(0, RolePosY).toInt()));
}

void CEMapDlg::onEmapAlarm(qint64 lDevId, int nChannel, int nType, int Status, int nSource)
{
    if (m_view)
        m_view->on_emapAlarm(lDevId, nChannel, nType, Status, nSource);
}

void CEMapDlg::onUpdateMap()
{
    LoadMapInfo();
}

void CEMapDlg::mapItemClicked(void* item)
{
    // The signal passes a bare void pointer and static_cast checks nothing, so the sender must
    // pass exactly a CMapLabelItem pointer or null.
    const auto* label = static_cast<const CMapLabelItem*>(item);
    // For a label of channel type 2, the id in its key is that of the map to open; clicks on other
    // labels do nothing here.
    if (label && label->ChannelType() == 2)
        m_view->ShowMap(EmapItemKey::Id(label->Key()));
}

// Deletes the device rows for whose device id drop returns true and tells whether there were any.
// Map rows and link rows stay, even when a map loses its last device.
template <typename Drop>
bool CEMapDlg::RemoveDeviceRows(Drop drop)
{
    bool removed = false;
    for (int top = 0; top < m_structureTree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* map = m_structureTree->topLevelItem(top);
        for (int i = 0; i < map->childCount();) {
            QTreeWidgetItem* row = map->child(i);
            if (row->data(0, RoleKind).toString() == QLatin1String("IDEV") && drop(row->data(0, RoleId).toLongLong())) {
                // Deleting the item takes it out of its parent, so the next child moves to index
                // i; i advances only when a row is kept, or that child would be skipped.
                delete row;
                removed = true;
            } else {
                ++i;
            }
        }
    }
    return removed;
}

void CEMapDlg::slot_DelDevice(long lDevID, long)
{
    // The map is redrawn only if a row went, so deleting a device that is on no map costs the view
    // nothing.
    if (RemoveDeviceRows([lDevID](qint64 device) { return device == lDevID; }) && m_view)
        m_view->RefreshCurrentMap();
}

void CEMapDlg::slot_DelDevices(const QVector<int>& deviceIds)
{
    // The set makes each row's check a single lookup, and however many devices go, the rows are
    // walked once and the map is refreshed once.
    const QSet<qint64> gone(deviceIds.begin(), deviceIds.end());
    if (RemoveDeviceRows([&gone](qint64 device) { return gone.contains(device); }) && m_view)
        m_view->RefreshCurrentMap();
}

void CEMapDlg::slot_DeviceWindowsNote(const QVector<int>& deviceIds, int kind)
{
    const QSet<qint64> devices(deviceIds.begin(), deviceIds.end());
    // Only a deletion changes the tree; the view is told of every kind of note, whether or not
    // rows were removed.
    if (kind == CDeviceWindowNote::kDeleted)
        RemoveDeviceRows([&devices](qint64 device) { return devices.contains(device); });
    if (m_view)
        m_view->DevicesNote(devices, kind);
}

void CEMapDlg::slot_DelGroupOrg(long)
{
    // The group id is not used: each device row is checked against m_env instead. This relies on
    // the group's devices being unknown there by the time the signal arrives, since a device that
    // is still known keeps its row.
    RemoveDeviceRows([this](qint64 device) { return !m_env.DeviceKnown(device); });
}

bool CEMapDlg::eventFilter(QObject* watched, QEvent* event)
{
    // LoadMapInfo installs this filter before the constructor creates the button, so m_toggle can
    // still be null here.
    if (watched == m_view && event->type() == QEvent::Resize && m_toggle) {
        const QRect area = m_mapWidget->geometry();
        // Keeps the button in the lower left corner of the map area, in the dialog's coordinates.
        // With the area's bottom at 700 and a button 40 high, its top is at 700 - 40 - 1 = 659.
        m_toggle->move(m_mapWidget->mapTo(this, QPoint(0, 0)).x(),
                       m_mapWidget->mapTo(this, QPoint(0, area.height())).y() - m_toggle->height() - 1);
    }
    return CTitleDialog::eventFilter(watched, event);
}
