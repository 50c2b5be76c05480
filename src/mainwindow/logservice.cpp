#include "mainwindow/logservice.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/organizationdata.h"

#include <QDebug>
#include <QDir>
#include <QStringList>

#include <cstring>

namespace {
QString BoundedText(const QString& text)
{
    // At most 256 bytes, cut on a character boundary.
    char bounded[Inner_Msg_t::kBlockSize];
    Inner_Msg_t::SetBlockText(bounded, text.toUtf8());
    return QString::fromUtf8(Inner_Msg_t::BlockText(bounded));
}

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
    const QString text = BoundedText(CInitLanguage::GetInstance()->Translate(QString::fromUtf8(notice.text)));
    if (notice.type == InnerMsgCodec::kOperationLog)
        COrganizationData::GetInstance()->ProcessInfoDb().RecordOperation(copy, text);
    if (description)
        *description = text;
    return copy.id;
}

QString CLogService::RecordText(const QString& text)
{
    return BoundedText(text);
}

QString CLogService::DeletedDeviceText(const DEVICE_INFO& d)
{
    const char* key = nullptr;
    switch (d.bIp) {
    case ADD_METHOD_IP: key = LANG_KEY("Device.Del device,Ip:"); break;
    case ADD_METHOD_SERIAL: key = LANG_KEY("Device.Del device,Serial:"); break;
    case ADD_METHOD_P2P_V1:
    // A device of a cloud account, deleted with the account's consent.
    case ADD_METHOD_P2P_V6:
    case ADD_METHOD_P2P_EXTRA: key = LANG_KEY("Device.Del device,CloudID:"); break;
    default: return QString();
    }
    // A serial device is named by its serial text; the others by their address (a cloud
    // device's id is its address).
    const char* named = d.bIp == ADD_METHOD_SERIAL ? d.MAC : d.Adress;
    const size_t size = d.bIp == ADD_METHOD_SERIAL ? sizeof d.MAC : sizeof d.Adress;
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key))
        + QString::fromUtf8(named, int(strnlen(named, size)));
}

QString CLogService::WaitingRecordsText(const CPendingOperations::Summary& w)
{
    if (w.Total() == 0)
        return QString();
    CInitLanguage* lang = CInitLanguage::GetInstance();
    auto tr = [lang](const char* key) { return lang->Translate(QString::fromUtf8(key)); };
    QStringList kinds;
    const std::pair<int, const char*> counts[] = {
        {w.added, LANG_KEY("Main.%1 device additions")},
        {w.deleted, LANG_KEY("Main.%1 device deletions")},
        {w.modified, LANG_KEY("Main.%1 device changes")},
        {w.other, LANG_KEY("Main.%1 other operations")},
    };
    for (const auto& [count, key] : counts)
        if (count > 0)
            kinds << tr(key).arg(count);
    QString text = tr(LANG_KEY("Main.%1 operation records could not be written to the operation log (%2): %3."))
                       .arg(w.Total())
                       .arg(QStringLiteral("ProcessInfo.db"), kinds.join(QStringLiteral(", ")));
    // clang-format off
    // On a file system that refuses locks the next start is refused as this one was.
    if (w.lost < w.Total())
        text += QLatin1Char(' ')
            + tr(w.locksRefused ? LANG_KEY("Main.They are kept in %1. The file system of the data folder refuses file locks, so the operation log cannot take them there: they are written at the first start after the data folder is moved to a local disk.")
                                : LANG_KEY("Main.They are kept in %1 and written at the next start."))
                  .arg(QDir::toNativeSeparators(w.keptIn));
    // clang-format on
    // The store's close tries the log once more after this is shown: what it takes then is not lost.
    // clang-format off
    if (w.lost > 0)
        text += QLatin1Char(' ') + tr(LANG_KEY("Main.%1 of them are kept nowhere: the log is tried once more as the program ends, and what it does not take then is lost.")).arg(w.lost);
    // clang-format on
    return text;
}

QString CLogService::DroppedRecordsText(int waited)
{
    // clang-format off
    return CInitLanguage::GetInstance()
        ->Translate(QStringLiteral(LANG_KEY("Main.The operation log (ProcessInfo.db) does not take operation records now and %1 of them wait already; further operation records are dropped until it takes them again.")))
        .arg(waited);
    // clang-format on
}

QString CLogService::UnkeptRecordsText(const CPendingOperations::Unkept& unkept)
{
    // clang-format off
    return CInitLanguage::GetInstance()
        ->Translate(QStringLiteral(LANG_KEY("Main.%1 operation records could not be written to the operation log (ProcessInfo.db) nor kept in %2. They are only in memory until the log or that file takes them; should the program end before, they are lost.")))
        .arg(unkept.records)
        .arg(QDir::toNativeSeparators(unkept.journal));
    // clang-format on
}
