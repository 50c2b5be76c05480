/*
 * Shows one map at a time out of a table of scenes kept by map id, with the thumbnail, the zoom
 * slider and a pop-up video window following it. SetDocument builds the scenes from the document,
 * and Show puts one on screen; m_center and m_zoom hold the position and zoom that the thumbnail
 * is told about. Drops reach the current scene through AddToMap. Alarm messages are counted in
 * each scene that holds the icon, or in m_unplaced while none does. A click on a camera runs
 * openview, and m_popupKey remembers which channel the pop-up stands for until it is closed or its
 * device is deleted.
 */
#include "pages/emap/mapview.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "data/onlinestatekeys.h"
#include "media/videowidget.h"
#include "pages/emap/emapenv.h"
#include "pages/emap/mapdocument.h"
#include "pages/emap/maplabelitem.h"
#include "pages/emap/thumbnail.h"
#include "pages/emap/viewdialog.h"
#include "widgets/logindevicetree.h"
#include "widgets/mymimedata.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QWheelEvent>

#include <cmath>

using tinyxml2::XMLElement;

// The data under this format is the map's id as decimal text; dropEvent reads it back with
// toLongLong and adds nothing when it is no number.
const char* const CMapView::kMapDragFormat = "application/x-lumora-emap-map";

namespace {
constexpr int kPanStep = 50;
// One slider step multiplies the scale by this, so steps add up as powers: three steps up give
// 1.125 * 1.125 * 1.125, about 1.42.
constexpr double kZoomStep = 1.125;
} // namespace

CMapView::CMapView(bool editable, QWidget* parent, const CEmapEnv* env)
    : QGraphicsView(parent), m_editable(editable), m_env(env)
{
    if (!m_env) {
        m_ownEnv = std::make_unique<CEmapEnv>();
        m_env = m_ownEnv.get();
    }
    setObjectName(QStringLiteral("CMapView"));
    setStyleSheet(m_env->StyleSheet(QStringLiteral("e-mapsheet.qss")));
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scaling keeps the scene point in the middle of the view where it is, so a zoom alone leaves
    // m_center valid.
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    BuildPanel();
    m_thumbnail = new CThumbnail(this);
    m_popup = new CViewDialog(this, m_env);
    m_popup->resize(300, 200);
    m_popup->SetVideoWindowIndex(m_videoIndex);
    connect(m_popup, &CViewDialog::sig_closed, this, &CMapView::OnPopupClosed);
    connect(m_thumbnail, &CThumbnail::translateto, this, &CMapView::translateto);
    // Without a map the view says how to get one, rather than stay blank.
    m_noMap = new QLabel(viewport());
    m_noMap->setObjectName(QStringLiteral("labNoMap"));
    m_noMap->setAlignment(Qt::AlignCenter);
    m_noMap->setWordWrap(true);
    m_noMap->setAttribute(Qt::WA_TransparentForMouseEvents);
    UpdateNoMapHint();
}

CMapView::~CMapView()
{
    // After the shut-down the device handle is gone: it ended the stream already.
    if (!StreamsEnded())
        EndStreams();
    // The view lets go of its scene before the scenes are deleted.
    setScene(nullptr);
    qDeleteAll(m_scenes);
}

// Closes the video window only while it plays and the pop-up has a key. The key is cleared after
// that test, so a second call closes nothing.
void CMapView::EndStreams()
{
    if (const CPlayWndInfo* record = m_env->VideoRecord(m_videoIndex);
        record && record->nPlayStatus == 1 && m_popupKey != EmapItemKey::kNone)
        m_env->CloseVideo(m_videoIndex);
    m_popupKey = EmapItemKey::kNone;
    m_popupWaitsForLogin = false;
    m_popup->hide();
}

