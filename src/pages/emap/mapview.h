#pragma once

#include "handles/streamowner.h"
#include "pages/emap/emapalarms.h"
#include "pages/emap/emapitemkey.h"
#include "pages/emap/mapscene.h"

#include <QGraphicsView>
#include <QMap>
#include <QPoint>
#include <QSet>

#include <memory>

class CEmapEnv;
class CThumbnail;
class CViewDialog;
class QLabel;
class QSlider;
class QToolButton;

// Shows one map of the map document at a time. It owns one scene per laid-out map, a panel for
// panning and zooming, the overview thumbnail and the pop-up video window. Alarmed icons blink
// and bring their map forward; a left click on a camera opens its live video in the pop-up;
// channels dragged from a device tree and map pictures dragged from the editing page's list
// become new items of the shown map. The pop-up's stream ends at the program's shut-down with
// every other window's, while the device handle still lives.
class CMapView : public QGraphicsView, public CStreamOwner
{
    Q_OBJECT
public:
    // The MIME format of a map picture dragged from the editing page's list: the map id as text.
    static const char* const kMapDragFormat;
    // What happened to an alarm (on_emapAlarm).
    enum AlarmStatus {
        kAlarmEnded = 0,
        kAlarmStarted = 1,
        kAlarmHandled = 2
    };

    CMapView(bool editable, QWidget* parent = nullptr, const CEmapEnv* env = nullptr);
    ~CMapView() override;

    void SetDocument(tinyxml2::XMLElement* mapInfo, tinyxml2::XMLElement* imgInfo);
    void ShowMap(qint64 id);
    void RemoveMap(qint64 id);
    tinyxml2::XMLElement* FindMapSource(qint64 id) const;
    void RefreshCurrentMap();
    // The operator deleted the devices or logged them out (CDeviceWindowNote::Kind). Deleted: the
    // pop-up showing one of them closes its stream, says so and forgets the camera; the shown map
    // drops their icons (the store no longer holds them). Logged out: the pop-up says so and opens
    // the camera again after the device's next login (DeviceLoggedIn).
    void DevicesNote(const QSet<qint64>& devices, int kind);
    void DeviceLoggedIn(qint64 device);
    bool AddToMap(tinyxml2::XMLElement* element, int x, int y);
    bool AddToMap(tinyxml2::XMLElement* element, QPoint pos) { return AddToMap(element, pos.x(), pos.y()); }
    void CenterOn(QPoint pos);
    void CenterOn(double x, double y);
    void SetVideoWindowIndex(int index);
    // Cameras and alarm inputs of every map named afresh (channel names come with a login).
    void RefreshLabels();
    // Shown instead of a blank view while no map is: how to get one.
    QLabel* NoMapHint() const { return m_noMap; }
    // The hint follows the shown map and the document's pictures (the page adds and removes them).
    void UpdateNoMapHint();

    CMapScene* CurrentScene() const { return m_current; }
    CMapScene* Scene(qint64 id) const { return m_scenes.value(id, nullptr); }
    QList<qint64> MapIds() const { return m_scenes.keys(); }
    double ZoomLevel() const { return m_zoom; }
    QPoint Center() const { return m_center; }
    EmapItemKey::Key PopupKey() const { return m_popupKey; }
    CThumbnail* Thumbnail() const { return m_thumbnail; }
    CViewDialog* Popup() const { return m_popup; }
    QSlider* Slider() const { return m_slider; }
    QToolButton* PanelButton(const char* name) const;
    int VideoWindowIndex() const { return m_videoIndex; }

public slots:
    int setMapScene(tinyxml2::XMLElement* nodeInfo, bool bNew = true, bool bset = true);
    bool switchMapScene(tinyxml2::XMLElement* mapSource);
    bool switchMapScene(CMapScene* scene, QPointF center);
    bool switchMapScene(qint64 id, QPointF center);
    void on_moveCenterUp();
    void on_moveCenterRight();
    void on_moveCenterDown();
    void on_moveCenterLeft();
    void on_zoomLarger();
    void on_zoomSmaller();
    void on_zoomChanged(int val);
    void translateto(QPoint pos);
    // nType: 1 camera, 0 alarm input, -1 every icon of the device; Status kAlarmStarted,
    // kAlarmHandled (the operator handled it), anything else an end; nSource: the device's alarm
    // type. The icon blinks while any of its alarms runs.
    void on_emapAlarm(qint64 lDevId, int nChannel, int nType, int Status, int nSource);
    void AllAlarmMiss(qint64 lDevId);
    void openview(qint64 index);

signals:
    void mapChanged();
    void zoomChanged(int zoom);
    void itemClicked(qint64 index);
    void itemRClicked(qint64 index);
    void itemDoubleClicked(qint64 index);
    void itemClicked(void* item);
    void itemDoubleClicked(void* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Closes the pop-up's stream and hides it; the camera is forgotten.
    void EndStreams() override;

private:
    void BuildPanel();
    void ClearScenes();
    void Show(CMapScene* scene, QPoint center);
    QPoint PictureMiddle() const;
    double ThumbnailZoom(int viewWidth) const;
    void OnPopupClosed();
    // Opens the pop-up's camera into it; false when it cannot play now (its words stay).
    bool OpenPopupVideo(qint64 device, int channel);
    void PlaceNoMapHint();

    QWidget* m_panelHost = nullptr;
    QSlider* m_slider = nullptr;
    double m_zoom = 50;
    QMap<qint64, CMapScene*> m_scenes;
    const QPixmap* m_picture = nullptr;
    CThumbnail* m_thumbnail = nullptr;
    tinyxml2::XMLElement* m_mapInfo = nullptr;
    tinyxml2::XMLElement* m_imgInfo = nullptr;
    QPoint m_pressPos;
    bool m_editable = false;
    CMapScene* m_current = nullptr;
    QPoint m_center;
    int m_videoIndex = 0;
    EmapItemKey::Key m_popupKey = EmapItemKey::kNone;
    bool m_popupWaitsForLogin = false; // its device was logged out by the operator
    CViewDialog* m_popup = nullptr;
    const CEmapEnv* m_env = nullptr;
    std::unique_ptr<CEmapEnv> m_ownEnv;
    QLabel* m_noMap = nullptr;
    // Running alarms of icons that are on no map.
    CEmapAlarms m_unplaced;
};
