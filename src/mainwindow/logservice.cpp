#include "mainwindow/logservice.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"

namespace {
// A new log slot filled from the notice; a copy of it, id 0 when none could be taken.
LOG_SLOT FillLogSlot(const InnerMsgCodec::LogNotice& notice, bool alarm)
{
    LOG_SLOT* slot = CAppContext::GetInstance()->NewLogSlot();
    if (!slot)
        return LOG_SLOT();
    slot->devId = notice.deviceId;
    slot->channel = quint8(notice.channel);
    slot->alarmType = quint8(notice.type);
    slot->inUse = alarm ? 1 : 0;
    slot->reserved = 0;
    slot->time = notice.time;
    return *slot;
}
} // namespace

int CLogService::InsertAlarmLog(const Inner_Msg_t& msg, COrganizationData* store)
{
    InnerMsgCodec::LogNotice notice;
    if (!InnerMsgCodec::Decode(msg, &notice)) {
        InnerMsgCodec::Dropped(msg);
        return 0;
    }
    const LOG_SLOT copy = FillLogSlot(notice, true);
    if (copy.id == 0)
        return 0;
    // Queued: a burst is written in a few transactions by the store's writer, not one commit per
    // row on the message thread. The list does not read the database, so it need not wait.
    (store ? store : COrganizationData::GetInstance())->ProcessInfoDb().QueueAlarm(copy);
    return copy.id;
}

int CLogService::InsertOperateLog(const Inner_Msg_t& msg, QString* description)
{
    InnerMsgCodec::LogNotice notice;
    if (!InnerMsgCodec::Decode(msg, &notice)) {
        InnerMsgCodec::Dropped(msg);
        return 0;
    }
    const LOG_SLOT copy = FillLogSlot(notice, false);
    if (copy.id == 0)
        return 0;
    // At most 256 bytes, cut on a character boundary.
    char bounded[Inner_Msg_t::kBlockSize];
    const QString key = QString::fromUtf8(notice.text);
    Inner_Msg_t::SetBlockText(bounded, CInitLanguage::GetInstance()->Translate(key).toUtf8());
    const QString text = QString::fromUtf8(Inner_Msg_t::BlockText(bounded));
    if (notice.type == InnerMsgCodec::kOperationLog)
        COrganizationData::GetInstance()->ProcessInfoDb().InsertOperation(copy, text);
    if (description)
        *description = text;
    return copy.id;
}
