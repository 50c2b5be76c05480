#pragma once

#include "widgets/titledialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Asks where to write the device list and for the passphrase that seals its passwords. Accepts
// only with a file name and a passphrase of at least the codec's length typed twice alike.
class CDeviceExport : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceExport(QWidget* parent = nullptr);

    // The save chooser; replaceable for tests. An empty result means cancelled.
    std::function<QString(QWidget*, const QString& caption, const QString& start, const QString& filter)> saveFile;

    QString Path() const;
    QString Passphrase() const;

    QTabWidget* tabDeviceExport = nullptr;
    QLineEdit* lineLocalPath = nullptr;
    QPushButton* butFile = nullptr;
    QLineEdit* linePassphrase = nullptr;
    QLineEdit* lineConfirm = nullptr;
    QLabel* labHint = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void butFile_click();
    void btnBackup_click();
    void btnCancel_click();
};