void CMapView::BuildPanel()
{
    m_panelHost = new QWidget(this);
    m_panelHost->setObjectName(QStringLiteral("emapPanelHost"));
    auto* panel = new QWidget(m_panelHost);
    panel->setObjectName(QStringLiteral("ContralPanel"));
    panel->resize(56, 218);
    panel->setWindowTitle(QCoreApplication::translate("ContralPanel", "Form"));
    panel->setStyleSheet(QStringLiteral("QToolButton{border:1px solid rgb(102, 136, 204);border-radius:4px;}\n"
                                        "QToolButton:pressed{border-style:inset;}"));
    struct Button
    {
        const char* name;
        QRect geometry;
        // A pointer to the slot lets one loop create and connect all the buttons; a further button
        // needs only a row in the table.
        void (CMapView::*slot)();
    };
    const Button buttons[] = {
        {"up", QRect(20, 0, 16, 16), &CMapView::on_moveCenterUp},
        {"down", QRect(20, 40, 16, 16), &CMapView::on_moveCenterDown},
        {"left", QRect(10, 20, 16, 16), &CMapView::on_moveCenterLeft},
        {"right", QRect(30, 20, 16, 16), &CMapView::on_moveCenterRight},
        {"larger", QRect(20, 59, 16, 16), &CMapView::on_zoomLarger},
        {"smaller", QRect(20, 200, 16, 16), &CMapView::on_zoomSmaller},
    };
    for (const Button& b : buttons) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(b.geometry);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, b.slot);
    }
    m_slider = new QSlider(Qt::Vertical, panel);
    m_slider->setObjectName(QStringLiteral("slider"));
    m_slider->setStyleSheet(QString());
    // Between the zoom buttons without touching them.
    m_slider->setGeometry(18, 77, 21, 121);
    // Range and start value are set before the connection below, so building the panel does not
    // run on_zoomChanged. Position 50 is the neutral one: the zoom formulas raise kZoomStep to the
    // distance from it.
    m_slider->setRange(1, 100);
    m_slider->setValue(50);
    connect(m_slider, &QSlider::valueChanged, this, &CMapView::on_zoomChanged);
    m_panelHost->resize(panel->size());
    m_panelHost->move(10, 10);
}

QToolButton* CMapView::PanelButton(const char* name) const
{
    return m_panelHost->findChild<QToolButton*>(QString::fromLatin1(name));
}

void CMapView::SetVideoWindowIndex(int index)
{
    m_videoIndex = index;
    m_popup->SetVideoWindowIndex(index);
}

// ---------------------------------------------------------------- maps

void CMapView::ClearScenes()
{
    // The view is detached first. m_current and m_picture point at or into a scene and have to be
    // cleared along with the table.
    setScene(nullptr);
    qDeleteAll(m_scenes);
    m_scenes.clear();
    m_current = nullptr;
    m_picture = nullptr;
    m_thumbnail->SetPicture(QPixmap());
    UpdateNoMapHint();
}

void CMapView::SetDocument(XMLElement* mapInfo, XMLElement* imgInfo)
{
    // Alarms outlive the scenes: a reload (the editing page saved) hands those still running to
    // the new icons of the same device, channel and type.
    CEmapAlarms running = m_unplaced;
    for (const CMapScene* scene : std::as_const(m_scenes))
        for (auto it = scene->Alarms().Table().cbegin(); it != scene->Alarms().Table().cend(); ++it)
            running.Merge(it.key(), it.value());
    // Comes after the collecting loop, because the alarm tables are part of the scenes and go with
    // them.
    ClearScenes();
    m_mapInfo = mapInfo;
    m_imgInfo = imgInfo;
    // The scenes are only built, not shown: with bset false m_current stays null, and the hint is
    // visible until one of the switching methods picks a map. An element that setMapScene refuses
    // is left out.
    for (XMLElement* scene = mapInfo ? mapInfo->FirstChildElement("SCENE") : nullptr; scene;
         scene = scene->NextSiblingElement("SCENE"))
        setMapScene(scene, false, false);
    m_unplaced = CEmapAlarms();
    for (auto it = running.Table().cbegin(); it != running.Table().cend(); ++it) {
        bool placed = false;
        // ResumeAlarms stands before the || so that it runs for every scene; the other way round,
        // the first map with the icon would keep later maps from blinking.
        for (CMapScene* scene : std::as_const(m_scenes))
            placed = scene->ResumeAlarms(it.key(), it.value()) || placed;
        if (!placed)
            m_unplaced.Merge(it.key(), it.value());
    }
    if (m_picture)
        m_thumbnail->SetPicture(*m_picture);
    UpdateNoMapHint();
}

