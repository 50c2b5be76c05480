#include "mainwindow/organizationservice.h"

#include "core/devicewindownote.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/onlinestatekeys.h"
#include "data/organizationdata.h"
#include "handles/requesthandles.h"
#include "logic/deviceref.h"
#include "mainwindow/logservice.h"
#include "widgets/organizationsignals.h"

#include <QThread>
#include <QVector>
#include <QtDebug>

#include <cstring>
#include <vector>

COrganizationService::COrganizationService(Host host, COrganizationSignals* announcer)
    : m_host(std::move(host)), m_signals(announcer ? announcer : COrganizationSignals::GetInstance()),
      m_changeLog(m_host.clock)
{
    // Operation records go kept nowhere or dropped without a change of this service: they are told
    // then, not with the next change. The notice comes on any thread: it is told on the GUI thread.
    if (!m_host.tell || (!m_host.later && !m_host.onGuiThread))
        return;
    m_noticeStore = COrganizationData::GetInstance();
    m_noticeStore->ProcessInfoDb().Pending().SetNotice(this, [this] { Later([this] { Said(0); }); });
}

COrganizationService::~COrganizationService()
{
    if (m_noticeStore && COrganizationData::IsInstance(m_noticeStore))
        m_noticeStore->ProcessInfoDb().Pending().ClearNotice(this);
}

void COrganizationService::Later(std::function<void()> fn)
{
    if (m_host.later)
        m_host.later(std::move(fn));
    else if (m_host.onGuiThread)
        m_host.onGuiThread(std::move(fn));
    else
        fn();
}

int COrganizationService::PostDeviceRequest(int code, int kind, int deviceId, int value, int arg2)
{
    Inner_Msg_t msg = InnerMsgCodec::Encode(InnerMsgCodec::LoginControl{code, deviceId, value, arg2});
    msg.kind = kind;
    return m_host.post ? m_host.post(&msg) : 0;
}

void COrganizationService::AutoLogin(int deviceId)
{
    if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
        h->AutoLoginDevice(deviceId);
    else
        PostDeviceRequest(InnerMsgCode::kAddRetryLogin, MSG_KIND_NOTIFY, deviceId);
}

void COrganizationService::AutoLoginAllDevices()
{
    COrganizationData* store = COrganizationData::GetInstance();
    QVector<int> ids;
    COrganizationData::DeviceWalk walk(store);
    for (const DEVICE_INFO* dev = walk.First(); dev; dev = walk.Next())
        ids.append(dev->ID);
    for (int id : ids)
        AutoLogin(id);
}

void COrganizationService::CloseDeviceAndLogout(int deviceId, int loginHandle, int sdk)
{
    // The handle resets the windows that show the device: on the GUI thread, whoever asks.
    if (!CRequestHandles::GetDevice()) { // no live window can show it without the device handle
        PostDeviceRequest(InnerMsgCode::kLogoutDevice, MSG_KIND_NOTIFY, deviceId, loginHandle, sdk);
        return;
    }
    auto call = [deviceId, loginHandle, sdk] {
        if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
            h->CloseDeviceAndLogout(deviceId, loginHandle, sdk);
    };
    if (m_host.onGuiThread)
        m_host.onGuiThread(call);
    else
        call();
}

void COrganizationService::RemoveFromLoginList(int deviceId)
{
    if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
        h->RemoveFromLoginList(deviceId);
    else
        PostDeviceRequest(InnerMsgCode::kRemoveRetryLogin, MSG_KIND_NOTIFY, deviceId);
}

void COrganizationService::RefreshLoginEntry(int deviceId)
{
    if (CRequestHandles::Device* h = CRequestHandles::GetDevice())
        h->RefreshLoginEntry(deviceId);
    else
        PostDeviceRequest(InnerMsgCode::kRefreshLoginState, MSG_KIND_NOTIFY, deviceId);
}

