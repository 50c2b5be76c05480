#pragma once

#include "pages/emap/emapalarms.h"
#include "pages/emap/emapitemkey.h"

#include <QGraphicsScene>
#include <QMap>
#include <QPixmap>

#include <memory>

class CEmapEnv;
class CMapLabelItem;
class QGraphicsPixmapItem;

using EmapItems = QMap<EmapItemKey::Key, QGraphicsWidget*>;

// The graphics scene of one map: the map picture as background (the scene reaches 500 pixels
// beyond each edge), one item per camera, alarm input and hot point of the map's SCENE element,
// and the table that finds each item by its key. It adds dropped elements, removes items with
// their elements and gathers the items' signals into its own.
class CMapScene : public QGraphicsScene
{
    Q_OBJECT
public:
    CMapScene(QObject* parent, bool editable, const CEmapEnv* env = nullptr);
    ~CMapScene() override;

    // Loads the picture of the maps folder; false (nothing changed) when it does not load or the
    // name is not a bare file name.
    bool SetBackground(const QString& file);
    const QPixmap& Background() const { return m_background; }
    const EmapItems& Items() const { return m_items; }
    tinyxml2::XMLElement* SceneElement() const { return m_element; }
    void LoadScene(tinyxml2::XMLElement* element);
    // A dropped device element ("IDEV", then owned by the document) or map record (a hot point is
    // made from it) at scene point (x, y); false when refused: no id, a key the map has, a hot
    // point to the map itself.
    bool AddDroppedItem(tinyxml2::XMLElement* element, int x, int y);
    bool AddDroppedItem(tinyxml2::XMLElement* element, QPoint pos) { return AddDroppedItem(element, pos.x(), pos.y()); }
    // Removes the icons (and elements) of devices the data store no longer knows.
    void PurgeMissingDevices();
    // Removes the scene's element from the document.
    void DetachElement();
    void AddLabel(const QString& text, QPointF pos);
    CMapLabelItem* Item(EmapItemKey::Key key) const;

    qint64 MapId() const { return m_mapId; }
    void SetMapId(qint64 id) { m_mapId = id; }
    // The alarms running on the map's icons (counted as CEmapAlarms says).
    int AlarmCount() const { return m_alarms.Total(); }
    const CEmapAlarms& Alarms() const { return m_alarms; }
    void AlarmStarted(EmapItemKey::Key key, int source) { m_alarms.Start(key, source); }
    // False when no start of that icon and source was running.
    bool AlarmEnded(EmapItemKey::Key key, int source) { return m_alarms.End(key, source); }
    bool AlarmHandled(EmapItemKey::Key key, int source) { return m_alarms.Handle(key, source); }
    bool AlarmRunning(EmapItemKey::Key key) const { return m_alarms.Running(key); }
    // The icon of the key takes over alarms that ran before it was made, and blinks; false when
    // the map has no such icon.
    bool ResumeAlarms(EmapItemKey::Key key, const CEmapAlarms::Starts& starts);

public slots:
    void removeItem(qint64 index);
    void removeItem(QGraphicsItem* item);
    void removeAll();

signals:
    void itemClicked(qint64 index);
    void itemRClicked(qint64 index);
    void itemDoubleClicked(qint64 index);
    void itemClicked(void* item);
    void itemDoubleClicked(void* item);
    void itemChanged();
    void updateItems(const EmapItems& items);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    CMapLabelItem* MakeItem(tinyxml2::XMLElement* element);
    void Enter(CMapLabelItem* item, EmapItemKey::Key key);

    QPixmap m_background;
    QGraphicsPixmapItem* m_backgroundItem = nullptr;
    tinyxml2::XMLElement* m_element = nullptr;
    EmapItems m_items;
    bool m_editable = false;
    qint64 m_mapId = 0;
    CEmapAlarms m_alarms;
    const CEmapEnv* m_env = nullptr;
    std::unique_ptr<CEmapEnv> m_ownEnv;
};
