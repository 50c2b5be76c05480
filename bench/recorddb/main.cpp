// Alarm records in ProcessInfo.db: single log inserts, a bulk load of 1,000,000 alarms and
// filtered searches over them, the operation records of one change of 10,000 devices, each against plain QSqlQuery doing the same on its own file in
// the same run. Optional argument: the number of alarms (default 1,000,000).
#include "data/processinfodb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace {

// Each of these inserts is a separate call into the database, so this count stays far below the
// bulk load's.
constexpr int kSingleInserts = 500;
constexpr int kQueries = 20;
// Sizes both result buffers and is the limit handed to every search, so a change here keeps buffer
// and limit equal.
constexpr int kQueryLimit = 100;
// Parsed as local time, since the text carries no offset; TimeText turns seconds back into local
// time, so both directions agree.
const qint64 kStart = QDateTime::fromString("2024-01-01 00:00:00", "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch();
constexpr qint64 kSpan = 60 * 86400;

// Runs the work once, not best of several, because repeating an insert would add its rows again.
// The steady clock keeps a change of system time out of the figure.
double Ms(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The ratio is ours over plain, so 50 ms against 200 ms prints 0.25 and a value below 1 means ours
// was faster. A plain time of zero prints 0.00 instead of dividing by it.
void Report(const char* what, double ours, double plain, int count)
{
    std::printf("%-34s %10.1f ms  plain QSqlQuery %10.1f ms  ratio %.2f  (%d)\n", what, ours, plain,
                plain > 0 ? ours / plain : 0.0, count);
}

// The fixed seed gives the same alarms on every call and run: the 500 single alarms are also the
// first 500 of the bulk load. Device numbers run from 1 to 50 and channels from 0 to 15, which the
// searches below rely on.
QVector<LOG_SLOT> Alarms(int count)
{
    std::mt19937 rng(7);
    QVector<LOG_SLOT> v(count);
    const int types[] = {0, 1, 2, 3, 7};
    for (LOG_SLOT& s : v) {
        s.devId = 1 + int(rng() % 50);
        s.channel = quint8(rng() % 16);
        s.alarmType = quint8(types[rng() % 5]);
        s.time = kStart + qint64(rng() % kSpan);
    }
    return v;
}

// Fixed-width fields with the largest unit first make two texts compare in the order of their
// local times, so the reference can filter and sort receiveTime as plain text.
QString TimeText(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString("yyyy-MM-dd hh:mm:ss");
}

} // namespace

// Returns 1 when a database cannot be set up or filled, 2 when the two sides found different
// numbers of rows or the change was not written, else 0. The timings are only printed; a slow run
// does not fail.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument gives a million; text that is no number reads as 0 and is raised to 1000.
    const int count = argc > 1 ? qBound(1000, atoi(argv[1]), 5000000) : 1000000;
    // Declared before the database object, so it is destroyed after it and the folder is removed
    // only once that object is gone.
    QTemporaryDir root;
    QDir(root.path()).mkpath("bin");
    QDir(root.path()).mkpath("ours");
    CAppContext::SetProgramFolder(root.path() + "/bin");

    CProcessInfoDb db;
    db.SetCurrentUser("guard");
    if (!db.Open(root.path() + "/ours") || !db.CreateTables()) {
        std::printf("cannot open the record database\n");
        return 1;
    }
    db.StopRetention();

    QSqlDatabase ref = QSqlDatabase::addDatabase("QSQLITE", "plain");
    ref.setDatabaseName(root.path() + "/plain.db");
    if (!ref.open()) {
        std::printf("cannot open the reference database\n");
        return 1;
    }
    // The primary key is the only index here, so each reference search has to scan the whole table
    // for its time range.
    QSqlQuery(ref).exec("CREATE TABLE alarmguard(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, "
                        "channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)");
    const QString insertSql = "INSERT INTO alarmguard(devID,channelNo,alarmType,receiveTime)VALUES(?,?,?,?)";

    // Single log inserts, each its own transaction as the main window writes them.
    const QVector<LOG_SLOT> single = Alarms(kSingleInserts);
    const double oursSingle = Ms([&] {
        for (const LOG_SLOT& s : single)
            db.InsertAlarm(s);
    });
    const double plainSingle = Ms([&] {
        QSqlQuery q(ref);
        // Prepared once and rebound for each row, so the reference does not pay for parsing the
        // statement 500 times.
        q.prepare(insertSql);
        for (const LOG_SLOT& s : single) {
            q.bindValue(0, s.devId);
            q.bindValue(1, int(s.channel));
            q.bindValue(2, int(s.alarmType));
            q.bindValue(3, TimeText(s.time));
            q.exec();
        }
    });
    Report("single log inserts", oursSingle, plainSingle, kSingleInserts);

    const QVector<LOG_SLOT> bulk = Alarms(count);
    const double oursBulk = Ms([&] { db.InsertAlarms(bulk); });
    const double plainBulk = Ms([&] {
        // Without this transaction SQLite would commit every row by itself. The commit stays
        // inside the timed work, so the cost of reaching the file is counted.
        ref.transaction();
        QSqlQuery q(ref);
        q.prepare(insertSql);
        for (const LOG_SLOT& s : bulk) {
            q.bindValue(0, s.devId);
            q.bindValue(1, int(s.channel));
            q.bindValue(2, int(s.alarmType));
            q.bindValue(3, TimeText(s.time));
            q.exec();
        }
        ref.commit();
    });
    Report("bulk alarm inserts", oursBulk, plainBulk, count);

    // The searches the event page makes, newest first over ten days: each form of the alarm
    // filter, then the operation log. Ours runs on the indexed tables, the reference on a plain copy.
    struct Form
    {
        const char* name;
        bool type, device, channel;
    };
    // With a million alarms, ten of the sixty days hold about 167,000. Type leaves about 33,000,
    // device 3,300, both 670, and all three filters about 42. Only the last form therefore
    // normally ends below the limit of 100 rows.
    const Form forms[] = {{"alarms: time only", false, false, false},
                          {"alarms: type", true, false, false},
                          {"alarms: device", false, true, false},
                          {"alarms: device and type", true, true, false},
                          {"alarms: device, channel and type", true, true, true}};
    QVector<LOG_SLOT> out(kQueryLimit);
    long oursRows = 0, plainRows = 0;
    for (const Form& form : forms) {
        // Reseeded for each form, so the first two forms search the same twenty ranges. A device
        // or channel filter draws extra numbers before the start time, which shifts the ranges of
        // the other forms.
        std::mt19937 rng(11);
        QVector<AlarmQueryCond> conds;
        for (int i = 0; i < kQueries; ++i) {
            AlarmQueryCond c;
            // Real devices start at 1, so 0 can stand for no device filter; channel 0 is real, so
            // the next line uses -1.
            c.devId = form.device ? 1 + int(rng() % 50) : 0;
            c.channel = form.channel ? int(rng() % 16) : -1;
            c.alarmType = form.type ? 1 : AlarmQueryCond::kAllTypes;
            // The latest start is one second short of day 50, so the ten-day range always ends
            // inside the sixty days that hold alarms.
            c.fromTime = kStart + qint64(rng() % (kSpan - 10 * 86400));
            c.toTime = c.fromTime + 10 * 86400;
            c.limit = kQueryLimit;
            conds << c;
        }
        const double ours = Ms([&] {
            for (const AlarmQueryCond& c : conds)
                oursRows += db.QueryAlarms(c, out.data(), kQueryLimit);
        });
        const double plain = Ms([&] {
            for (const AlarmQueryCond& c : conds) {
                QString sql = "SELECT devID,channelNo,alarmType,receiveTime FROM alarmguard WHERE receiveTime>=? AND "
                              "receiveTime<?";
                // The values must stay in the order of the question marks, so each optional clause
                // below appends its text and its value together and the limit comes last.
                QVariantList values{TimeText(c.fromTime), TimeText(c.toTime)};
                if (form.type) {
                    sql += " AND alarmType=?";
                    values << c.alarmType;
                }
                if (form.device) {
                    sql += " AND devID=?";
                    values << c.devId;
                }
                if (form.channel) {
                    sql += " AND channelNo=?";
                    values << c.channel;
                }
                // Several alarms can share a second; the id settles their order, the later insert
                // first.
                sql += " ORDER BY receiveTime DESC, id DESC LIMIT ?";
                values << c.limit;
                QSqlQuery q(ref);
                // Must be set before the query runs; it spares Qt from caching rows that are read
                // just once.
                q.setForwardOnly(true);
                q.prepare(sql);
                for (const QVariant& v : values)
                    q.addBindValue(v);
                q.exec();
                while (q.next()) {
                    // The counter runs on across searches, so the remainder keeps the index inside
                    // the buffer: row 250 lands in slot 50. Later rows overwrite earlier ones, and
                    // only the counts are compared at the end.
                    LOG_SLOT& s = out[int(plainRows % kQueryLimit)];
                    s.devId = q.value(0).toInt();
                    s.time = QDateTime::fromString(q.value(3).toString(), "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch();
                    ++plainRows;
                }
            }
        });
        Report(form.name, ours / kQueries, plain / kQueries, kQueries); // ms per search
    }
    std::printf("rows found: ours %ld, plain %ld\n", oursRows, plainRows);

    // The operation log, as many rows as alarms, written straight into both files.
    const bool opsFilled = [&] {
        for (const auto& [connection, file] :
             {std::make_pair(QStringLiteral("opsours"), root.path() + "/ours/ProcessInfo.db"),
              std::make_pair(QStringLiteral("opsplain"), root.path() + "/plain.db")}) {
            // Each file gets a short-lived connection of its own, used outside any timing. The
            // handle and its query end with the loop's turn, as Qt requires before removeDatabase
            // below.
            QSqlDatabase w = QSqlDatabase::addDatabase("QSQLITE", connection);
            w.setDatabaseName(file);
            if (!w.open())
                return false;
            QSqlQuery(w).exec(
                "CREATE TABLE IF NOT EXISTS operaterguard(id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime "
                "datetime, description VARCHAR(256) NOT NULL)");
            w.transaction();
            QSqlQuery q(w);
            q.prepare("INSERT INTO operaterguard(receiveTime,description)VALUES(?,?)");
            for (const LOG_SLOT& s : bulk) {
                q.bindValue(0, TimeText(s.time));
                q.bindValue(1, QStringLiteral("[guard] Login System"));
                q.exec();
            }
            w.commit();
        }
        QSqlDatabase::removeDatabase("opsours");
        QSqlDatabase::removeDatabase("opsplain");
        return true;
    }();
    if (!opsFilled) {
        std::printf("cannot fill the operation log\n");
        return 1;
    }
    std::vector<OPERATION_ENTRY> entries(kQueryLimit);
    std::mt19937 orng(13);
    // Drawn once before timing starts, so both sides search the same twenty ranges and neither
    // pays for the random numbers.
    QVector<qint64> starts;
    for (int i = 0; i < kQueries; ++i)
        starts << kStart + qint64(orng() % (kSpan - 10 * 86400));
    long oursOps = 0, plainOps = 0;
    const double oursOp = Ms([&] {
        for (qint64 from : starts)
            oursOps += db.QueryOperations(QString(), from, from + 10 * 86400, entries.data(), kQueryLimit);
    });
    const double plainOp = Ms([&] {
        for (qint64 from : starts) {
            QSqlQuery q(ref);
            q.setForwardOnly(true);
            q.prepare("SELECT receiveTime,description FROM operaterguard WHERE receiveTime>=? AND receiveTime<? "
                      "ORDER BY receiveTime DESC, id DESC LIMIT ?");
            q.addBindValue(TimeText(from));
            q.addBindValue(TimeText(from + 10 * 86400));
            q.addBindValue(kQueryLimit);
            q.exec();
            while (q.next())
                ++plainOps;
        }
    });
    Report("operations: time only", oursOp / kQueries, plainOp / kQueries, kQueries); // ms per search
    std::printf("operation rows found: ours %ld, plain %ld\n", oursOps, plainOps);

    // The records of one device change (a delete of 10,000 devices), written in one transaction
    // with the change, against the same rows inserted in one plain transaction.
    constexpr int kChangeRecords = 10000;
    QVector<CProcessInfoDb::OperationRow> change;
    for (int i = 0; i < kChangeRecords; ++i) {
        CProcessInfoDb::OperationRow row;
        row.time = kStart + kSpan;
        row.description = QStringLiteral("Del device,Ip:10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        change.append(row);
    }
    // The timed function returns nothing, so the result is carried out through this flag to the
    // printed line and the exit code.
    bool changeWritten = false;
    const double oursChange = Ms([&] { changeWritten = db.InsertOperations(change); });
    const double plainChange = Ms([&] {
        ref.transaction();
        QSqlQuery q(ref);
        q.prepare("INSERT INTO operaterguard(receiveTime,description)VALUES(?,?)");
        for (const CProcessInfoDb::OperationRow& r : change) {
            q.bindValue(0, TimeText(r.time));
            q.bindValue(1, r.description);
            q.exec();
        }
        ref.commit();
    });
    Report("records of one change", oursChange, plainChange, kChangeRecords);
    std::printf("records of one change: %d in %.0f ms (target well under 1000 ms)%s\n", kChangeRecords, oursChange,
                changeWritten ? "" : " NOT WRITTEN");
    // Qt wants no handle left on a connection when it is removed, so this one is emptied first.
    ref = QSqlDatabase();
    QSqlDatabase::removeDatabase("plain");
    return oursRows == plainRows && oursOps == plainOps && changeWritten ? 0 : 2;
}
