#pragma once

#include "data/deviceinfo.h"
#include "pages/devices/devicesenv.h"
#include "widgets/titledialog.h"

#include <memory>

class CAppContext;
class CFormRows;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Registers one device by hand (add mode) or changes the name and login of a registered one
// (modify mode). Stores through the main window's add and update operations; a nuvola cloud
// device goes to the logic layer instead (212 add, 214 change).
class CDeviceAddDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceAddDialog(QWidget* parent = nullptr, CDevicesEnv env = {});
    ~CDeviceAddDialog() override;

    // The size the dialog opens with: room for every field and the reserved row of each hint.
    QSize OpeningSize() const;

    // Add mode without a device; modify mode with the stored record, which is copied.
    void SetDeviceInfo(int groupId, const DEVICE_INFO* device);
    bool IsAddMode() const { return m_mode == 1; }
    const DEVICE_INFO& WorkingRecord() const { return m_record; }

    void FillGroupCombo(int orgId, QComboBox* combo, bool clear);
    // 0 hides the four hints; 1 name, 2 address, 3 port, 4 user name: hides the others and shows it.
    void ShowHintLabel(int which);
    void ResetForm();
    void SelectDeviceType(int type);

    QLineEdit* lineDeviceName = nullptr;
    QLineEdit* lineIPDomain = nullptr;
    QLineEdit* linePort = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLineEdit* linePassword = nullptr;
    QComboBox* cmbModel = nullptr;
    QComboBox* cmbMethod = nullptr;
    QComboBox* cmbType = nullptr;
    QComboBox* cmbGroup = nullptr;
    QLabel* labIPDomain = nullptr;
    QLabel* labPort = nullptr;
    QLabel* labHintDName = nullptr;
    QLabel* labHintIPName = nullptr;
    QLabel* labHintPort = nullptr;
    QLabel* labHintUName = nullptr;
    QPushButton* btnSaveContinue = nullptr;
    QPushButton* btnadd = nullptr;
    QPushButton* btnCancel = nullptr;

private slots:
    void slo_AddDevice();
    void btnCancel_click();
    void slo_cmbMethod_changed(int index);
    void slo_cmbModel_changed(int index);

private:
    void FillMethods(int sdkNo);
    void Refuse(QLabel* hint, int which, const QString& key);
    void PostCloudRequest(int code, const QString& cloudId, const QString& name);

    CDevicesEnv m_env;
    CAppContext* m_ctx;
    DEVICE_INFO m_record;
    int m_mode = 1;
    int m_groupId = 0;
    std::unique_ptr<CFormRows> m_rows;
};