void COrganizationService::ReleaseAlarms(const QVector<int>& deviceIds)
{
    // A removed device ends no alarm: the alarm handle lets its alarms go as at a session's end,
    // with an end for each one the linkage had started. Called once the store no longer holds the
    // devices, when their reports are no longer followed, so none of theirs can start after this.
    if (CRequestHandles::Alarm* h = CRequestHandles::GetAlarm())
        for (int id : deviceIds)
            h->PushAlarmMessage(InnerMsgCodec::Encode(InnerMsgCodec::DeviceState{NOTIFY_LOGIN_STATE, id, 0}));
}

int COrganizationService::AddDevice(DEVICE_INFO device, const QString& record)
{
    const CDeviceChangeLog::Ticket ticket = m_changeLog.Propose({m_changeLog.Added(device, record)});
    const int id = COrganizationData::GetInstance()->AddDevice(&device);
    // A device data.xml could not take stays, as a delete does: its record waits for the write.
    const int saved = m_changeLog.Made(ticket, {id > 0}, true);
    if (id <= 0)
        return -1;
    emit m_signals->sig_AddDevice(id);
    AutoLogin(id);
    return Said(saved);
}

int COrganizationService::AddDevices(QVector<DEVICE_INFO>& devices, QVector<int>* results,
                                     const std::function<void(int done, int total)>& progress,
                                     const QStringList& records)
{
    QVector<CDeviceChangeLog::Record> proposed;
    for (int i = 0; i < devices.size(); ++i)
        proposed.append(m_changeLog.Added(devices[i], records.value(i)));
    const CDeviceChangeLog::Ticket ticket = m_changeLog.Propose(proposed);
    QVector<int> out;
    const int r = COrganizationData::GetInstance()->AddDevices(devices, &out);
    QVector<bool> made(devices.size(), false);
    for (int i = 0; r == 0 && i < out.size(); ++i)
        made[i] = out[i] > 0;
    m_changeLog.Made(ticket, made, r == 0);
    if (r != 0)
        return r;
    // Announced a slice at a time: the trees and lists grow once per slice, not once per device,
    // and the progress shows (and the window answers) between slices.
    QVector<int> slice;
    slice.reserve(kAnnounceSlice);
    for (int i = 0; i < out.size(); ++i) {
        if (out[i] > 0)
            slice.append(out[i]);
        if (slice.size() < kAnnounceSlice && i + 1 < out.size())
            continue;
        if (!slice.isEmpty())
            emit m_signals->sig_AddDevices(slice);
        for (int id : slice)
            AutoLogin(id);
        slice.clear();
        if (progress)
            progress(i + 1, int(out.size()));
    }
    if (results)
        *results = out;
    Said(0);
    return 0;
}

int COrganizationService::DeleteDevice(DEVICE_INFO device)
{
    COrganizationData* store = COrganizationData::GetInstance();
    const bool held = CDeviceRef(store->GetDevice(device.ID)).get() != nullptr;
    const int state = store->GetDeviceState(device.ID);
    if (device.LoginHandle != 0 || state == 3)
        CloseDeviceAndLogout(device.ID, device.LoginHandle, device.DevFac);
    emit m_signals->sig_DelDevTreeItem(device.ID, true);
    emit m_signals->sig_DelDevice(device.ID, device.OrgID);
    RemoveFromLoginList(device.ID);
    QThread::msleep(5);
    QVector<CDeviceChangeLog::Record> deleted;
    if (held)
        deleted.append(CDeviceChangeLog::Deleted(device));
    const CDeviceChangeLog::Ticket ticket = m_changeLog.Propose(deleted);
    store->DeleteDevice(device.ID);
    ReleaseAlarms({device.ID});
    DeviceWindowsNote({device.ID}, CDeviceWindowNote::kDeleted);
    return Said(m_changeLog.Made(ticket, {}, true));
}