void CMapView::UpdateNoMapHint()
{
    const bool none = m_current == nullptr;
    if (none) {
        const bool pictures = m_imgInfo && m_imgInfo->FirstChildElement("IMG");
        // The editing view asks for a picture first and then for a double click on it; the plain
        // view tells an empty table of maps from one where no map has been chosen yet.
        const char* key = m_editable
            ? (pictures ? LANG_KEY("Emap.Double-click a map picture below to lay out its map.")
                        : LANG_KEY("Emap.Add a picture of the site below, then double-click it to lay out its map."))
            : (m_scenes.isEmpty()
                   ? LANG_KEY("Emap.There are no maps yet. Lay one out on the E-Map page: add a picture of the site "
                              "and place cameras on it.")
                   : LANG_KEY("Emap.Choose a map in the list."));
        m_noMap->setText(CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key)));
        PlaceNoMapHint();
    }
    m_noMap->setVisible(none);
}

void CMapView::PlaceNoMapHint()
{
    const QRect area = viewport()->rect();
    // Leaves 20 pixels on each side, up to a width of 460: a viewport of 400 gives 360, one of
    // 1000 gives 460. At 40 or less there is no room and the label keeps its old place. The height
    // follows from the width because the text wraps.
    const int width = qMin(area.width() - 40, 460);
    if (width <= 0)
        return;
    const int height = m_noMap->heightForWidth(width);
    m_noMap->setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

void CMapView::RefreshLabels()
{
    // Walks the key tables, so icons that were never entered, such as plain text labels, keep
    // their text.
    for (CMapScene* scene : std::as_const(m_scenes))
        for (QGraphicsWidget* item : scene->Items())
            if (auto* label = qobject_cast<CMapLabelItem*>(item))
                label->UpdateText();
}

XMLElement* CMapView::FindMapSource(qint64 id) const
{
    // Records without an id are skipped before the comparison; otherwise a search for -1, the
    // default handed to Int, could hit one of them.
    for (XMLElement* e = m_imgInfo ? m_imgInfo->FirstChildElement() : nullptr; e; e = e->NextSiblingElement())
        if (e->Attribute("id") && CMapDocument::Int(e, "id", -1) == id)
            return e;
    return nullptr;
}

// Builds the scene for a map element and puts it into the table. Returns 0 when done, and also for
// a null element; returns -1 when the element has no id, no picture record has that id or the
// picture does not load. bset also shows the scene, bNew also hangs the element into the document.
// All refusals come before the table is touched, so an older scene of the same id survives them.
int CMapView::setMapScene(XMLElement* nodeInfo, bool bNew, bool bset)
{
    if (!nodeInfo)
        return 0;
    if (!nodeInfo->Attribute("id"))
        return -1;
    const qint64 id = CMapDocument::Int(nodeInfo, "id");
    const XMLElement* source = FindMapSource(id);
    if (!source)
        return -1;
    auto* scene = new CMapScene(this, m_editable, m_env);
    scene->SetMapId(id);
    if (!scene->SetBackground(CMapDocument::Text(source, "image"))) {
        delete scene;
        m_picture = nullptr;
        return -1;
    }
    // Points into the scene, so it holds only as long as this scene lives.
    m_picture = &scene->Background();
    scene->LoadScene(nodeInfo);
    // An older scene of this id is replaced. If it is on screen, the view and m_current drop it
    // before it is deleted.
    if (CMapScene* old = m_scenes.take(id)) {
        if (old == m_current) {
            setScene(nullptr);
            m_current = nullptr;
        }
        delete old;
    }
    if (bset) {
        setScene(scene);
        m_current = scene;
    }
    m_scenes.insert(id, scene);
    UpdateNoMapHint();
    m_center = PictureMiddle();
    CenterOn(m_center);
    // An element that already hangs below m_mapInfo is not inserted a second time.
    if (bNew && m_mapInfo && nodeInfo->Parent() != m_mapInfo)
        m_mapInfo->InsertEndChild(nodeInfo);

    // A camera click goes two ways: out as the view's own signal and into openview. Item changes
    // go straight to the thumbnail. Qt drops these connections when the scene is deleted, so a
    // replaced scene needs no disconnecting.
    connect(scene, qOverload<qint64>(&CMapScene::itemClicked), this, qOverload<qint64>(&CMapView::itemClicked));
    connect(scene, qOverload<qint64>(&CMapScene::itemClicked), this, &CMapView::openview);
    connect(scene, qOverload<void*>(&CMapScene::itemClicked), this, qOverload<void*>(&CMapView::itemClicked));
    connect(scene, qOverload<qint64>(&CMapScene::itemDoubleClicked), this,
            qOverload<qint64>(&CMapView::itemDoubleClicked));
    connect(scene, qOverload<void*>(&CMapScene::itemDoubleClicked), this,
            qOverload<void*>(&CMapView::itemDoubleClicked));
    connect(scene, &CMapScene::itemRClicked, this, &CMapView::itemRClicked);
    connect(scene, &CMapScene::updateItems, m_thumbnail, &CThumbnail::updateItems);
    connect(scene, &CMapScene::itemChanged, this, &CMapView::mapChanged);
    return 0;
}

// Whole pixels, rounded down: a picture of 801 x 600 gives (400, 300). Without a picture it is (0,
// 0).
QPoint CMapView::PictureMiddle() const
{
    return m_picture ? QPoint(m_picture->width() / 2, m_picture->height() / 2) : QPoint();
}

// The one place where a map comes on screen together with its thumbnail. m_picture has to be set
// before ThumbnailZoom is called, which reads its width.
void CMapView::Show(CMapScene* scene, QPoint center)
{
    setScene(scene);
    m_current = scene;
    m_picture = &scene->Background();
    m_center = center;
    CenterOn(m_center);
    m_thumbnail->SetPicture(*m_picture);
    m_thumbnail->scaled(ThumbnailZoom(viewport()->width()));
    m_thumbnail->translate(m_center);
    m_thumbnail->updateItems(scene->Items());
    UpdateNoMapHint();
}

bool CMapView::switchMapScene(XMLElement* mapSource)
{
    if (!mapSource)
        return false;
    const qint64 id = CMapDocument::Int(mapSource, "id", -1);
    CMapScene* scene = m_scenes.value(id, nullptr);
    if (!scene) {
        // Remembered because a failed build can leave m_picture null. It fails before m_center is
        // moved, so Show brings the former map back at the same spot.
        CMapScene* before = m_current;
        if (setMapScene(mapSource, true, true) != 0) {
            if (before)
                Show(before, m_center);
            return false;
        }
        Show(m_current, PictureMiddle());
        return true;
    }
    // A fresh element for a map that has its scene is not needed any more.
    if (!mapSource->Parent())
        mapSource->GetDocument()->DeleteNode(mapSource);
    // Purged before Show, so the thumbnail receives a table without the icons of deleted devices.
    scene->PurgeMissingDevices();
    Show(scene, QPoint(scene->Background().width() / 2, scene->Background().height() / 2));
    return true;
}

bool CMapView::switchMapScene(CMapScene* scene, QPointF center)
{
    if (!scene)
        return false;
    const QPoint middle(scene->Background().width() / 2, scene->Background().height() / 2);
    // A null point means the middle of the picture; since QPointF calls (0, 0) null, that corner
    // cannot be asked for as a centre.
    Show(scene, center.isNull() ? middle : center.toPoint());
    return true;
}

bool CMapView::switchMapScene(qint64 id, QPointF center)
{
    return switchMapScene(m_scenes.value(id, nullptr), center);
}

// Unlike the switch by element, this never builds a scene: an unknown id does nothing. The map
// already on screen is left alone as well, so its pan position is kept.
void CMapView::ShowMap(qint64 id)
{
    CMapScene* scene = m_scenes.value(id, nullptr);
    if (!scene || scene == m_current)
        return;
    scene->PurgeMissingDevices();
    switchMapScene(scene, QPointF());
}

void CMapView::RemoveMap(qint64 id)
{
    CMapScene* scene = m_scenes.value(id, nullptr);
    if (!scene)
        return;
    if (scene == m_current) {
        setScene(nullptr);
        m_current = nullptr;
        m_picture = nullptr;
        m_thumbnail->SetPicture(QPixmap());
    }
    // Needs the living scene, because it deletes the element from the document through the scene's
    // pointer; only then can the scene itself go.
    scene->DetachElement();
    m_scenes.remove(id);
    delete scene;
    UpdateNoMapHint();
}

void CMapView::RefreshCurrentMap()
{
    if (m_current)
        m_current->PurgeMissingDevices();
}

// Puts an element onto the map on screen. On false the element has not been taken over and the
// caller has to dispose of it if it was made for this call.
bool CMapView::AddToMap(XMLElement* element, int x, int y)
{
    EmapItemKey::Key key = 0;
    if (!element || !m_current || !EmapItemKey::FromElement(element, &key))
        return false;
    // No two maps lead to each other.
    if (EmapItemKey::IsHotPoint(key)) {
        // If map 3 has a hot point to map 5, dropping map 3 onto map 5 is refused here: scene 3 is
        // looked up and holds the key of a hot point to 5. A target without a scene has no icons
        // to ask and passes.
        const CMapScene* target = m_scenes.value(EmapItemKey::Id(key), nullptr);
        if (target && target->Items().contains(EmapItemKey::HotPoint(m_current->MapId())))
            return false;
    }
    const bool added = m_current->AddDroppedItem(element, x, y);
    if (added)
        emit mapChanged();
    return added;
}

// Moves the view and the thumbnail but does not store the point; callers that want it kept set
// m_center themselves.
void CMapView::CenterOn(QPoint pos)
{
    centerOn(pos);
    m_thumbnail->translate(pos);
}

void CMapView::CenterOn(double x, double y)
{
    centerOn(x, y);
    m_thumbnail->translate(int(x), int(y));
}

// ---------------------------------------------------------------- pan and zoom

void CMapView::on_moveCenterUp()
{
    // The step is in scene units, so on screen it looks longer the further the map is zoomed in.
    m_center.ry() -= kPanStep;
    CenterOn(m_center);
}

void CMapView::on_moveCenterDown()
{
    m_center.ry() += kPanStep;
    CenterOn(m_center);
}

void CMapView::on_moveCenterLeft()
{
    m_center.rx() -= kPanStep;
    CenterOn(m_center);
}

void CMapView::on_moveCenterRight()
{
    m_center.rx() += kPanStep;
    CenterOn(m_center);
}

void CMapView::translateto(QPoint pos)
{
    m_center = pos;
    CenterOn(m_center);
}

double CMapView::ThumbnailZoom(int viewWidth) const
{
    if (!m_picture || viewWidth <= 0)
        return 1;
    // Picture width at the present zoom, measured in view widths. At zoom 50 a picture of 1600 in
    // a view of 800 gives 2; at zoom 52 it gives 1.265625 * 2, about 2.53.
    return std::pow(kZoomStep, m_zoom - 50) * m_picture->width() / viewWidth;
}

void CMapView::on_zoomChanged(int val)
{
    if (val == int(m_zoom) || val < 1 || val > 100 || !m_picture)
        return;
    // The view's scale is changed by the difference only: from 50 to 53 the factor is about 1.42,
    // and going back to 50 multiplies by its inverse.
    const double f = std::pow(kZoomStep, val - m_zoom);
    scale(f, f);
    // m_zoom is still the old value here. When an already small map shrinks further, it returns to
    // the middle of its picture: the step from 47 to 46 does so, the one from 48 to 47 does not.
    if (m_zoom < 48 && f < 1) {
        m_center = PictureMiddle();
        CenterOn(m_center);
    }
    m_zoom = val;
    {
        // Without the blocker, setValue could call this slot again from inside itself.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(val);
    }
    m_thumbnail->scaled(ThumbnailZoom(viewport()->width()));
    m_thumbnail->translate(m_center);
    emit zoomChanged(int(m_zoom));
}

void CMapView::on_zoomLarger()
{
    // The buttons and the wheel only move the slider. It keeps the value within 1 to 100, and its
    // signal does the zooming.
    m_slider->setValue(int(m_zoom) + 1);
}

void CMapView::on_zoomSmaller()
{
    m_slider->setValue(int(m_zoom) - 1);
}

void CMapView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120: 120 / 8 / 15 is 1, so a turn away from the user takes 50 to 49,
    // and one towards the user takes it to 51. The base class is not called, so the wheel does not
    // scroll.
    m_slider->setValue(int(m_zoom + (-event->angleDelta().y() / 8.0) / 15.0));
    event->accept();
}

