/*
 * Builds the page on which the operator lays out the e-maps, and keeps the map document it edits
 * in memory. Picture strip and map view both work on that one document: the strip opens a map, the
 * view changes it, and m_modified records that something differs from the file. Saving writes the
 * file and then signals the floating window to read it again; Recover drops view and document and
 * loads the file afresh. The view's scenes point into the document, so the view has to go before
 * the document wherever both are replaced.
 */
#include "pages/emap/emapeditpage.h"

#include "core/initlanguage.h"
#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "handles/configurehandle.h"
#include "pages/emap/emapdlg.h"
#include "pages/emap/listwidgetwithdrag.h"
#include "pages/emap/mapdocument.h"
#include "pages/emap/maplabelitem.h"
#include "pages/emap/mapscene.h"
#include "pages/emap/mapview.h"
#include "pages/emap/mylistwidgetitem.h"
#include "widgets/logindevicetree.h"
#include "widgets/organizationsignals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using tinyxml2::XMLElement;

namespace {
// For text put on this page's widgets and into the log notice. Questions, messages and hints
// handed to m_env go as bare keys instead.
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

} // namespace

// The form comes before the document, because InitMapDocument() clears the picture strip and adds
// the view to a layout that BuildForm() creates. The parameter env is moved from here, so the body
// has to use m_env.
CEMapEditPage::CEMapEditPage(QWidget* parent, CEmapEnv env) : QWidget(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CEMapEditPage"));
    BuildForm();
    InitMapDocument();
    connect(mapSourceList, &CListWidgetWithDrag::itemRclicked, this, &CEMapEditPage::listItemRclicked);
    setStyleSheet(m_env.StyleSheet(QStringLiteral("e-mapsheet.qss")));
    // Instance() is null until the floating window is built, so that window must exist before this
    // page for a save to reach it.
    if (CEMapDlg* window = CEMapDlg::Instance())
        connect(this, &CEMapEditPage::sig_updateMap, window, &CEMapDlg::onUpdateMap);
    COrganizationSignals* org = COrganizationSignals::GetInstance();
    connect(org, &COrganizationSignals::sig_DelDevice, this, &CEMapEditPage::slot_delDevice);
    connect(org, &COrganizationSignals::sig_DelDevices, this, &CEMapEditPage::slot_delDevices);
    // The lambdas and slots below test m_view because on_backBtn_clicked() leaves it empty until a
    // new one is built.
    connect(org, &COrganizationSignals::sig_DeviceWindowsNote, this, [this](const QVector<int>& ids, int kind) {
        if (m_view)
            m_view->DevicesNote(QSet<qint64>(ids.begin(), ids.end()), kind);
    });
    connect(org, &COrganizationSignals::sig_LoginDevice, this, [this](long device) {
        if (m_view)
            m_view->DeviceLoggedIn(device);
    });
    // Second receiver of the same signal: Qt calls receivers in the order they were connected, so
    // the view hears of the login first and the labels are refreshed after it.
    connect(org, &COrganizationSignals::sig_LoginDevice, this, &CEMapEditPage::RefreshNames);
    connect(org, &COrganizationSignals::sig_UpdateDevice, this, &CEMapEditPage::RefreshNames);
    if (CConfigureHandle* configure = CConfigureHandle::GetInstance())
        connect(configure, &CConfigureHandle::sig_RefreshChannelName, this, &CEMapEditPage::RefreshNames);
    // Unsaved edits are asked about before the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CEMapEditPage::onShowWaringMesaage);
}

// The view also has this page as its Qt parent. Deleting it here takes it out of the parent's
// child list, so QWidget's destructor does not delete it a second time.
CEMapEditPage::~CEMapEditPage()
{
    m_view.reset(); // its scenes point into the document
    m_doc.reset();
}

