/*
 * Turns the child elements of one map into icons and keeps three things in step: the icons in the
 * scene, the XML elements below m_element and the key table m_items. LoadScene and AddDroppedItem
 * both go through MakeItem and then Enter, which registers the icon and links its signals; removal
 * undoes all three and drops the icon's alarms. LoadScene has to run with an element before a drop
 * can be taken. DetachElement deletes the XML while the icons still stand, so it makes them forget
 * their element pointers.
 */
#include "pages/emap/mapscene.h"

#include "pages/emap/emapenv.h"
#include "pages/emap/mapdocument.h"
#include "pages/emap/mapimageitem.h"
#include "pages/emap/maplabelitem.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneDragDropEvent>
#include <QTimer>

using tinyxml2::XMLElement;

namespace {
constexpr int kMargin = 500;
}

CMapScene::CMapScene(QObject* parent, bool editable, const CEmapEnv* env)
    : QGraphicsScene(parent), m_editable(editable), m_env(env)
{
    if (!m_env) {
        m_ownEnv = std::make_unique<CEmapEnv>();
        m_env = m_ownEnv.get();
    }
}

CMapScene::~CMapScene() = default;

bool CMapScene::SetBackground(const QString& file)
{
    const QString path = CMapDocument::PicturePath(m_env->MapsFolder(), file);
    if (path.isEmpty())
        return false;
    // The new picture is loaded before the old one is touched, so a failed load leaves both the
    // pixmap and its item as they were.
    QPixmap picture(path);
    if (picture.isNull())
        return false;
    m_background = picture;
    if (m_backgroundItem) {
        QGraphicsScene::removeItem(m_backgroundItem);
        delete m_backgroundItem;
    }
    // For an 800 x 600 picture the rectangle starts at (-500, -500) and measures 1800 x 1600. The
    // picture keeps its corner at (0, 0), so icon positions count in picture pixels.
    setSceneRect(-kMargin, -kMargin, picture.width() + 2 * kMargin, picture.height() + 2 * kMargin);
    m_backgroundItem = addPixmap(picture);
    m_backgroundItem->setPos(0, 0);
    m_backgroundItem->setZValue(-1);
    return true;
}

CMapLabelItem* CMapScene::MakeItem(XMLElement* element)
{
    if (qstrcmp(element->Name(), "IDEV") == 0)
        return new CMapLabelItem(element, m_editable, nullptr, m_env);
    return new CMapImageItem(element, m_editable, nullptr, m_env);
}

// Every item reports the same way, whether the document or a drop made it: moves included, so a
// moved icon marks the map as changed.
void CMapScene::Enter(CMapLabelItem* item, EmapItemKey::Key key)
{
    if (CMapLabelItem* old = Item(key); old && old != item)
        old->SetKey(EmapItemKey::kNone); // stays on the map, out of the table
    m_items.insert(key, item);
    item->SetKey(key);
    connect(item, qOverload<qint64>(&CMapLabelItem::Clicked), this, qOverload<qint64>(&CMapScene::itemClicked));
    connect(item, qOverload<void*>(&CMapLabelItem::Clicked), this, qOverload<void*>(&CMapScene::itemClicked));
    connect(item, qOverload<qint64>(&CMapLabelItem::RClicked), this, &CMapScene::itemRClicked);
    connect(item, qOverload<void*>(&CMapLabelItem::RClicked), this, qOverload<void*>(&CMapScene::itemClicked));
    connect(item, qOverload<qint64>(&CMapLabelItem::DoubleClicked), this,
            qOverload<qint64>(&CMapScene::itemDoubleClicked));
    connect(item, qOverload<void*>(&CMapLabelItem::DoubleClicked), this,
            qOverload<void*>(&CMapScene::itemDoubleClicked));
    // The item must not be destroyed inside its own press handling.
    connect(item, &CMapLabelItem::itemRmoved, this, qOverload<qint64>(&CMapScene::removeItem), Qt::QueuedConnection);
    connect(item, &CMapLabelItem::itemMoved, this, &CMapScene::itemChanged);
}

void CMapScene::LoadScene(XMLElement* element)
{
    m_element = element;
    if (!element)
        return;
    for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (qstrcmp(child->Name(), "IDEV") != 0 && qstrcmp(child->Name(), "IIMG") != 0)
            continue;
        CMapLabelItem* item = MakeItem(child);
        item->setPos(CMapDocument::Int(child, "posx"), CMapDocument::Int(child, "posy"));
        addItem(item);
        // An element that yields no key still becomes an icon, but it is not entered: Item cannot
        // find it and its signals are not linked.
        EmapItemKey::Key key = 0;
        if (EmapItemKey::FromElement(child, &key))
            Enter(item, key);
    }
}

