#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// What the settings dialog reaches outside itself: the menu right in force, the main window's
// restart question, the floating alarm window, the modal messages, the corner notice, the file
// choosers of backup and restore, the program path of the start entry, the sound player and the
// record folders' disks and the check of the settings' folders.
// Empty members mean the process-wide objects and the real dialogs; tests fill them.
class CSystemConfigEnv
{
public:
    std::function<int()> menuRight;                  // default: the settings object's
    std::function<void()> askRestart;                // default: the main window's AskRestart
    std::function<void()> showFloatAlarm;            // shows or hides the badge; default none
    std::function<void(const QString& text)> inform; // modal message with OK
    std::function<bool(const QString& text)> ask;    // modal question, true on OK
    // Corner notice; a null parent lets it outlive the dialog.
    std::function<void(QWidget* parent, const QString& text)> notice;
    std::function<QString(QWidget* parent)> chooseBackupFile;  // empty when cancelled
    std::function<QString(QWidget* parent)> chooseRestoreFile; // empty when cancelled
    std::function<void(QDialog* dialog)> runModal;             // default: exec
    std::function<void(const QString& path)> playSound;        // default: a sound effect once
    QString programPath;                                       // default: this program's file
    // Whether the disk a record folder is known by is away, and the operator's taking of the disk
    // now there as its record disk; default: the recording index's (CStorageIndex).
    std::function<bool(const QString& folder)> recordDiskAway;
    std::function<bool(const QString& folder, QString* error)> takeRecordDisk;
    // Why a path cannot be a settings folder; default: CSettingsValues::FolderProblem. Asked off
    // the window's thread.
    std::function<QString(const QString& path)> folderProblem;
    // How long the folders' look goes unanswered before the dialog names the folder it waits on.
    int folderNoticeMs = 5000;

    int MenuRight() const;
    void AskRestart() const;
    void ShowFloatAlarm() const;
    // Texts are shown as given (callers translate).
    void Inform(const QString& text) const;
    bool Ask(const QString& text) const;
    void Notice(QWidget* parent, const QString& text) const;
    QString ChooseBackupFile(QWidget* parent) const;
    QString ChooseRestoreFile(QWidget* parent) const;
    void RunModal(QDialog* dialog) const;
    void PlaySound(const QString& path) const;
    QString ProgramPath() const;
    bool RecordDiskAway(const QString& folder) const;
    bool TakeRecordDisk(const QString& folder, QString* error) const;
    QString FolderProblem(const QString& path) const;
};
