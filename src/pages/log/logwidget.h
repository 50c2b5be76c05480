#pragma once

#include "pages/log/logenv.h"
#include "pages/log/logexport.h"

#include <QDateTime>
#include <QVector>
#include <QWidget>

class CMyThread;
class CPortTable;
class CTurePageWidget;
class DefDateTimeEdit;
class QComboBox;
class QLabel;
class QPushButton;

// The log page: the operation or alarm log of the logged-in user searched by time (and, for
// alarms, by type and device) into a numbered table under the paging bar, and the table
// exported to an XML file on a worker thread. It follows the device list while it exists.
class CLogWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CLogWidget(QWidget* parent = nullptr, CLogEnv env = {});
    ~CLogWidget() override;

    CPortTable* Table() const { return tableWidget; }

signals:
    // The export's outcome, from the worker: CLogExport::Result.
    void sig_results(int result);

public slots:
    void slot_cmbLogTypeChanged(int index);
    void slot_btnSearchClick();
    void slot_addDevice(long deviceId);
    void slot_addDevices(const QVector<int>& deviceIds);
    void slot_delDevice(long deviceId, long orgId);
    void slot_delDevices(const QVector<int>& deviceIds);
    void slot_UpDateDevice(long deviceId);
    void slot_btnBackup();
    void slot_results(int result);
    void slot_tabClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void SetTexts();
    void ApplyStyle();
    void FillCombos();
    void ResetTable();
    void FitColumns();
    void ShowRows(const QVector<QStringList>& rows);
    int DeviceItem(long deviceId) const;
    static void ExportThread(void* arg);
    QString Tr(const char* key) const;

    CLogEnv m_env;
    CMyThread* m_exportThread = nullptr;
    QString m_fileName;
    // What the rows shown came from, for the name an export suggests, and the folder the last
    // export went to.
    QString m_searchKind;
    QDateTime m_searchFrom;
    QDateTime m_searchTo;
    QString m_exportFolder;
    CLogExport::Snapshot m_exportRows; // copied on the GUI thread before the worker starts
    int m_hiddenTab = 1;

    QWidget* tabWidget = nullptr;
    QPushButton* btnClient = nullptr;
    QPushButton* btnDevice = nullptr;
    QLabel* labStartTime = nullptr;
    DefDateTimeEdit* dteStartTime = nullptr;
    QLabel* labLogType = nullptr;
    QComboBox* cmbLogType = nullptr;
    QLabel* labDeviceType = nullptr;
    QComboBox* cmbDeviceType = nullptr;
    QLabel* labDevice = nullptr;
    QComboBox* cmbDevice = nullptr;
    QPushButton* btnSearch = nullptr;
    QLabel* labLastTime = nullptr;
    DefDateTimeEdit* dteLastTime = nullptr;
    QLabel* labAlarm = nullptr;
    QComboBox* cmbAlarm = nullptr;
    QPushButton* btnBackup = nullptr;
    QLabel* labCut = nullptr;
    CPortTable* tableWidget = nullptr;
    CTurePageWidget* TurePageWnd = nullptr;
    QWidget* centralWidget = nullptr;
};
