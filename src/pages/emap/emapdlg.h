#pragma once

#include "pages/emap/emapenv.h"
#include "widgets/titledialog.h"

#include <QIcon>
#include <QList>
#include <QVector>
#include <QRect>

#include <memory>

namespace tinyxml2 {
class XMLElement;
}
class CMapDocument;
class CMapView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The operator's floating e-map window: a tree of the laid-out maps with the cameras, alarm
// inputs and hot points on each, beside a read-only map view. It reads the map document into a
// document of its own and never writes it; alarms reach it through its two entry points, from
// any thread, and are handled on its own.
class CEMapDlg : public CTitleDialog
{
    Q_OBJECT
public:
    // Tree row data, column 0.
    static constexpr int RoleKind = Qt::UserRole + 1; // "SCENE", "IDEV" or "IIMG"
    static constexpr int RoleId = Qt::UserRole + 2;   // map id, device id, target map id
    static constexpr int RolePosX = Qt::UserRole + 3;
    static constexpr int RolePosY = Qt::UserRole + 4;
    static constexpr int RoleChannel = Qt::UserRole + 5;     // camera or alarm input rows, from 0
    static constexpr int RoleChannelType = Qt::UserRole + 6; // 1 camera, 0 alarm input

    // Width of the map list: it widens to its longest row, up to a share of the window.
    static constexpr int kTreeWidth = 210;

    explicit CEMapDlg(QWidget* parent = nullptr, CEmapEnv env = {});
    ~CEMapDlg() override;

    // Where the window first opens: its own size, but no more than four fifths of the owner's
    // area (never smaller than minimum, never larger than the owner), centred on the owner; so
    // the main window stays in sight around it.
    static QRect PlaceOver(const QRect& owner, QSize preferred, QSize minimum);

    // The window the program built (null before and after).
    static CEMapDlg* Instance();

    // Any thread: an alarm of a camera (nType 1) or alarm input (0) starts (Status 1) or ends;
    // nSource is the device's alarm type, so an end ends only the alarm of its own kind.
    void EmitEmapAlarm(qint64 lDevId, int nChannel, int nType, int Status, int nSource);
    // Any thread: every blinking icon of the device stops.
    void EmitDeviceAlarmsCleared(qint64 lDevId);
    // Any thread: the operator handled the alarm of that kind (nSource), so it blinks no more.
    void EmitAlarmHandled(qint64 lDevId, int nChannel, int nType, int nSource);

    void LoadMapInfo();
    CMapView* View() const { return m_view; }
    QTreeWidget* Tree() const { return m_structureTree; }

signals:
    void sig_emapAlarm(qint64 lDevId, int nChannel, int nType, int Status, int nSource);

public slots:
    void slot_ShowEmap();
    void onTreeItemClicked(QTreeWidgetItem* item);
    void onEmapAlarm(qint64 lDevId, int nChannel, int nType, int Status, int nSource);
    void onUpdateMap();
    void mapItemClicked(void* item);
    void slot_DelDevice(long lDevID, long lOrgID);
    void slot_DelDevices(const QVector<int>& deviceIds);
    void slot_DelGroupOrg(long lOrgID);
    // The operator deleted devices or logged them out (CDeviceWindowNote::Kind): rows, icons and
    // the pop-up video follow.
    void slot_DeviceWindowsNote(const QVector<int>& deviceIds, int kind);
    // Cameras and alarm inputs named afresh, in the list and on the maps (channel names come with a
    // device's login).
    void RefreshNames();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddMapRow(tinyxml2::XMLElement* scene);
    // The tree as wide as its longest row (expanded or not), within its share of the window.
    void FitTree();
    // A window with maps never opens on an empty view: the first map that can be shown.
    void ShowFirstMap();
    // Removes the device rows for which drop() holds; true when any went.
    template <typename Drop>
    bool RemoveDeviceRows(Drop drop);

    CEmapEnv m_env;
    QTreeWidget* m_structureTree = nullptr;
    QWidget* m_mapWidget = nullptr;
    QVBoxLayout* m_mapLayout = nullptr;
    CMapView* m_view = nullptr;
    QList<qint64> m_placed;
    std::unique_ptr<CMapDocument> m_doc;
    QToolButton* m_toggle = nullptr;
    QIcon m_mapIcon;
    QIcon m_deviceIcon;
    QIcon m_alarmInputIcon;
    bool m_placedOnce = false;
};
