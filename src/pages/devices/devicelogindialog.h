#pragma once

#include "pages/devices/devicesenv.h"
#include "widgets/titledialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the user name, password and group of the devices added from a LAN search. Stores
// nothing; the caller reads the three results after exec() returned 1.
class CDeviceLogindialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceLogindialog(QWidget* parent = nullptr, CDevicesEnv env = {});
    ~CDeviceLogindialog() override;

    QString GetUserName() const { return m_userName; }
    QString GetPassword() const { return m_password; }
    qint64 GetGroupId() const { return m_groupId; }
    void FillGroupCombo(int orgId, QComboBox* combo, bool clear);

    QLineEdit* lineUserName = nullptr;
    QLineEdit* linePassword = nullptr;
    QComboBox* cmbGroup = nullptr;
    QLabel* labHintUserName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOk_click();
    void btnCancel_click();

private:
    CDevicesEnv m_env;
    QString m_userName;
    QString m_password;
    qint64 m_groupId = 0;
};
