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
    // The save chooser, opened on the suggested path; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& suggested)> chooseSaveFile;
    std::function<void(const QString& path)> openFile;      // default: the desktop's program for it

    COrganizationData* Store() const;
    CProcessInfoDb* Db() const;
    // Texts are shown as given (callers translate).
    void Inform(const QString& text) const;
    // The kind picks the box's icon.
    bool Ask(const QString& text, CInformation::MessageKind kind = CInformation::KindQuestion) const;
    QString ChooseSaveFile(QWidget* parent, const QString& suggested) const;
    // Where the first export of a session is suggested: the desktop folder, or the home folder
    // where there is none.
    static QString DefaultExportFolder();
    void OpenFile(const QString& path) const;
};