int COrganizationService::DeleteDevices(const QVector<DEVICE_INFO>& devices, bool save)
{
    COrganizationData* store = COrganizationData::GetInstance();
    QVector<int> ids;
    ids.reserve(devices.size());
    QVector<int> slice;
    slice.reserve(kAnnounceSlice);
    QVector<CDeviceChangeLog::Record> deleted;
    for (int i = 0; i < devices.size(); ++i) {
        const DEVICE_INFO& device = devices[i];
        if (CDeviceRef(store->GetDevice(device.ID)))
            deleted.append(CDeviceChangeLog::Deleted(device));
        if (device.LoginHandle != 0 || store->GetDeviceState(device.ID) == 3)
            CloseDeviceAndLogout(device.ID, device.LoginHandle, device.DevFac);
        RemoveFromLoginList(device.ID);
        ids.append(device.ID);
        slice.append(device.ID);
        if (slice.size() == kAnnounceSlice || i + 1 == devices.size()) {
            emit m_signals->sig_DelDevices(slice);
            slice.clear();
        }
    }
    const CDeviceChangeLog::Ticket ticket = m_changeLog.Propose(deleted);
    const int result = store->DeleteDevices(ids, save);
    ReleaseAlarms(ids);
    DeviceWindowsNote(ids, CDeviceWindowNote::kDeleted);
    // Unsaved, the records wait for the caller's last slice.
    const int saved = m_changeLog.Made(ticket, {}, save);
    return Said(result != 0 ? result : saved);
}

int COrganizationService::UpdateDevice(DEVICE_INFO device, const QString* record)
{
    COrganizationData* store = COrganizationData::GetInstance();
    const DEVICE_INFO* stored = store->GetDevice(device.ID);
    if (!stored)
        return -1;
    const int diff = COrganizationData::CompareDeviceInfo(device, *stored);
    const int loginHandle = stored->LoginHandle;
    const bool refused = loginHandle == 0 && COnlineStateKeys::IsRefusal(stored->OnlineState);
    stored->Release();
    QVector<CDeviceChangeLog::Record> proposed;
    if (record)
        proposed.append(CDeviceChangeLog::Modified(device, *record));
    const CDeviceChangeLog::Ticket ticket = m_changeLog.Propose(proposed);
    // The operator's edit, refused by the file, goes: the dialog says so, and nothing the
    // operator then cancels reaches the file later. Another change waits for the autosave.
    const bool operatorEdit = record != nullptr;
    const int result = store->ModifyDevice(
        device.ID, &device, operatorEdit ? COrganizationData::Unsaved::Undo : COrganizationData::Unsaved::Keep);
    const bool changed = result == 0 || (result != -1 && !operatorEdit);
    const int saved = m_changeLog.Made(ticket, {changed}, changed);
    if (changed)
        emit m_signals->sig_UpdateDevice(device.ID);
    // A changed login or a changed SDK: the login module logs the device in again; a device that
    // refused its last login is logged in with the new one.
    if (changed && (loginHandle != 0 || refused) && (diff == 1 || diff == 2))
        RefreshLoginEntry(device.ID);
    if (changed)
        Said(saved);
    return result;
}

void COrganizationService::DropDevice(long deviceId, long orgId)
{
    emit m_signals->sig_DropDevice(deviceId, orgId);
}

int COrganizationService::MoveDevice(long deviceId, long orgId)
{
    COrganizationData* store = COrganizationData::GetInstance();
    ORG_INFO group;
    if (store->GetOrganization(int(orgId), &group) != 0)
        return -1;
    int from = 0;
    {
        CDeviceRef d(store->GetDevice(int(deviceId)));
        if (!d)
            return -1;
        from = d->OrgID;
    }
    if (from == orgId)
        return 0;
    // Refused before the trees follow: data.xml keeps no cloud group, the device would be lost.
    if (store->MovesIntoCloudGroup(from, int(orgId)))
        return -1;
    DropDevice(deviceId, orgId);
    // Only the group changes: what a login writes into the record meanwhile is kept.
    if (store->UpdateDevice(
            int(deviceId), [orgId](DEVICE_INFO& d) { d.OrgID = int32_t(orgId); }, false)
        != 0)
        return -1;
    emit m_signals->sig_UpdateDevice(deviceId);
    return Said(m_changeLog.Save());
}