void CMapView::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    // Still needed, because the hand drag and the items' own press handling start in the base
    // class.
    QGraphicsView::mousePressEvent(event);
}

void CMapView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    m_center += m_pressPos - event->position().toPoint();
    m_thumbnail->translate(m_center);
}

void CMapView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QSize size = event->size();
    // The aspect is height by width, so 800 x 400 gives 0.5; the test avoids dividing by zero.
    if (size.width() > 0)
        m_thumbnail->SetAspect(double(size.height()) / size.width());
    m_thumbnail->move(viewport()->width() - m_thumbnail->width(), viewport()->height() - m_thumbnail->height());
    // The base class may have shifted the visible part, so the remembered centre is set again.
    centerOn(m_center);
    if (m_picture && !m_picture->isNull())
        m_thumbnail->scaled(ThumbnailZoom(viewport()->width()));
    m_thumbnail->translate(m_center);
    PlaceNoMapHint();
}

// ---------------------------------------------------------------- drops

namespace {
// Tells the two drags that dropEvent handles itself, a node of the device tree (text "2") and a
// map picture, from those left to the base class.
bool Wanted(const QMimeData* mime)
{
    return mime
        && (mime->text() == QLatin1String("2") || mime->hasFormat(QString::fromLatin1(CMapView::kMapDragFormat)));
}
} // namespace

