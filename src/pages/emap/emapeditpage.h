#pragma once

#include "pages/emap/emapenv.h"

#include <QVector>
#include <QWidget>

#include <memory>

namespace tinyxml2 {
class XMLElement;
}
class CListWidgetWithDrag;
class CLoginDeviceTree;
class CMapDocument;
class CMapView;
class CMyListWidgetItem;
class QLineEdit;
class QListWidgetItem;
class QToolButton;
class QVBoxLayout;

// The e-map page: maps are made from pictures and laid out here, and only here is the map
// document written. The device tree (channels and alarm inputs to drag onto the map), the map in
// an editing view under its name, the strip of map pictures (open one, drag one onto the map as
// a hot point, remove one from its menu), and Save, Clear and Recover.
class CEMapEditPage : public QWidget
{
    Q_OBJECT
public:
    explicit CEMapEditPage(QWidget* parent = nullptr, CEmapEnv env = {});
    ~CEMapEditPage() override;

    void InitMapDocument();
    void LoadMapSources();
    bool Modified() const { return m_modified; }
    CMapView* View() const { return m_view.get(); }
    CMapDocument* Document() const { return m_doc.get(); }
    CListWidgetWithDrag* Strip() const { return mapSourceList; }
    CLoginDeviceTree* DeviceTree() const { return m_deviceTreeWidget; }
    QString MapName() const;
    // Saves the document; false (and the operator told) when it could not be written.
    bool Save();

signals:
    void sig_updateMap();

public slots:
    // Asks whether to save unsaved changes; OK saves, Cancel goes back to the file.
    void onShowWaringMesaage();
    void slot_delDevice(long deviceId, long orgId);
    // Cameras and alarm inputs on the maps named afresh (channel names come with a login).
    void RefreshNames();
    void slot_delDevices(const QVector<int>& deviceIds);
    void on_newMapSource_clicked();
    void on_saveBtn_clicked();
    void on_clearBtn_clicked();
    void on_backBtn_clicked();
    void on_mapSourceList_itemActivated(QListWidgetItem* item);
    void switchMapScene(tinyxml2::XMLElement* pMapSource);
    void mapItemClicked(void* point);
    void listItemRclicked(CMyListWidgetItem* item);
    void removeMapSource();
    void onMapChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void AddEntry(tinyxml2::XMLElement* record);
    void FollowHotPoint(qint64 key);

    CEmapEnv m_env;
    CLoginDeviceTree* m_deviceTreeWidget = nullptr;
    std::unique_ptr<CMapView> m_view;
    std::unique_ptr<CMapDocument> m_doc;
    QVBoxLayout* mapviewLayout = nullptr;
    QLineEdit* m_leMapName = nullptr;
    CListWidgetWithDrag* mapSourceList = nullptr;
    QToolButton* newMapSource = nullptr;
    QToolButton* saveBtn = nullptr;
    QToolButton* clearBtn = nullptr;
    QToolButton* backBtn = nullptr;
    QToolButton* cancelBtn = nullptr;
    bool m_ctrl = false;
    bool m_modified = false;
};
