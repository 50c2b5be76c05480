#pragma once

#include "pages/tour/tourenv.h"
#include "widgets/titledialog.h"

class CLoginDeviceTree;
class CPortTable;
class CQuadrix;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class XMLTask;

// Composes one task of a tour plan: its name, time and split, and for each window the ring of
// channels shown there. Channels are dropped from the device tree onto the windows; the table
// lists the active window's channels (working copy, saved into the task when another window
// becomes active and at OK). Works directly on the task it is given; the caller keeps or drops it.
class CTaskEditDialog : public CTitleDialog
{
    Q_OBJECT
public:
    enum Column {
        ColNo = 0,
        ColDevice,
        ColChannel,
        ColDwell,
        ColStream,
        ColOperation,
        ColumnCount
    };

    explicit CTaskEditDialog(QWidget* parent = nullptr, CTourEnv env = {});

    void SetTask(XMLTask* task);
    XMLTask* Task() const { return m_task; }

    CQuadrix* Grid() const { return m_pQuadrix; }
    CPortTable* Table() const { return tableWidget; }
    CLoginDeviceTree* DeviceTree() const { return m_pTree; }
    QLineEdit* lineTaskName = nullptr;
    QLineEdit* lineTaskTime = nullptr;
    QLineEdit* lineStayTime = nullptr;
    QComboBox* cmbStream = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void slot_wndNumberChanged(int n);
    void slot_updateTable();
    void slot_saveTable(int window);
    void slot_DragEvent(QTreeWidgetItem* item, int window);
    void slot_btnOkclick();
    void slot_btnCancelclick();
    void slot_ChangeWnd(int from, int to);
    void btnup_click();
    void btndown_click();
    void btnDelete_click();

private:
    void BuildForm();
    void RefreshMarks();
    void AppendRow(int device, const QString& deviceName, int channel, int dwell, int stream);
    int RowOf(QObject* button) const;
    void SwapRows(int a, int b);
    QString StreamText(int stream) const;

    CTourEnv m_env;
    CQuadrix* m_pQuadrix = nullptr;
    CLoginDeviceTree* m_pTree = nullptr;
    CPortTable* tableWidget = nullptr;
    XMLTask* m_task = nullptr;
};