bool CMapScene::AddDroppedItem(XMLElement* element, int x, int y)
{
    // A null element adds nothing and only sends the table to the listeners.
    if (!element) {
        emit updateItems(m_items);
        return true;
    }
    EmapItemKey::Key key = 0;
    if (!EmapItemKey::FromElement(element, &key) || m_items.contains(key) || !m_element)
        return false;
    // A device element goes into the map itself; a map record stays where it is, and a new IIMG
    // element with its id and name is placed instead. Nothing is inserted before the last refusal,
    // so on false the caller still owns the element.
    XMLElement* placed = element;
    if (qstrcmp(element->Name(), "IDEV") == 0) {
        element->SetAttribute("posx", x);
        element->SetAttribute("posy", y);
    } else {
        if (EmapItemKey::Id(key) == m_mapId)
            return false; // no hot point leads to its own map
        placed = element->GetDocument()->NewElement("IIMG");
        placed->SetAttribute("id", element->Attribute("id"));
        placed->SetAttribute("posx", x);
        placed->SetAttribute("posy", y);
        if (const char* name = element->Attribute("name"))
            placed->SetAttribute("name", name);
    }
    m_element->InsertEndChild(placed);
    CMapLabelItem* item = MakeItem(placed);
    item->setPos(x, y);
    addItem(item);
    Enter(item, key);
    emit updateItems(m_items);
    return true;
}

CMapLabelItem* CMapScene::Item(EmapItemKey::Key key) const
{
    return static_cast<CMapLabelItem*>(m_items.value(key, nullptr));
}

bool CMapScene::ResumeAlarms(EmapItemKey::Key key, const CEmapAlarms::Starts& starts)
{
    CMapLabelItem* item = Item(key);
    if (!item)
        return false;
    m_alarms.Merge(key, starts);
    if (m_alarms.Running(key))
        item->start();
    return true;
}

void CMapScene::removeItem(QGraphicsItem* item)
{
    auto* label = dynamic_cast<CMapLabelItem*>(item);
    if (label && label->scene() == this) {
        label->DetachElement();
        // An icon that lost its key to a later one is not the table's entry; the entry and the
        // alarms then belong to the other icon and stay.
        if (Item(label->Key()) == label) {
            m_items.remove(label->Key());
            // Its alarms leave with it: no end can reach an icon that is gone.
            m_alarms.Take(label->Key());
        }
        QGraphicsScene::removeItem(label);
        delete label;
    }
    emit itemChanged();
    emit updateItems(m_items);
}

void CMapScene::removeItem(qint64 index)
{
    if (CMapLabelItem* item = Item(index))
        removeItem(static_cast<QGraphicsItem*>(item));
}

void CMapScene::removeAll()
{
    // Each call takes the first key out of the table, which is what ends the loop; icons without
    // an entry stay.
    while (!m_items.isEmpty())
        removeItem(m_items.firstKey());
}

void CMapScene::PurgeMissingDevices()
{
    // A copy of the keys, because removeItem changes the table during the loop.
    const QList<EmapItemKey::Key> keys = m_items.keys();
    for (EmapItemKey::Key key : keys) {
        if (EmapItemKey::IsHotPoint(key))
            continue;
        if (!m_env->DeviceKnown(EmapItemKey::Id(key)))
            removeItem(key);
    }
}

void CMapScene::DetachElement()
{
    // DeleteNode frees the child elements as well, and the icons still point to them; the loop
    // below clears those pointers before an icon can use them.
    if (m_element && m_element->GetDocument())
        m_element->GetDocument()->DeleteNode(m_element);
    m_element = nullptr;
    // The items' elements went with it.
    for (QGraphicsItem* item : items())
        if (auto* label = dynamic_cast<CMapLabelItem*>(item))
            label->ForgetElement();
}

void CMapScene::AddLabel(const QString& text, QPointF pos)
{
    // Neither entered in m_items nor linked, so it is found by no key and its clicks do not reach
    // the scene's signals.
    auto* item = new CMapLabelItem(text, nullptr, m_env);
    item->setPos(pos);
    addItem(item);
}

void CMapScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}

void CMapScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}
