/*
 * Routes what the record plan page needs from the rest of the program through replaceable hooks. A
 * hook that is set takes the call alone; otherwise it goes to the program's own store, application
 * context, main tab widget or message dialogs. The hooks are looked at on each call, so an
 * environment without them needs no setup.
 */
#include "pages/recordplan/recordplanenv.h"

#include "core/appcontext.h"
#include "core/innermsg.h"
#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"
#include "mainwindow/fathertabwidget.h"
#include "widgets/information.h"

#include <QDialog>

COrganizationData* CRecordPlanEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

int CRecordPlanEnv::BackupState() const
{
    return backupState ? backupState() : CAppContext::GetInstance()->nBackupState.load();
}

// With neither a hook nor a main tab widget the request is dropped silently; StartRecord,
// PauseRecord and SendProgress behave the same way.
void CRecordPlanEnv::Launch(bool timeRecord) const
{
    if (launch)
        launch(timeRecord);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->LaunchBackupProcess(timeRecord);
}

void CRecordPlanEnv::StartRecord() const
{
    if (startRecord)
        startRecord();
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->StartBackupRecord();
}

void CRecordPlanEnv::PauseRecord() const
{
    if (pauseRecord)
        pauseRecord();
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->PauseBackupRecord();
}

void CRecordPlanEnv::SendProgress(int type) const
{
    if (sendProgress)
        sendProgress(type);
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->slot_SendBackUpProgress(type);
}

void CRecordPlanEnv::WatchState(QObject* receiver, std::function<void()> slot) const
{
    if (watchState)
        watchState(receiver, std::move(slot));
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        QObject::connect(w, &FatherTabWidget::sig_BackStatusChange, receiver, std::move(slot));
}

bool CRecordPlanEnv::Ask(const QString& text) const
{
    return ask ? ask(text) : CInformation::Ask(text);
}

int CRecordPlanEnv::AskSaveDiscard(const QString& text) const
{
    return askSaveDiscard ? askSaveDiscard(text) : CInformation::AskSaveDiscard(text);
}

void CRecordPlanEnv::Inform(const QString& text) const
{
    if (inform)
        inform(text);
    else
        CInformation::Tell(text);
}

void CRecordPlanEnv::WriteLog(const QString& text) const
{
    // A log hook replaces the notice entirely: nothing is pushed to the application context then.
    if (writeLog) {
        writeLog(text);
        return;
    }
    InnerMsgCodec::LogNotice notice;
    notice.type = InnerMsgCodec::kOperationLog;
    // The time is sent as whole seconds since 1970, taken from the clock hook if there is one.
    notice.time = qint32((clock ? clock() : QDateTime::currentDateTime()).toSecsSinceEpoch());
    notice.text = text.toUtf8();
    CAppContext::GetInstance()->PushInnerMessage(InnerMsgCodec::Encode(notice));
}

int CRecordPlanEnv::Run(QDialog* dialog) const
{
    // Without a hook this blocks in the dialog's own event loop and returns its result code. The
    // dialog is not deleted here, so it stays with the caller.
    return run ? run(dialog) : dialog->exec();
}