void CMapView::dragEnterEvent(QDragEnterEvent* event)
{
    if (Wanted(event->mimeData()))
        event->acceptProposedAction();
    else
        QGraphicsView::dragEnterEvent(event);
}

void CMapView::dragMoveEvent(QDragMoveEvent* event)
{
    if (Wanted(event->mimeData()))
        event->acceptProposedAction();
    else
        QGraphicsView::dragMoveEvent(event);
}

void CMapView::dropEvent(QDropEvent* event)
{
    // Rounded to whole scene units, because the position is stored in integer attributes.
    const QPoint at = mapToScene(event->position().toPoint()).toPoint();
    const QMimeData* mime = event->mimeData();
    if (mime->text() == QLatin1String("2")) {
        // A drag that merely carries the same text is no MyMimeData: the item stays null, kind
        // becomes -1 and nothing is added, though the drop is still accepted.
        const auto* data = qobject_cast<const MyMimeData*>(mime);
        const QTreeWidgetItem* item = data ? data->Item() : nullptr;
        const int kind = item ? item->data(0, CLoginDeviceTree::RoleKind).toInt() : -1;
        const qint64 device = item ? item->data(0, CLoginDeviceTree::RoleDevice).toLongLong() : 0;
        const int channel = item ? item->data(0, CLoginDeviceTree::RoleId).toInt() : 0;
        if ((kind == CLoginDeviceTree::NodeVideoChannel || kind == CLoginDeviceTree::NodeAlarmInput) && m_imgInfo
            && m_env->DeviceKnown(device)) {
            // tinyxml2 links only nodes made by the same document, so the new element comes from
            // the one that holds the maps.
            tinyxml2::XMLDocument* doc = m_imgInfo->GetDocument();
            XMLElement* element = doc->NewElement("IDEV");
            element->SetAttribute("id", int64_t(device));
            element->SetAttribute("channel", channel);
            element->SetAttribute("channelType", kind == CLoginDeviceTree::NodeVideoChannel ? 1 : 0);
            // A refused element hangs nowhere in the tree and is deleted here; an accepted one
            // belongs to the map from now on.
            if (!AddToMap(element, at))
                doc->DeleteNode(element);
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (mime->hasFormat(QString::fromLatin1(kMapDragFormat))) {
        bool ok = false;
        const qint64 id = mime->data(QString::fromLatin1(kMapDragFormat)).toLongLong(&ok);
        // The record is only read: the scene makes its own hot point element from it, so there is
        // nothing to delete after a refusal.
        if (XMLElement* source = ok ? FindMapSource(id) : nullptr)
            AddToMap(source, at);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    QGraphicsView::dropEvent(event);
}

// ---------------------------------------------------------------- alarms

void CMapView::on_emapAlarm(qint64 lDevId, int nChannel, int nType, int Status, int nSource)
{
    if (nType == -1) {
        AllAlarmMiss(lDevId);
        return;
    }
    // Only channels from 0 to kChannels - 1 and the types 0 (alarm input) and 1 (camera) get a
    // key; other messages are dropped.
    if (nChannel < 0 || nChannel >= EmapItemKey::kChannels || (nType != 0 && nType != 1))
        return;
    const EmapItemKey::Key key = EmapItemKey::Device(lDevId, nType, nChannel);
    // Every map that holds the icon keeps its own count.
    QList<CMapScene*> holders;
    // The map on screen goes first, so holders.first() is another map only when this one lacks the
    // icon.
    if (m_current && m_current->Item(key))
        holders.append(m_current);
    for (CMapScene* scene : std::as_const(m_scenes))
        if (scene != m_current && scene->Item(key))
            holders.append(scene);
    if (holders.isEmpty()) {
        // An icon on no map leaves the view alone; its alarm is kept for an icon placed while it
        // runs.
        if (Status == kAlarmStarted)
            m_unplaced.Start(key, nSource);
        else if (Status == kAlarmHandled)
            m_unplaced.Handle(key, nSource);
        else
            m_unplaced.End(key, nSource);
        return;
    }
    if (Status == kAlarmStarted) {
        CMapScene* first = holders.first();
        // Jumps to the alarm only while the map on screen has no alarm of its own; otherwise a
        // second alarm elsewhere would pull the view away from the first. The icon becomes the
        // centre.
        if (first != m_current && (!m_current || m_current->AlarmCount() <= 0))
            switchMapScene(first, first->Item(key)->pos());
        for (CMapScene* scene : std::as_const(holders)) {
            scene->Item(key)->start();
            scene->AlarmStarted(key, nSource);
        }
        return;
    }
    // An end without a running start of its own kind (a motion that started while disarmed and
    // ends armed) leaves the icon's other alarms blinking; so does handling one kind.
    for (CMapScene* scene : std::as_const(holders)) {
        const bool ended = Status == kAlarmHandled ? scene->AlarmHandled(key, nSource)
                                                   : scene->AlarmEnded(key, nSource);
        // The icon stops only when its last alarm is gone: with two sources running, the end of
        // one leaves it blinking and the end of the other stops it.
        if (ended && !scene->AlarmRunning(key))
            scene->Item(key)->stop();
    }
}

// Stops the blinking of the device's cameras and alarm inputs on all maps. Hot points are left out
// because their id is a map's and may equal the device's number.
void CMapView::AllAlarmMiss(qint64 lDevId)
{
    for (CMapScene* scene : std::as_const(m_scenes))
        for (auto it = scene->Items().cbegin(); it != scene->Items().cend(); ++it)
            if (!EmapItemKey::IsHotPoint(it.key()) && EmapItemKey::Id(it.key()) == lDevId)
                static_cast<CMapLabelItem*>(it.value())->stop();
}

// ---------------------------------------------------------------- pop-up video

void CMapView::openview(qint64 index)
{
    // Clicks from a scene that is not on screen are ignored; a direct call has no sender and
    // passes.
    if (sender() && sender() != m_current)
        return;
    if (!EmapItemKey::IsCamera(index))
        return; // alarm inputs and hot points open nothing
    const CPlayWndInfo* record = m_env->VideoRecord(m_videoIndex);
    // There is one video window for all cameras, so a running stream ends first, whichever camera
    // was clicked.
    if (record && record->nPlayStatus == 1) {
        m_popup->hide();
        m_env->CloseVideo(m_videoIndex);
        m_popup->ShowIdle();
    }
    // A second click on the same camera closes the pop-up's stream and opens nothing new.
    if (m_popupKey == index) {
        m_popupKey = EmapItemKey::kNone;
        m_popupWaitsForLogin = false;
        return;
    }
    m_popupWaitsForLogin = false;
    const QPoint cursor = QCursor::pos();
    // The pop-up is made 300 wide, so 150 to the left puts its middle under the cursor, 5 pixels
    // below it.
    m_popup->move(cursor.x() - 150, cursor.y() + 5);
    m_popup->show();
    m_popupKey = index;
    const qint64 device = EmapItemKey::Id(index);
    const int channel = EmapItemKey::Channel(index);
    if (!m_env->HasPreviewRight(device, channel)) {
        m_popup->ShowIdle(CInitLanguage::GetInstance()->Translate(
            QStringLiteral(LANG_KEY("Tip.No preview right for this channel."))));
        return;
    }
    // Read again after a possible CloseVideo above: a window that is not back at status 0 is not
    // opened anew.
    if (!record || record->nPlayStatus != 0)
        return;
    OpenPopupVideo(device, channel);
}

bool CMapView::OpenPopupVideo(qint64 device, int channel)
{
    m_popupWaitsForLogin = false;
    if (!m_env->DeviceKnown(device))
        return false;
    // The window is bound before the login test and before OpenVideo, so the stream has its target
    // when it starts.
    m_env->BindVideoWindow(m_videoIndex, quint64(m_popup->Video()->WindowId()));
    if (!m_env->DeviceLoggedIn(device))
        return false; // the pop-up stays empty
    m_popup->ShowVideo();
    m_env->OpenVideo(m_videoIndex, device, channel);
    return true;
}

void CMapView::OnPopupClosed()
{
    // With the key gone, the next click on the same camera opens it again instead of closing it,
    // and a login starts no video.
    m_popupKey = EmapItemKey::kNone;
    m_popupWaitsForLogin = false;
}

void CMapView::DevicesNote(const QSet<qint64>& devices, int kind)
{
    const bool deleted = kind == CDeviceWindowNote::kDeleted;
    // Only the map on screen is purged now; switching to another existing map by element or
    // through ShowMap purges that one.
    if (deleted)
        RefreshCurrentMap();
    if (m_popupKey == EmapItemKey::kNone || !devices.contains(EmapItemKey::Id(m_popupKey)))
        return;
    // The stream ends with the device; a frozen last picture would pass for live video.
    if (const CPlayWndInfo* record = m_env->VideoRecord(m_videoIndex); record && record->nPlayStatus == 1)
        m_env->CloseVideo(m_videoIndex);
    // A refused login shows the device's own reason when there is one, otherwise the general text
    // for this kind.
    const QString refused = CDeviceWindowNote::IsRefused(kind)
        ? COnlineStateKeys::RefusalWords(m_env->Store(), int(EmapItemKey::Id(m_popupKey)))
        : QString();
    m_popup->ShowIdle(refused.isEmpty() ? CDeviceWindowNote::Text(kind) : refused);
    // A deleted device ends the matter. For other notes the key is kept, so DeviceLoggedIn can
    // resume the same channel.
    if (deleted) {
        m_popupKey = EmapItemKey::kNone;
        m_popupWaitsForLogin = false;
    } else {
        m_popupWaitsForLogin = true;
    }
}

void CMapView::DeviceLoggedIn(qint64 device)
{
    // Resumes only what DevicesNote interrupted: the flag must still be set and the pop-up must
    // still stand for this device. Closing it or clicking a camera in the meantime clears the
    // flag.
    if (!m_popupWaitsForLogin || m_popupKey == EmapItemKey::kNone || EmapItemKey::Id(m_popupKey) != device)
        return;
    const CPlayWndInfo* record = m_env->VideoRecord(m_videoIndex);
    if (record && record->nPlayStatus == 0)
        OpenPopupVideo(device, EmapItemKey::Channel(m_popupKey));
}