// Creates the widgets without touching the map document. The map area gets only its title row
// here; InitMapDocument() adds the view below it, and does so again on each Recover.
void CEMapEditPage::BuildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    outer->addWidget(central);
    auto* column = new QVBoxLayout(central);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(3);

    auto* top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_deviceTreeWidget = new CLoginDeviceTree(central, 1, m_env.Store());
    m_deviceTreeWidget->setObjectName(QStringLiteral("m_deviceTreeWidget"));
    m_deviceTreeWidget->setFixedWidth(230);
    m_deviceTreeWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_deviceTreeWidget->SetDragEnabled(true);
    auto* widget = new QWidget(central);
    widget->setObjectName(QStringLiteral("widget"));
    mapviewLayout = new QVBoxLayout(widget);
    mapviewLayout->setObjectName(QStringLiteral("mapviewLayout"));
    mapviewLayout->setSpacing(0);
    mapviewLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QWidget(widget);
    title->setObjectName(QStringLiteral("title"));
    title->setFixedHeight(30);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setObjectName(QStringLiteral("horizontalLayout_4"));
    titleRow->setSpacing(10);
    titleRow->setContentsMargins(12, 0, 12, 0);
    auto* label3 = new QLabel(Tr(LANG_KEY("Emap.Name")), title);
    label3->setObjectName(QStringLiteral("label_3"));
    m_leMapName = new QLineEdit(title);
    m_leMapName->setObjectName(QStringLiteral("m_leMapName"));
    // The field only displays: its text comes from the document when a map is opened or recovered,
    // so renaming is not possible here.
    m_leMapName->setContextMenuPolicy(Qt::NoContextMenu);
    m_leMapName->setReadOnly(true);
    titleRow->addWidget(label3);
    titleRow->addWidget(m_leMapName, 1);
    mapviewLayout->addWidget(title);
    top->addWidget(m_deviceTreeWidget);
    top->addWidget(widget, 1);
    // The only stretch in the column: extra height goes to the device tree and the map, while the
    // rows below keep to their own heights.
    column->addLayout(top, 1);

    auto* mid = new QWidget(central);
    mid->setObjectName(QStringLiteral("mid"));
    mid->setMinimumHeight(30);
    auto* midRow = new QHBoxLayout(mid);
    midRow->setObjectName(QStringLiteral("horizontalLayout"));
    midRow->setContentsMargins(9, 0, 9, 0);
    auto* label = new QLabel(Tr(LANG_KEY("Emap.Preview")), mid);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setPointSize(10);
    bold.setBold(true);
    label->setFont(bold);
    auto* label2 = new QLabel(
        QStringLiteral("(%1)").arg(Tr(LANG_KEY("Emap.Please drag the picture to emap for adding hot point"))), mid);
    label2->setObjectName(QStringLiteral("label_2"));
    newMapSource = new QToolButton(mid);
    newMapSource->setObjectName(QStringLiteral("newMapSource"));
    newMapSource->setText(Tr(LANG_KEY("Emap.Add picture")));
    newMapSource->setMinimumSize(86, 23);
    newMapSource->setFixedHeight(23);
    midRow->addWidget(label);
    midRow->addWidget(label2);
    midRow->addStretch();
    midRow->addWidget(newMapSource);
    column->addWidget(mid);

    auto* strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("widget_2"));
    strip->setFixedHeight(140);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    stripRow->setSpacing(0);
    stripRow->setContentsMargins(0, 0, 0, 0);
    mapSourceList = new CListWidgetWithDrag(strip);
    mapSourceList->setObjectName(QStringLiteral("mapSourceList"));
    mapSourceList->setFixedHeight(140);
    // Icon mode by default wraps its items and lets them be moved about. The settings that follow
    // turn both off, which leaves one row that scrolls sideways.
    mapSourceList->setViewMode(QListView::IconMode);
    mapSourceList->setIconSize(QSize(130, 90));
    mapSourceList->setMovement(QListView::Static);
    mapSourceList->setWrapping(false);
    mapSourceList->setResizeMode(QListView::Adjust);
    mapSourceList->setSpacing(12);
    mapSourceList->setWordWrap(true);
    mapSourceList->setDragEnabled(false);
    // Entries keep the order in which AddEntry() appends them: at load, the order of the records
    // in the document.
    mapSourceList->setSortingEnabled(false);
    stripRow->addWidget(mapSourceList);
    column->addWidget(strip);

    auto* bottom = new QWidget(central);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setMinimumHeight(35);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    bottomRow->setSpacing(6);
    bottomRow->setContentsMargins(9, 0, 9, 0);
    bottomRow->addStretch();
    // Each call appends to the row, so the order of the calls is the order from left to right. The
    // stretch added before them pushes the buttons to the right edge.
    auto button = [&](const char* name, const char* key) {
        auto* b = new QToolButton(bottom);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(Tr(key));
        b->setMinimumSize(100, 24);
        b->setFixedHeight(24);
        bottomRow->addWidget(b);
        return b;
    };
    saveBtn = button("saveBtn", LANG_KEY("Emap.Save"));
    clearBtn = button("clearBtn", LANG_KEY("Emap.Clear"));
    backBtn = button("backBtn", LANG_KEY("Emap.Recover"));
    cancelBtn = button("cancelBtn", LANG_KEY("Emap.Cancel"));
    cancelBtn->hide();
    column->addWidget(bottom);

    connect(newMapSource, &QToolButton::clicked, this, &CEMapEditPage::on_newMapSource_clicked);
    connect(saveBtn, &QToolButton::clicked, this, &CEMapEditPage::on_saveBtn_clicked);
    connect(clearBtn, &QToolButton::clicked, this, &CEMapEditPage::on_clearBtn_clicked);
    connect(backBtn, &QToolButton::clicked, this, &CEMapEditPage::on_backBtn_clicked);
    // What activates an item is up to the platform's style: a single or double click, or the Enter
    // key.
    connect(mapSourceList, &QListWidget::itemActivated, this, &CEMapEditPage::on_mapSourceList_itemActivated);
}

