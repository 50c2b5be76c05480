/*
 * Gives the e-map code its way to the device store, the device handle, the settings object, the
 * folders and the dialogs. Store, Handle, Context and DataFolder return the member when it is set
 * and fall back to the process-wide object otherwise, and the other methods build on them, so
 * filling one member redirects its dependents too. Device ids come in as 64-bit numbers and are
 * checked against the int range before they are narrowed. The messages take language keys and
 * translate them before a replacement function or the real dialog gets the text.
 */
#include "pages/emap/emapenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsg.h"
#include "core/playwndinfo.h"
#include "core/startup.h"
#include "data/alarmsourcename.h"
#include "data/organizationdata.h"
#include "handles/devicehandle.h"
#include "logic/deviceref.h"
#include "pages/emap/editmapsources.h"
#include "pages/emap/mapdocument.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"

#include <cstring>

COrganizationData* CEmapEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

CDeviceHandle* CEmapEnv::Handle() const
{
    // The result can be null, so OpenVideo and CloseVideo test it before use.
    return handle ? handle : CDeviceHandle::GetInstance();
}

CAppContext* CEmapEnv::Context() const
{
    return context ? context : CAppContext::GetInstance();
}

QString CEmapEnv::DataFolder() const
{
    return dataFolder.isEmpty() ? Context()->strDataFolder : dataFolder;
}

QString CEmapEnv::MapsFolder() const
{
    return CMapDocument::MapsFolder(DataFolder());
}

QString CEmapEnv::DocumentPath() const
{
    return CMapDocument::PathIn(DataFolder());
}

QString CEmapEnv::ResourcePath(const QString& relative) const
{
    return Context()->strResourceFolder + relative;
}

QString CEmapEnv::StyleSheet(const QString& file) const
{
    const CAppContext* ctx = Context();
    return LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder, file);
}

bool CEmapEnv::DeviceName(qint64 device, QString& name) const
{
    // Without the range check the cast below could name the wrong device: 4294967297 would narrow
    // to 1. On this path, and for an unknown device, name keeps what the caller had in it.
    if (device <= 0 || device > INT_MAX)
        return false;
    CDeviceRef dev(Store()->GetDevice(int(device)));
    if (!dev)
        return false;
    // The length is capped at the size of the array, so a name that fills it without a terminating
    // zero is not read past its end. The address below is read the same way.
    name = QString::fromUtf8(dev->DevName, int(strnlen(dev->DevName, sizeof dev->DevName)));
    if (name.isEmpty())
        name = QString::fromUtf8(dev->Adress, int(strnlen(dev->Adress, sizeof dev->Adress)));
    return true;
}

bool CEmapEnv::ItemText(qint64 device, int channel, int channelType, QString& text) const
{
    text.clear();
    QString name;
    if (!DeviceName(device, name))
        return false;
    // For a camera the title alone decides the result: a known device whose channel has no title
    // still gives false, and the caller then has to make up its own label.
    if (channelType == 1) {
        text = Store()->GetChannelTitle(int(device), channel);
        return !text.isEmpty();
    }
    text = name + QLatin1Char(':')
        + CAlarmSourceName::Text(
               CAlarmSourceName::kAlarmInputType, channel, QString(),
               CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Emap.Alarm Channel"))));
    return true;
}

bool CEmapEnv::DeviceKnown(qint64 device) const
{
    QString name;
    // The name is thrown away; a device whose name and address are both empty still counts as
    // known.
    return DeviceName(device, name);
}

bool CEmapEnv::DeviceLoggedIn(qint64 device) const
{
    if (device <= 0 || device > INT_MAX)
        return false;
    CDeviceRef dev(Store()->GetDevice(int(device)));
    return dev && dev->LoginHandle != 0;
}

bool CEmapEnv::HasPreviewRight(qint64 device, int channel) const
{
    return device > 0 && device <= INT_MAX
        && CDeviceHandle::HasChannelRight(Context(), int(device), channel, CHANNEL_RIGHT_PREVIEW);
}

CPlayWndInfo* CEmapEnv::VideoRecord(int index) const
{
    // Every video method passes through this range check, so an index outside 0..kEmapWindows-1
    // gives null and the callers do nothing.
    return index >= 0 && index < CAppContext::kEmapWindows ? Context()->GetEmapWndInfo(index) : nullptr;
}

void CEmapEnv::BindVideoWindow(int index, quint64 windowId) const
{
    if (VideoRecord(index))
        Context()->BindEmapWndInfo(windowId, index);
}

void CEmapEnv::OpenVideo(int index, qint64 device, int channel) const
{
    CDeviceHandle* h = Handle();
    // A missing handle, a bad window index or an id outside the int range drops the request
    // silently; the caller gets no result to test.
    if (h && VideoRecord(index) && device > 0 && device <= INT_MAX)
        h->OpenRealPlay(long(device), channel, 2, index, PLAY_TYPE_EMAP, 0);
}

void CEmapEnv::CloseVideo(int index) const
{
    CPlayWndInfo* record = VideoRecord(index);
    if (!record)
        return;
    // Without the handle (the program's end) nothing can be posted: the record is let go alone.
    if (CDeviceHandle* h = Handle())
        h->CloseRealPlay(index, PLAY_TYPE_EMAP);
    else
        record->Reset();
}

bool CEmapEnv::Ask(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    return ask ? ask(text) : CInformation::Ask(text);
}

void CEmapEnv::Inform(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (inform)
        inform(text);
    else
        CInformation::Tell(text);
}

void CEmapEnv::Push(const Inner_Msg_t& msg) const
{
    if (push)
        push(msg);
    else
        Context()->PushInnerMessage(msg);
}

void CEmapEnv::Hint(const QString& key, QWidget* within) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (hint) {
        // A replacement function receives the text only; within matters just for the real notice.
        hint(text);
        return;
    }
    auto* notice = new CHintDialog(within ? within->window() : nullptr);
    notice->AddHint(text, 0);
    notice->SetCorner(within, Qt::TopRightCorner);
    notice->ShowHint();
}

bool CEmapEnv::AddPicture(QString& file, QString& name, QString& description) const
{
    // The three arguments are outputs. With the real dialog they are written only after it was
    // accepted, so a cancel leaves the caller's strings alone.
    if (addPicture)
        return addPicture(file, name, description);
    CEditMapSources::Env env;
    env.mapsFolder = MapsFolder();
    env.inform = inform;
    CEditMapSources dialog(nullptr, env);
    dialog.resize(399, 237 + CTitleDialog::kDragBand);
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    file = dialog.PicturePath();
    name = dialog.PictureName();
    description = dialog.PictureDescription();
    return true;
}
