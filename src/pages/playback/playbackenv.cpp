/*
 * Routes each outside call of the playback pages either to a replacement set on the env or to the
 * real object, choosing anew at every call, so a member changed later takes effect at once. Object
 * getters such as Context() resolve first, and the calls built on them, such as log writing,
 * rights and ids, follow a replaced object without a function of their own. Requests to the device
 * go through the process-wide playback handle, and modal steps block until the operator answers.
 * The env deletes none of the objects its pointers name, so they must outlive its use.
 */
#include "pages/playback/playbackenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"
#include "data/storageindex.h"
#include "logic/playsessionmap.h"
#include "handles/devicehandle.h"
#include "mainwindow/fathertabwidget.h"
#include "handles/playbackhandle.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "pages/playback/timeclipdialog.h"
#include "widgets/organizationsignals.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>

COrganizationData* CPlaybackEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

QString CPlaybackEnv::DownloadRecord() const
{
    if (!downloadRecord.isEmpty() || store)
        return downloadRecord;
    // store is null from here on, so Store() can only give the process-wide one. An empty data
    // folder gives an empty path, not a file at the root of the disk.
    const QString folder = Store() ? Store()->DataFolder() : QString();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/UnfinishedDownloads.json");
}

CPlaySessionMap* CPlaybackEnv::Sessions() const
{
    return sessions ? sessions : CPlaySessionMap::GetInstance();
}

CStorageIndex* CPlaybackEnv::Index() const
{
    return index ? index : CStorageIndex::GetInstance();
}

CAppContext* CPlaybackEnv::Context() const
{
    return context ? context : CAppContext::GetInstance();
}

COrganizationSignals* CPlaybackEnv::WindowSignals() const
{
    // Checked before windowSignals: with followWindow false even signals set by hand are withheld,
    // so callers must be ready for null.
    if (!followWindow)
        return nullptr;
    if (windowSignals)
        return windowSignals;
    // The organisation signals, while a main window runs to emit them.
    return FatherTabWidget::Instance() ? COrganizationSignals::GetInstance() : nullptr;
}

void CPlaybackEnv::ListenWindow(QObject* receiver, const WindowListener& l) const
{
    // Unlike in WindowSignals(), the replacement comes before followWindow and is called even when
    // that is false, with the receiver unchecked.
    if (listenWindow) {
        listenWindow(receiver, l);
        return;
    }
    FatherTabWidget* w = followWindow ? FatherTabWidget::Instance() : nullptr;
    if (!w || !receiver)
        return;
    // The receiver is the connection's context object, so Qt drops the connection when it is
    // destroyed. Listening twice with the same receiver connects twice, and each notice then
    // arrives twice.
    if (l.refreshWnd)
        QObject::connect(w, &FatherTabWidget::sig_PlaybackEnableRefresWnd, receiver, l.refreshWnd);
    if (l.toolButtons)
        QObject::connect(w, &FatherTabWidget::sig_SetToolBtnEnable, receiver, l.toolButtons);
}

void CPlaybackEnv::QueryRecords(int queryId) const
{
    // Without a replacement or a handle the query is dropped and the caller is not told.
    if (queryRecords)
        queryRecords(queryId, false);
    else if (CPlaybackHandle* h = CPlaybackHandle::GetInstance())
        h->QueryRecords(queryId, false);
}

bool CPlaybackEnv::DownloadFile(Series_Play_Info_t* info, const QString& path) const
{
    if (downloadFile)
        return downloadFile(info, path);
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    // False stands both for a missing handle and for a download the handle did not take; the
    // caller can't tell them apart.
    return h && h->DownloadLocalFile(info, path);
}

bool CPlaybackEnv::DownloadByTime(Time_Play_Info_t* request, const QString& path) const
{
    if (downloadByTime)
        return downloadByTime(request, path);
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    return h && h->DownloadByTime(request, path);
}

void CPlaybackEnv::StopFile(int session) const
{
    if (stopFile)
        stopFile(session);
    else if (CPlaybackHandle* h = CPlaybackHandle::GetInstance())
        h->StopSessionByHandle(session);
}