// Loads the file into a new document and fills the strip and view from it. Call it only while
// m_view is empty: an existing view would be kept, and would still point into the document
// replaced here.
void CEMapEditPage::InitMapDocument()
{
    mapSourceList->clear();
    m_doc = std::make_unique<CMapDocument>();
    if (m_doc->Load(m_env.DocumentPath()) == CMapDocument::Damaged)
        m_env.Inform(m_doc->KeptAside().isEmpty()
                         ? QStringLiteral(LANG_KEY(
                             "Emap.The map file cannot be read and could not be kept aside, so it is not overwritten."))
                         : QStringLiteral(LANG_KEY("Emap.The map file cannot be read, a copy of it was kept aside.")));
    LoadMapSources();
    if (!m_view) {
        m_view = std::make_unique<CMapView>(true, this, &m_env);
        m_view->setObjectName(QStringLiteral("emapEditView"));
        m_view->SetDocument(m_doc->MapInfo(), m_doc->ImgInfo());
        mapviewLayout->addWidget(m_view.get(), 1);
        m_view->SetVideoWindowIndex(0);
        connect(m_view.get(), qOverload<void*>(&CMapView::itemClicked), this, &CEMapEditPage::mapItemClicked);
        // Connected after SetDocument(), so nothing the view signals while it is being set up
        // counts as an edit.
        connect(m_view.get(), &CMapView::mapChanged, this, &CEMapEditPage::onMapChanged);
    }
    m_leMapName->clear();
}

// Adds a strip entry for a picture record, or none if its file is missing or cannot be loaded.
// There is no return value; a caller that needs to know compares the list's count. The item gets
// the list as its parent, so there is no separate addItem().
void CEMapEditPage::AddEntry(XMLElement* record)
{
    const QString path = CMapDocument::PicturePath(m_env.MapsFolder(), CMapDocument::Text(record, "image"));
    const QPixmap picture = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (picture.isNull())
        return; // the record stays in the document
    // Every thumbnail is forced to the strip's icon size of 130 by 90, so a 1920 by 1080 picture
    // appears somewhat narrowed.
    auto* entry = new CMyListWidgetItem(QIcon(picture.scaled(130, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation)),
                                        CMapDocument::Text(record, "name"), CMapDocument::Int(record, "id"),
                                        mapSourceList);
    entry->setToolTip(CMapDocument::Text(record, "desc"));
    // Beyond the 130 by 90 icon this leaves 20 pixels of width and 25 of height, the latter for
    // the name.
    entry->setSizeHint(QSize(150, 115));
}

// Appends without clearing, so the caller must have emptied the strip first.
void CEMapEditPage::LoadMapSources()
{
    for (XMLElement* record = m_doc->ImgInfo()->FirstChildElement(); record; record = record->NextSiblingElement())
        AddEntry(record);
}