int COrganizationService::AddGroupOrg(ORG_INFO* org)
{
    if (!org)
        return -1;
    COrganizationData* store = COrganizationData::GetInstance();
    if (store->GetOrganizationIdByName(org->OrgName) != 0)
        return -1;
    const int id = store->AddOrganization(org);
    if (id <= 0)
        return -1;
    emit m_signals->sig_AddGroupOrg(id);
    return Said(m_changeLog.Save());
}

int COrganizationService::AddCloudGroup(COrganizationData::CloudGroup kind, const QByteArray& name)
{
    bool made = false;
    const int id = COrganizationData::GetInstance()->EnsureCloudGroup(kind, name.constData(), &made);
    if (made)
        emit m_signals->sig_AddGroupOrg(id);
    return id;
}

int COrganizationService::DeleteGroupOrg(ORG_INFO org)
{
    COrganizationData* store = COrganizationData::GetInstance();
    std::vector<ORG_DEVICE_ITEM> devices;
    const bool listed = store->GetDevicesOfOrganization(org.ID, &devices) == 0;
    QVector<int> gone;
    // Each device of the group is recorded as a single delete names it, once the file is written.
    QVector<CDeviceChangeLog::Record> deleted;
    for (const ORG_DEVICE_ITEM& item : devices)
        if (CDeviceRef d{store->GetDevice(item.DeviceId)})
            deleted.append(CDeviceChangeLog::Deleted(*d.get()));
    // Each device of the group goes as DeleteDevice takes one: logged out, announced and taken
    // off the login module's list, before the group and its sub-tree leave the store.
    if (listed) {
        for (const ORG_DEVICE_ITEM& item : devices) {
            if (item.LoginHandle > 0 || item.State == 3)
                CloseDeviceAndLogout(item.DeviceId, item.LoginHandle, item.DevFac);
            emit m_signals->sig_DelDevTreeItem(item.DeviceId, true);
            emit m_signals->sig_DelDevice(item.DeviceId, item.OrgId);
            RemoveFromLoginList(item.DeviceId);
            gone.append(item.DeviceId);
        }
    }
    const CDeviceChangeLog::Ticket ticket = m_changeLog.Propose(deleted);
    store->DeleteOrganization(org.ID, true);
    ReleaseAlarms(gone);
    DeviceWindowsNote(gone, CDeviceWindowNote::kDeleted);
    const int saved = m_changeLog.Made(ticket, {}, true);
    if (org.TreeItem)
        emit m_signals->sig_DelOrgItem(org.ID, true);
    emit m_signals->sig_DelGroupOrg(org.ID);
    return Said(saved);
}

int COrganizationService::EditGroupOrg(ORG_INFO org)
{
    const int result = COrganizationData::GetInstance()->ModifyOrganization(org);
    if (result != 0)
        return result;
    emit m_signals->sig_EditGroupOrg(org.ID);
    return Said(m_changeLog.Save());
}

void COrganizationService::DropGroup(long childId, long fatherId)
{
    emit m_signals->sig_DropGroup(childId, fatherId);
}

int COrganizationService::Said(int saved)
{
    if (!m_host.tell)
        return saved;
    CInitLanguage* lang = CInitLanguage::GetInstance();
    QStringList texts;
    // One warning at a time: the failures that come while it waits or shows (the rest of a
    // batch, the autosave's retries of a loop of changes) are the same failure.
    const bool fileWarning = saved != 0 && !m_warning.exchange(true);
    if (fileWarning) {
        // One line of its own: clang-format would split the key, which the key test reads whole.
        // clang-format off
        texts << lang->Translate(QStringLiteral(LANG_KEY("Main.The change could not be written to data.xml. It stays for this session and is written again on its own:")))
            + QLatin1Char(' ') + COrganizationData::GetInstance()->DataFileError();
        // clang-format on
    }
    // The change is in data.xml while its records are in memory only: said once, until the log or
    // the journal took them.
    CPendingOperations::Unkept unkept;
    if (m_changeLog.TakeUnkept(&unkept))
        texts << CLogService::UnkeptRecordsText(unkept);
    int waited = 0;
    if (m_changeLog.TakeDropped(&waited))
        texts << CLogService::DroppedRecordsText(waited);
    if (texts.isEmpty())
        return saved;
    Later([this, text = texts.join(QStringLiteral("\n\n")), fileWarning] {
        m_host.tell(text);
        if (fileWarning)
            m_warning = false;
    });
    return saved;
}

