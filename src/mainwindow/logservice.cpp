#include "mainwindow/logservice.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"

namespace {
// A new log slot filled from the message; a copy of it, id 0 when none could be taken.
LOG_SLOT FillLogSlot(const Inner_Msg_t& msg, bool alarm)
{
    LOG_SLOT* slot = CAppContext::GetInstance()->NewLogSlot();
    if (!slot)
        return LOG_SLOT();
    slot->devId = msg.deviceId;
    slot->channel = quint8(msg.arg1);
    slot->alarmType = quint8(msg.arg2);
    slot->inUse = alarm ? 1 : 0;
    slot->reserved = 0;
    slot->time = msg.value;
    return *slot;
}
} // namespace

int CLogService::InsertAlarmLog(const Inner_Msg_t& msg)
{
    const LOG_SLOT copy = FillLogSlot(msg, true);
    if (copy.id == 0)
        return 0;
    // Queued: a burst is written in a few transactions by the store's writer, not one commit per
    // row on the message thread. The list does not read the database, so it need not wait.
    COrganizationData::GetInstance()->ProcessInfoDb().QueueAlarm(copy);
    return copy.id;
}

int CLogService::InsertOperateLog(const Inner_Msg_t& msg, QString* description)
{
    const LOG_SLOT copy = FillLogSlot(msg, false);
    if (copy.id == 0)
        return 0;
    // At most 256 bytes, cut on a character boundary.
    char bounded[Inner_Msg_t::kBlockSize];
    const QString key = QString::fromUtf8(Inner_Msg_t::BlockText(msg.block1));
    Inner_Msg_t::SetBlockText(bounded, CInitLanguage::GetInstance()->Translate(key).toUtf8());
    const QString text = QString::fromUtf8(Inner_Msg_t::BlockText(bounded));
    if (msg.arg2 == 10)
        COrganizationData::GetInstance()->ProcessInfoDb().InsertOperation(copy, text);
    if (description)
        *description = text;
    return copy.id;
}
