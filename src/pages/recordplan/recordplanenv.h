#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class COrganizationData;
class QDialog;
class QObject;

// What the record plan page reaches outside itself: the data store, the backup program through
// the main window's backup operations and its state notice, modal questions and messages, the
// operation log and modal dialogs. Empty members mean the main window and the process-wide
// objects; tests fill them.
class CRecordPlanEnv
{
public:
    COrganizationData* store = nullptr;
    std::function<int()> backupState;            // default: CAppContext's BackupState
    std::function<void(bool timeRecord)> launch; // default: the main window's LaunchBackupProcess
    std::function<void()> startRecord;           // default: StartBackupRecord
    std::function<void()> pauseRecord;           // default: PauseBackupRecord
    std::function<void(int type)> sendProgress;  // default: slot_SendBackUpProgress
    // Calls slot whenever the backup state changes; default: the main window's sig_BackStatusChange.
    std::function<void(QObject* receiver, std::function<void()> slot)> watchState;
    std::function<bool(const QString& text)> ask;           // modal question, true on OK
    std::function<int(const QString& text)> askSaveDiscard; // unsaved edits: a CInformation::SaveChoice
    std::function<void(const QString& text)> inform;        // modal message
    std::function<void(const QString& text)> writeLog;      // default: an operation-log notice
    std::function<int(QDialog* dialog)> run;                // default: exec()
    std::function<QDateTime()> clock;

    COrganizationData* Store() const;
    int BackupState() const;
    void Launch(bool timeRecord) const;
    void StartRecord() const;
    void PauseRecord() const;
    void SendProgress(int type) const;
    void WatchState(QObject* receiver, std::function<void()> slot) const;
    // Texts are shown as given (callers translate).
    bool Ask(const QString& text) const;
    int AskSaveDiscard(const QString& text) const;
    void Inform(const QString& text) const;
    void WriteLog(const QString& text) const;
    int Run(QDialog* dialog) const;
};
