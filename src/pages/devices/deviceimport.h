#pragma once

#include "widgets/titledialog.h"

class CFileLineEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Asks for a device-list file (and its passphrase when it has one) or for a P2P account whose
// devices are to be imported. The caller reads the tab, path, passphrase and account after exec().
class CDeviceImport : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceImport(QWidget* parent = nullptr);

    int CurrentTab() const;
    QString Path() const;
    QString Passphrase() const;
    QString UserName() const;
    QString Password() const;

    QTabWidget* tabDeviceImport = nullptr;
    CFileLineEdit* lineLocalPath = nullptr;
    QLineEdit* linePassphrase = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLineEdit* linePassword = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnImport_click();
    void btnCancel_click();
};