// Ends a session through another call of the handle than StopFile() does. Neither looks at what
// the session is, so the caller must choose by the task's kind.
void CPlaybackEnv::StopByTime(int session) const
{
    if (stopByTime)
        stopByTime(session);
    else if (CPlaybackHandle* h = CPlaybackHandle::GetInstance())
        h->StopDownloadByTime(session);
}

void CPlaybackEnv::PauseDownload(int session, int kind, bool pause) const
{
    if (pauseDownload)
        pauseDownload(session, kind, pause);
    else if (CPlaybackHandle* h = CPlaybackHandle::GetInstance())
        h->PauseDownload(session, kind, pause);
}

void CPlaybackEnv::HandleReply(const Inner_Msg_t& request, const Inner_Msg_t& reply) const
{
    if (handleReply)
        handleReply(request, reply);
    else if (CPlaybackHandle* h = CPlaybackHandle::GetInstance())
        h->OnReply(request, reply);
}

void CPlaybackEnv::HandleNotify(const Inner_Msg_t& msg) const
{
    if (handleNotify)
        handleNotify(msg);
    else if (CPlaybackHandle* h = CPlaybackHandle::GetInstance())
        h->OnNotify(msg);
}

// Only callers of this getter get the handle member; the request methods above go to the
// process-wide handle even when it is set.
CPlaybackHandle* CPlaybackEnv::Handle() const
{
    return handle ? handle : CPlaybackHandle::GetInstance();
}

QString CPlaybackEnv::ChooseFile(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) const
{
    if (chooseFile)
        return chooseFile(parent, caption, folder, filter);
    // A cancelled chooser gives a null string, so callers test for empty.
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QAction* CPlaybackEnv::RunMenu(QMenu* menu, const QPoint& at) const
{
    return runMenu ? runMenu(menu, at) : menu->exec(at);
}

bool CPlaybackEnv::AskClip(VG_Record_File_Info* entry) const
{
    if (askClip)
        return askClip(entry);
    // The dialog works on a copy, so a cancelled clip leaves the caller's entry as it was. The
    // entry must not be null.
    CTimeClipDialog dialog;
    dialog.entry = *entry;
    if (dialog.exec() != 1)
        return false;
    *entry = dialog.entry;
    return true;
}

void CPlaybackEnv::Inform(const QString& key) const
{
    // Translated before InformText(), so a replacement inform receives the finished text and never
    // the key.
    InformText(CInitLanguage::GetInstance()->Translate(key));
}

void CPlaybackEnv::InformText(const QString& text) const
{
    if (inform) {
        inform(text);
        return;
    }
    CInformation box;
    box.SetText(text);
    box.exec();
}

bool CPlaybackEnv::Ask(const QString& key) const
{
    return AskText(CInitLanguage::GetInstance()->Translate(key));
}

bool CPlaybackEnv::AskText(const QString& text) const
{
    if (ask)
        return ask(text);
    return CInformation::Ask(text);
}

void CPlaybackEnv::Hint(const QString& text, int kind) const
{
    if (hint) {
        hint(text, kind);
        return;
    }
    auto* notice = new CHintDialog();
    notice->AddHint(text, kind);
    notice->ShowHint();
}

void CPlaybackEnv::WriteLog(const QString& text) const
{
    if (writeLog) {
        writeLog(text);
        return;
    }
    InnerMsgCodec::LogNotice notice;
    notice.type = InnerMsgCodec::kOperationLog;
    // Taken from Now(), so a replaced clock also stamps the log notices.
    notice.time = qint32(Now().toSecsSinceEpoch());
    notice.text = text.toUtf8();
    Context()->PushInnerMessage(InnerMsgCodec::Encode(notice));
}

void CPlaybackEnv::OpenUrl(const QUrl& url) const
{
    if (openUrl)
        openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

QDateTime CPlaybackEnv::Now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

bool CPlaybackEnv::HasChannelRight(int device, int channel, int right) const
{
    return CDeviceHandle::HasChannelRight(Context(), device, channel, right);
}

int CPlaybackEnv::NextId() const
{
    // Envs that share a context draw from one sequence.
    return Context()->NextGuiSeqId();
}
