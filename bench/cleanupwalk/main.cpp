// The space cleanup's walk past recordings it must keep: one run over N index rows on a disk that
// stays low, each row in a record folder that is no longer there (a disk not mounted now) or a file
// the operator made read-only. Its cost per row passed, from 100 to 100,000 rows, against a plain
// read of the same rows in one statement, same run (target: the ratio flat from 100 to 100,000).
#include "bestms.h"
#include "core/appcontext.h"
#include "data/storageindex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kReadOnlyEvery = 50; // of the rows passed, one in this many is a read-only file here
constexpr int kRuns = 5;

struct Cost
{
    double cleanupUsPerRow = 0;
    double plainUsPerRow = 0;
    bool ok = false;
};

bool Fill(const QString& database, const QString& records, int rows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(database);
        if (db.open() && db.transaction()) {
            QSqlQuery q(db);
            ok = q.prepare(QStringLiteral("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,"
                                          "fileSize,fileDriver,filePath) VALUES (1,'10.0.0.5',0,?,?,4,1,'',?)"));
            for (int i = rows - 1; ok && i >= 0; --i) {
                QString path;
                if (i % kReadOnlyEvery == 0)
                    path = records + QStringLiteral("/kept%1.h264").arg(i);
                else
                    path = records + QStringLiteral("-moved/rec%1.h264").arg(i);
                q.addBindValue(1000000 + i);
                q.addBindValue(1000000 + i + 60);
                q.addBindValue(path);
                ok = q.exec();
            }
            ok = ok && db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

bool MakeFile(const QString& path, bool readOnly)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    return !readOnly || QFile::setPermissions(path, QFileDevice::ReadOwner);
}

// The plain read of every row of the table, in the walk's order.
double PlainMs(const QString& database)
{
    double ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(database);
        if (db.open())
            ms = BestMs(kRuns, [&] {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                q.exec(QStringLiteral("SELECT id,devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
                                      "filePath FROM ManualRecord WHERE fileDriver='' ORDER BY startTime, id"));
                while (q.next())
                    for (int c = 0; c < 10; ++c)
                        q.value(c);
            });
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    return ms;
}

Cost Measure(const QString& folder, int rows)
{
    Cost cost;
    const QString data = folder + QStringLiteral("/data"), records = folder + QStringLiteral("/records");
    QDir().mkpath(data);
    QDir().mkpath(records);
    const QString database = data + QStringLiteral("/StoryageInfo.db");
    {
        CStorageIndex index(data); // makes the tables
        if (!Fill(database, records, rows))
            return cost;
        for (int i = 0; i < rows; i += kReadOnlyEvery)
            if (!MakeFile(records + QStringLiteral("/kept%1.h264").arg(i), true))
                return cost;
        index.SetTell([](const QString&) {});
        index.SetRecordFolder(records);
        index.SetMinimumFreeBytes(1);
        index.SetMarginBytes(0);
        index.SetFreeSpaceCheck([](const QString&, int) { return -2; }); // low for good: every row is passed
        const CStorageIndex::CleanupWork before = index.WorkDone();
        const double ms = BestMs(kRuns, [&] { index.StartCleanup(true, true); });
        const CStorageIndex::CleanupWork after = index.WorkDone();
        cost.ok = index.RemovedByCleanup() == 0 && after.rows - before.rows == qint64(kRuns) * rows;
        cost.cleanupUsPerRow = ms * 1000 / rows;
    }
    cost.plainUsPerRow = PlainMs(database) * 1000 / rows;
    for (int i = 0; i < rows; i += kReadOnlyEvery)
        QFile::setPermissions(records + QStringLiteral("/kept%1.h264").arg(i),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return cost;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QDir().mkpath(root.path() + QStringLiteral("/bin"));
    CAppContext::SetProgramFolder(root.path() + QStringLiteral("/bin"));
    std::printf("%10s %14s %14s %10s\n", "rows", "cleanup us/row", "plain us/row", "ratio");
    double first = 0, last = 0;
    for (int rows : {100, 1000, 10000, 100000}) {
        const Cost c = Measure(root.path() + QStringLiteral("/rows%1").arg(rows), rows);
        if (!c.ok) {
            std::printf("the cleanup did not run as expected at %d rows\n", rows);
            return 1;
        }
        const double ratio = c.plainUsPerRow > 0 ? c.cleanupUsPerRow / c.plainUsPerRow : 0;
        if (first == 0)
            first = ratio;
        last = ratio;
        std::printf("%10d %14.3f %14.3f %10.2f\n", rows, c.cleanupUsPerRow, c.plainUsPerRow, ratio);
    }
    std::printf("ratio at 100,000 rows / at 100 rows: %.2f (target: flat, about 1 or less)\n",
                first > 0 ? last / first : 0.0);
    return 0;
}
