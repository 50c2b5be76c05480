/*
 * Runs the operation and alarm searches on the record database and turns the records found into
 * rows of display text. Both ask for one record more than kLimit, treat a missing database or a
 * negative count as failed, and use the extra record only to set cut. The header key lists and the
 * rows built here must keep the same column order.
 */
#include "pages/log/logquery.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/alarmquerycond.h"
#include "data/alarmsourcename.h"
#include "data/organizationdata.h"
#include "data/processinfodb.h"
#include "logic/deviceref.h"

#include <QDateTime>

#include <vector>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
QString TimeText(qint64 secs)
{
    // The text is in local time, as fromSecsSinceEpoch gives it by default.
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
} // namespace

QStringList CLogQuery::OperationHeaderKeys()
{
    return {QStringLiteral(LANG_KEY("Log.No.")), QStringLiteral(LANG_KEY("Log.Time")),
            QStringLiteral(LANG_KEY("Log.Event Type"))};
}

QStringList CLogQuery::AlarmHeaderKeys()
{
    return {QStringLiteral(LANG_KEY("Log.No.")), QStringLiteral(LANG_KEY("Log.Device Name")),
            QStringLiteral(LANG_KEY("Log.Channel No")), QStringLiteral(LANG_KEY("Log.Time")),
            QStringLiteral(LANG_KEY("Log.Event Type"))};
}

QVector<int> CLogQuery::AlarmTypeChoices()
{
    // The log page translates the key of each entry without a null check, so a number added here
    // needs its case in AlarmTypeKey too.
    return {kAllTypes, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12};
}

const char* CLogQuery::AlarmTypeKey(int type)
{
    switch (type) {
    case 0: return LANG_KEY("Log.AlarmSensor");
    case 1: return LANG_KEY("Log.Motion");
    case 2: return LANG_KEY("Log.Shelter");
    case 3: return LANG_KEY("Log.Lost");
    case 4: return LANG_KEY("Log.DiskFul");
    case 5: return LANG_KEY("Log.DiskError");
    case 6: return LANG_KEY("Log.SoundDetect");
    case 7: return LANG_KEY("Log.Disconnect");
    case 8: return LANG_KEY("Log.Analyze");
    case 11: return LANG_KEY("Log.Face");
    case 12: return LANG_KEY("Log.Human");
    case kAllTypes: return LANG_KEY("Log.All");
    default: return nullptr;
    }
}

QString CLogQuery::DeviceText(const DEVICE_INFO& device)
{
    // qstrnlen stops at the end of the array, so a text that fills its field without a terminating
    // null is still read within bounds.
    const QString name = QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof(device.DevName))));
    return name.isEmpty() ? QString::fromUtf8(device.Adress, int(qstrnlen(device.Adress, sizeof(device.Adress))))
                          : name;
}

CLogQuery::Result CLogQuery::Operations(CProcessInfoDb* db, qint64 from, qint64 to)
{
    Result result;
    // One row more than shown tells whether the result was cut.
    std::vector<LOG_SLOT> stamps(kLimit + 1);
    std::vector<OPERATION_ENTRY> entries(kLimit + 1);
    // The times are read back from stamps after the query. Neither vector may be resized before
    // then, or these pointers would dangle.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].slot = &stamps[i];
    const int n = db ? db->QueryOperations(QString(), from, to, entries.data(), kLimit + 1) : -1;
    if (n < 0) {
        result.failed = true;
        return result;
    }
    // With kLimit at 200, a return of 201 sets cut and 200 rows are listed; a return of exactly
    // 200 leaves cut false.
    result.cut = n > kLimit;
    for (int i = 0; i < qMin(n, kLimit); ++i)
        result.rows << QStringList{
            QString(), TimeText(stamps[size_t(i)].time),
            QString::fromUtf8(entries[size_t(i)].description,
                              int(qstrnlen(entries[size_t(i)].description, sizeof(entries[size_t(i)].description))))};
    return result;
}

CLogQuery::Result CLogQuery::Alarms(CProcessInfoDb* db, COrganizationData* store, int devId, int type, qint64 from,
                                    qint64 to)
{
    Result result;
    AlarmQueryCond cond;
    cond.devId = devId;
    cond.channel = -1;
    cond.alarmType = type;
    cond.fromTime = from;
    cond.toTime = to;
    cond.limit = kLimit + 1;
    std::vector<LOG_SLOT> rows(kLimit + 1);
    const int n = db ? db->QueryAlarms(cond, rows.data(), int(rows.size())) : -1;
    if (n < 0) {
        result.failed = true;
        return result;
    }
    result.cut = n > kLimit;
    for (int i = 0; i < qMin(n, kLimit); ++i) {
        const LOG_SLOT& r = rows[size_t(i)];
        CDeviceRef device(store ? store->GetDevice(r.devId) : nullptr);
        // The skipped record has already counted towards the limit, so fewer than kLimit rows can
        // come back even when cut is true.
        if (!device)
            continue;
        const char* typeKey = AlarmTypeKey(r.alarmType);
        // A type without a name leaves the last cell empty. kAllTypes does so as well, since it is
        // a search choice and its "All" would be no event.
        result.rows << QStringList{QString(), DeviceText(*device.get()),
                                   CAlarmSourceName::Text(r.alarmType, r.channel, Tr(LANG_KEY("Log.Channel")),
                                                          Tr(LANG_KEY("Log.AlarmSensor"))),
                                   TimeText(r.time), typeKey && r.alarmType != kAllTypes ? Tr(typeKey) : QString()};
    }
    return result;
}