QString CEMapEditPage::MapName() const
{
    return m_leMapName->text();
}

// Cancelling the dialog changes nothing, as the document is touched only after AddPicture()
// returns true.
void CEMapEditPage::on_newMapSource_clicked()
{
    QString file;
    QString name;
    QString description;
    if (!m_env.AddPicture(file, name, description))
        return;
    XMLElement* record = m_doc->AddMap(name, file, description);
    const int before = mapSourceList->count();
    AddEntry(record);
    // The count shows whether AddEntry() could load the picture: from 4 to 5 marks the page as
    // modified, 4 and still 4 does not.
    if (mapSourceList->count() > before)
        m_modified = true;
    m_view->UpdateNoMapHint();
}

// Opens the map of a picture record by offering the view a new SCENE element that carries only the
// map's id. A null record or one without an id is ignored, so callers may pass a failed lookup
// straight in.
void CEMapEditPage::switchMapScene(XMLElement* pMapSource)
{
    if (!pMapSource || !pMapSource->Attribute("id"))
        return;
    XMLElement* scene = m_doc->Xml().NewElement("SCENE");
    scene->SetAttribute("id", pMapSource->Attribute("id"));
    if (!m_view->switchMapScene(scene)) {
        // A refused element that was never linked into the tree would stay in the document's
        // memory until the document goes, so it is freed now. One that has a parent is part of the
        // document and must stay.
        if (!scene->Parent())
            m_doc->Xml().DeleteNode(scene);
        return;
    }
    const QString name = CMapDocument::Text(pMapSource, "name");
    m_leMapName->setText(name.isEmpty() ? Tr(LANG_KEY("Emap.get map's name failed!")) : name);
}

void CEMapEditPage::on_mapSourceList_itemActivated(QListWidgetItem* item)
{
    // The cast holds because AddEntry() puts only CMyListWidgetItem objects into this list.
    if (auto* entry = static_cast<CMyListWidgetItem*>(item))
        switchMapScene(m_doc->FindMapSource(entry->MapId()));
}

// Follows a hot point (channel type 2) on Ctrl+click; other clicks do nothing here. Ctrl is taken
// from the page's own key events or from the application's keyboard state, since the page gets no
// key events while the focus is elsewhere.
void CEMapEditPage::mapItemClicked(void* point)
{
    auto* item = static_cast<CMapLabelItem*>(point);
    const bool ctrl = m_ctrl || (QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    if (!item || !ctrl || item->ChannelType() != 2)
        return;
    // The item's own press handling is still running: act once it has returned.
    const qint64 key = item->Key();
    // Passes the key and not the item, which may be gone by the time the timer fires. With this
    // page as context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this, key] { FollowHotPoint(key); });
}

// Looks up scene and item again, as either may have changed since the click. The key of a hot
// point holds the id of its target map; if no such map is in the document, the operator is asked
// and a yes removes the hot point.
void CEMapEditPage::FollowHotPoint(qint64 key)
{
    CMapScene* scene = m_view->CurrentScene();
    if (!scene || !scene->Item(key))
        return;
    if (XMLElement* record = m_doc->FindMapSource(EmapItemKey::Id(key))) {
        switchMapScene(record);
        return;
    }
    if (m_env.Ask(QStringLiteral(LANG_KEY("Tip.Map source error!"))))
        scene->removeItem(key);
}

void CEMapEditPage::listItemRclicked(CMyListWidgetItem* item)
{
    if (!item)
        return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to free itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Tr(LANG_KEY("Emap.remove it")), this, &CEMapEditPage::removeMapSource);
    menu->popup(QCursor::pos());
}

// Removes the list's current entry; the menu passes no item along, so the entry that was
// right-clicked must be the current one.
void CEMapEditPage::removeMapSource()
{
    auto* entry = static_cast<CMyListWidgetItem*>(mapSourceList->currentItem());
    if (!entry)
        return;
    // The view lets go of the map before the document deletes it. The entry goes last because both
    // calls read its id, and deleting it also takes it out of the list.
    m_view->RemoveMap(entry->MapId());
    m_doc->RemoveMap(entry->MapId());
    if (!m_view->CurrentScene())
        m_leMapName->clear();
    delete entry;
    m_modified = true; // the removal reaches the file with the next save
    m_view->UpdateNoMapHint();
}

