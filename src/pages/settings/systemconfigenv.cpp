/*
 * Lets the settings dialog reach the rest of the program through members that can be swapped out.
 * A call looks at its own member first and, when that is filled, hands everything to it and does
 * nothing else. Otherwise it turns to the singleton or the real dialog at that moment, so nothing
 * is looked up before it is needed. The calls share no state and can come in any order.
 */
#include "pages/settings/systemconfigenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/storageindex.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/settings/settingsvalues.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QSoundEffect>
#include <QUrl>

int CSystemConfigEnv::MenuRight() const
{
    return menuRight ? menuRight() : CAppContext::GetInstance()->nMenuRight;
}

void CSystemConfigEnv::AskRestart() const
{
    if (askRestart) {
        askRestart();
        return;
    }
    // Without a main window the question is dropped, and the caller is not told.
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->AskRestart();
}

// There is no default to fall back on here: with the member empty the call does nothing.
void CSystemConfigEnv::ShowFloatAlarm() const
{
    if (showFloatAlarm)
        showFloatAlarm();
}

void CSystemConfigEnv::Inform(const QString& text) const
{
    if (inform) {
        inform(text);
        return;
    }
    CInformation::Tell(text);
}

bool CSystemConfigEnv::Ask(const QString& text) const
{
    return ask ? ask(text) : CInformation::Ask(text);
}

void CSystemConfigEnv::Notice(QWidget* parent, const QString& text) const
{
    if (notice) {
        notice(parent, text);
        return;
    }
    auto* hint = new CHintDialog(parent);
    hint->AddHint(text, 0);
    hint->ShowHint();
}

QString CSystemConfigEnv::ChooseBackupFile(QWidget* parent) const
{
    if (chooseBackupFile)
        return chooseBackupFile(parent);
    const CInitLanguage* lang = CInitLanguage::GetInstance();
    // The suggested name lies in the current working directory, which need not be the program's
    // own folder.
    return QFileDialog::getSaveFileName(parent, lang->Translate(QStringLiteral(LANG_KEY("Buckup"))),
                                        QDir::current().filePath(QStringLiteral("SystemConfig.ini")),
                                        lang->Translate(QStringLiteral(LANG_KEY("XML Files (*.ini)"))));
}

QString CSystemConfigEnv::ChooseRestoreFile(QWidget* parent) const
{
    if (chooseRestoreFile)
        return chooseRestoreFile(parent);
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Restore"), QString(),
                                        QStringLiteral("Config File(*.ini)"));
}

void CSystemConfigEnv::RunModal(QDialog* dialog) const
{
    if (runModal) {
        runModal(dialog);
        return;
    }
    dialog->exec();
}

// The built-in player is made on the first call that needs it and belongs to the application
// object, so that object must exist by then.
void CSystemConfigEnv::PlaySound(const QString& path) const
{
    if (playSound) {
        playSound(path);
        return;
    }
    // One effect for the program: a new preview replaces the one playing; a missing or
    // unplayable file plays nothing.
    static QSoundEffect* effect = new QSoundEffect(QCoreApplication::instance());
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
}

QString CSystemConfigEnv::ProgramPath() const
{
    return programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath;
}

bool CSystemConfigEnv::RecordDiskAway(const QString& folder) const
{
    if (recordDiskAway)
        return recordDiskAway(folder);
    // PeekInstance may give null. Without an index no disk counts as away, so there is no folder
    // to ask the operator about.
    CStorageIndex* index = CStorageIndex::PeekInstance();
    return index && index->RecordDiskAway(folder);
}

bool CSystemConfigEnv::TakeRecordDisk(const QString& folder, QString* error) const
{
    if (takeRecordDisk)
        return takeRecordDisk(folder, error);
    CStorageIndex* index = CStorageIndex::PeekInstance();
    // Without an index this returns false and leaves error as it was, so a caller cannot count on
    // finding a reason in it.
    return index && index->TakeDiskAt(folder, error);
}

QString CSystemConfigEnv::FolderProblem(const QString& path) const
{
    return folderProblem ? folderProblem(path) : CSettingsValues::FolderProblem(path);
}
