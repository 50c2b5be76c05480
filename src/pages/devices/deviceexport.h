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

    // Parts the device-list dialogs share: a field label and a line edit at a row of a form.
    static QLabel* FormLabel(QWidget* parent, const char* name, int y, const char* key);
    static QLineEdit* FormEdit(QWidget* parent, const char* name, int y, bool secret);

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
