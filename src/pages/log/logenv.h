#pragma once

#include "widgets/information.h"

#include <QString>

#include <functional>

class COrganizationData;
class CProcessInfoDb;
class QWidget;

// What the log page reaches outside itself: the device store, the record database, the modal
// messages, the save-file chooser and the program that opens an exported file. Empty members mean
// the process-wide objects and the real dialogs; tests fill them.
class CLogEnv
{
public:
    COrganizationData* store = nullptr;
    CProcessInfoDb* db = nullptr;                           // default: the store's record database
    std::function<void(const QString& text)> inform;        // modal message with OK
    std::function<bool(const QString& text)> ask;           // modal question, true on OK
    std::function<QString(QWidget* parent)> chooseSaveFile; // empty when cancelled
    std::function<void(const QString& path)> openFile;      // default: the desktop's program for it

    COrganizationData* Store() const;
    CProcessInfoDb* Db() const;
    // Texts are shown as given (callers translate).
    void Inform(const QString& text) const;
    // The kind picks the box's icon.
    bool Ask(const QString& text, CInformation::MessageKind kind = CInformation::KindWarning) const;
    QString ChooseSaveFile(QWidget* parent) const;
    void OpenFile(const QString& path) const;
};
