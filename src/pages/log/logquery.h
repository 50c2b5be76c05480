#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

class COrganizationData;
class CProcessInfoDb;
struct DEVICE_INFO;

// The log page's two searches over the record database, without widgets: what they refuse, and
// the rows they give in table order (newest first, at most kLimit).
class CLogQuery
{
public:
    static constexpr int kLimit = 200;
    static constexpr int kAllTypes = 13;

    struct Result
    {
        QVector<QStringList> rows; // cells in column order; the number column is left empty
        bool failed = false;       // the database could not be searched
        bool cut = false;          // more rows matched than kLimit
    };

    // Header keys of the operation and the alarm log, in column order.
    static QStringList OperationHeaderKeys();
    static QStringList AlarmHeaderKeys();
    // The alarm-type combo's entries in order: "Log.All" (13), then the types with a name.
    static QVector<int> AlarmTypeChoices();
    // "Log.AlarmSensor" ... "Log.Human"; "Log.All" for 13; null for a type without a name.
    static const char* AlarmTypeKey(int type);
    // A device's name, or its address when the name is empty.
    static QString DeviceText(const DEVICE_INFO& device);

    static Result Operations(CProcessInfoDb* db, qint64 from, qint64 to);
    // devId 0: every device; type kAllTypes: every type. Rows of devices no longer in the store
    // are left out.
    static Result Alarms(CProcessInfoDb* db, COrganizationData* store, int devId, int type, qint64 from, qint64 to);
};
