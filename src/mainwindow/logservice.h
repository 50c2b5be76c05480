#pragma once

#include "core/innermsg.h"
#include "data/deviceinfo.h"
#include "data/pendingoperations.h"
#include "data/processinfodb.h"

#include <QString>
#include <QVector>

class COrganizationData;

// The log services of the main window: an alarm or operation record from a log message goes into
// a numbered log slot (which the event page reads back by id) and, for operations, into the
// operation table of the store. The caller announces the slot id.
class CLogService
{
public:
    // The slot id of the alarm record, 0 when no slot could be taken or the message is not a
    // well-formed log notice (it is logged and dropped). The record goes to store's database
    // (the process-wide store's when null); one the database refuses is counted there.
    static int InsertAlarmLog(const Inner_Msg_t& msg, COrganizationData* store = nullptr);
    // The slot id of the operation record (0 as above) and its description: the translated text,
    // at most one block long. Only records of the operation type are stored; one the database
    // refuses is kept and tried again (CProcessInfoDb::RecordOperation).
    static int InsertOperateLog(const Inner_Msg_t& msg, QString* description);

    // An operation record's text cut to one block on a character boundary.
    static QString RecordText(const QString& text);
    // The record text of a deleted device: the translated "Del device" caption of its add method
    // followed by its address (its serial text for a device added by serial); empty for the add
    // methods that have no caption.
    static QString DeletedDeviceText(const DEVICE_INFO& device);
    // What the operator is told at the close about records the log database did not take: how
    // many of which kind, where they are kept (or that some could not be); empty for none.
    static QString WaitingRecordsText(const CPendingOperations::Summary& waiting);
    // What the operator is told once when records can be kept neither in the log nor in its journal.
    static QString UnkeptRecordsText(const CPendingOperations::Unkept& unkept);
    // What the operator is told once when operation records begin to be dropped: waited of them
    // wait for the log already.
    static QString DroppedRecordsText(int waited);
};
