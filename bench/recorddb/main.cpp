// Alarm records in ProcessInfo.db: single log inserts, a bulk load of 1,000,000 alarms and
// filtered searches over them, each against plain QSqlQuery doing the same on its own file in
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

constexpr int kSingleInserts = 500;
constexpr int kQueries = 20;
constexpr int kQueryLimit = 100;
const qint64 kStart = QDateTime::fromString("2024-01-01 00:00:00", "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch();
constexpr qint64 kSpan = 60 * 86400;

double Ms(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, double ours, double plain, int count)
{
    std::printf("%-34s %10.1f ms  plain QSqlQuery %10.1f ms  ratio %.2f  (%d)\n", what, ours, plain,
                plain > 0 ? ours / plain : 0.0, count);
}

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

QString TimeText(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString("yyyy-MM-dd hh:mm:ss");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? qBound(1000, atoi(argv[1]), 5000000) : 1000000;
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

    // Filtered searches (device, channel, type over ten days), newest first.
    std::mt19937 rng(11);
    QVector<AlarmQueryCond> conds;
    for (int i = 0; i < kQueries; ++i) {
        AlarmQueryCond c;
        c.devId = 1 + int(rng() % 50);
        c.channel = int(rng() % 16);
        c.alarmType = 1;
        c.fromTime = kStart + qint64(rng() % (kSpan - 10 * 86400));
        c.toTime = c.fromTime + 10 * 86400;
        c.limit = kQueryLimit;
        conds << c;
    }
    QVector<LOG_SLOT> out(kQueryLimit);
    long oursRows = 0, plainRows = 0;
    const double oursQuery = Ms([&] {
        for (const AlarmQueryCond& c : conds)
            oursRows += db.QueryAlarms(c, out.data(), kQueryLimit);
    });
    const double plainQuery = Ms([&] {
        for (const AlarmQueryCond& c : conds) {
            QSqlQuery q(ref);
            q.setForwardOnly(true);
            q.prepare("SELECT devID,channelNo,alarmType,receiveTime FROM alarmguard WHERE receiveTime>=? AND "
                      "receiveTime<? AND alarmType=? AND devID=? AND channelNo=? ORDER BY receiveTime DESC, id DESC LIMIT ?");
            for (const QVariant& v : QVariantList{TimeText(c.fromTime), TimeText(c.toTime), c.alarmType, c.devId, c.channel,
                                                   c.limit})
                q.addBindValue(v);
            q.exec();
            while (q.next()) {
                LOG_SLOT& s = out[int(plainRows % kQueryLimit)];
                s.devId = q.value(0).toInt();
                s.time = QDateTime::fromString(q.value(3).toString(), "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch();
                ++plainRows;
            }
        }
    });
    Report("filtered searches", oursQuery, plainQuery, kQueries);
    std::printf("rows found: ours %ld, plain %ld\n", oursRows, plainRows);
    ref = QSqlDatabase();
    QSqlDatabase::removeDatabase("plain");
    return oursRows == plainRows ? 0 : 2;
}