// Returns true only once the file is written. On failure m_modified is left as it was, so the
// edits still count as unsaved.
bool CEMapEditPage::Save()
{
    if (!m_doc)
        return false;
    if (!m_doc->Save(m_env.DocumentPath())) {
        m_env.Inform(QStringLiteral(LANG_KEY("Emap.The maps could not be saved!")));
        return false;
    }
    // Must follow the write: the floating window loads its own copy from the file and would
    // otherwise read the old maps.
    emit sig_updateMap();
    // Over the map's top-right corner: away from the buttons under the map, its zoom panel
    // (top left) and its overview (bottom right).
    m_env.Hint(QStringLiteral(LANG_KEY("Emap.save emap sucessfully!")), m_view.get());
    m_modified = false;
    InnerMsgCodec::LogNotice notice;
    notice.type = InnerMsgCodec::kOperationLog;
    notice.time = qint32(QDateTime::currentSecsSinceEpoch());
    notice.text = Tr(LANG_KEY("Emap.Edit emap configure!")).toUtf8();
    m_env.Push(InnerMsgCodec::Encode(notice));
    return true;
}

void CEMapEditPage::on_saveBtn_clicked()
{
    Save();
}

// Empties the open map in memory only; until the next save, Recover can still bring its items back
// from the file.
void CEMapEditPage::on_clearBtn_clicked()
{
    if (CMapScene* scene = m_view->CurrentScene()) {
        scene->removeAll();
        m_modified = true;
    }
}

// Goes back to the saved file for all maps, not just the open one, then shows the same map again.
// Without an open map it does nothing.
void CEMapEditPage::on_backBtn_clicked()
{
    CMapScene* scene = m_view->CurrentScene();
    if (!scene)
        return;
    // Read before the reset, since the scene is destroyed with the view.
    const qint64 id = scene->MapId();
    m_view.reset();
    m_doc.reset();
    InitMapDocument();
    m_view->ShowMap(id);
    // If the file does not have this map, for instance one added since the last save, no scene
    // opens and the name stays empty as InitMapDocument() left it.
    if (m_view->CurrentScene())
        m_leMapName->setText(CMapDocument::Text(m_doc->FindMapSource(id), "name"));
    // Cleared last, so that a change signalled while the map is being shown again does not count
    // as an edit.
    m_modified = false;
}

// Asks only when there are unsaved edits. A yes saves, a no takes the path of the Recover button;
// after a failed save m_modified stays set, so the next call asks again.
void CEMapEditPage::onShowWaringMesaage()
{
    if (!m_modified)
        return;
    if (m_env.Ask(QStringLiteral(LANG_KEY("Emap.The map setting has changed,do you want to save now?")))) {
        if (!Save())
            return; // told; the edits stay for another try
    } else {
        on_backBtn_clicked();
    }
    m_modified = false;
}

// Receives edits made inside the view; the page's own actions set the flag themselves.
void CEMapEditPage::onMapChanged()
{
    m_modified = true;
}

// The ids are there only to match the signal: the open map is refreshed as a whole, whichever
// device went.
void CEMapEditPage::slot_delDevice(long, long)
{
    if (m_view)
        m_view->RefreshCurrentMap();
}

// Takes no arguments so that signals with different parameters can all be connected to it; Qt
// drops the extra ones.
void CEMapEditPage::RefreshNames()
{
    if (m_view)
        m_view->RefreshLabels();
}

void CEMapEditPage::slot_delDevices(const QVector<int>&)
{
    if (m_view)
        m_view->RefreshCurrentMap();
}

void CEMapEditPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        m_ctrl = true;
    QWidget::keyPressEvent(event);
}

// Releasing any key clears the flag, not just Ctrl. If Ctrl is still held, mapItemClicked() sees
// it through the application's keyboard state.
void CEMapEditPage::keyReleaseEvent(QKeyEvent* event)
{
    m_ctrl = false;
    QWidget::keyReleaseEvent(event);
}