void COrganizationService::RecordOperation(const QString& text)
{
    const CDeviceChangeLog::Ticket ticket = m_changeLog.Propose(
        {CDeviceChangeLog::Record{0, text, COrganizationData::kCheckNone, {}}});
    Said(m_changeLog.Made(ticket, {}, true));
}

int COrganizationService::SaveDevices()
{
    // At the close: records that waited may wait as long as any write does.
    return m_changeLog.Save(CSqlConnection::kBusyTimeoutMs);
}

void COrganizationService::LoginDevice(long deviceId)
{
    emit m_signals->sig_LoginDevice(deviceId);
}

void COrganizationService::LogoutDevice(long deviceId, long orgId)
{
    emit m_signals->sig_LogoutDevice(deviceId, orgId);
}

void COrganizationService::DeviceWindowsNote(const QVector<int>& deviceIds, int kind)
{
    if (!deviceIds.isEmpty())
        emit m_signals->sig_DeviceWindowsNote(deviceIds, kind);
}

void COrganizationService::DeviceUpdated(long deviceId)
{
    emit m_signals->sig_UpdateDevice(deviceId);
    // A refused login a cloud list gave: the working one goes back and logs in, nothing to tell.
    if (PutBackWorkingLogin(deviceId))
        return;
    int refusal = CDeviceWindowNote::kNone;
    if (CDeviceRef dev(COrganizationData::GetInstance()->GetDevice(int(deviceId))); dev && dev->LoginHandle == 0)
        refusal = COnlineStateKeys::RefusalNote(dev->OnlineState);
    if (refusal != CDeviceWindowNote::kNone)
        DeviceWindowsNote({int(deviceId)}, refusal);
}

bool COrganizationService::PutBackWorkingLogin(long deviceId)
{
    DEVICE_INFO back;
    {
        std::lock_guard<std::mutex> lock(m_workingLock);
        auto it = m_workingLogins.find(int(deviceId));
        if (it == m_workingLogins.end())
            return false;
        CDeviceRef now(COrganizationData::GetInstance()->GetDevice(int(deviceId)));
        if (!now || now->LoginHandle != 0) { // gone, or the new login was taken
            m_workingLogins.erase(it);
            return false;
        }
        if (!COnlineStateKeys::IsRefusal(now->OnlineState))
            return false; // still on its way (logged out, logging in, unreachable)
        back = *now.get();
        std::memcpy(back.UserName, it->second.UserName, sizeof back.UserName);
        std::memcpy(back.PassWord, it->second.PassWord, sizeof back.PassWord);
        m_workingLogins.erase(it);
    }
    // A changed login of a refused device: the login module logs it in with the one put back.
    if (UpdateDevice(back) == -1)
        return false;
    const QString text = CInitLanguage::GetInstance()
                             ->Translate(QStringLiteral(
                                 LANG_KEY("Device.%1 refused the login a cloud account's list gave it: its former "
                                          "login (user %2) is back and it logs in with it again.")))
                             .arg(COrganizationData::DeviceTitle(back),
                                  QString::fromUtf8(back.UserName, int(strnlen(back.UserName, sizeof back.UserName))));
    qWarning().noquote() << text;
    RecordOperation(text);
    if (m_host.tell)
        Later([this, text] { m_host.tell(text); });
    return true;
}

void COrganizationService::KeepWorkingLogin(const DEVICE_INFO& working)
{
    std::lock_guard<std::mutex> lock(m_workingLock);
    DEVICE_INFO& kept = m_workingLogins[working.ID];
    // Asked again before the device answered: the login that worked is still the first one.
    if (kept.ID == 0)
        kept = working;
}

void COrganizationService::ForgetWorkingLogin(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_workingLock);
    m_workingLogins.erase(deviceId);
}
