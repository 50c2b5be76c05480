// Operation records added while ProcessInfo.db is held by another connection: the time one record
// costs its caller (the message thread in the program) and the journal bytes it writes, with 10,000
// records waiting against 100 waiting, same run. Target: ratio about 1.
#include "data/operationjournal.h"
#include "data/pendingoperations.h"
#include "data/processinfodb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kAdded = 300;

// A run that returns early leaves ok false, and main then prints no figures.
struct Cost
{
    double msPerRecord = 0;
    double bytesPerRecord = 0;
    bool ok = false;
};

// waiting records left in the folder's journal, the database held, then kAdded more added.
Cost Measure(const QString& folder, int waiting)
{
    Cost cost;
    QDir().mkpath(folder);
    COperationJournal::Content left;
    left.token = QStringLiteral("bench-%1").arg(waiting);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < waiting; ++i) {
        COperationJournal::Row row;
        row.row.user = QStringLiteral("bench");
        row.row.time = now;
        row.row.description = QStringLiteral("waiting record %1").arg(i);
        row.saved = true;
        left.rows << row;
    }
    // Must be in place before the database object opens the folder, since the count checked at the
    // end includes these records.
    if (!COperationJournal::Write(folder + QStringLiteral("/") + CPendingOperations::kJournalName, left))
        return cost;
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(folder + QStringLiteral("/ProcessInfo.db"));
        // SQLite lets no other connection write until this transaction ends, which covers the
        // whole life of the object under test.
        if (!holder.open() || !QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")))
            return cost;
        {
            CProcessInfoDb db;
            db.SetCurrentUser(QStringLiteral("bench"));
            db.Open(folder);
            db.Pending().SetRetryMs(3600 * 1000);
            // The run needs room for waiting + 301 records, so this leaves nine to spare: 10,310
            // against 10,301 in the large case.
            db.Pending().SetRecordLimit(waiting + kAdded + 10);
            LOG_SLOT slot;
            slot.time = now;
            // Made before the byte count and the clock are read, so the first meeting with the
            // lock is not charged to the 300 measured records. It is the extra 1 in the check
            // below.
            db.RecordOperation(slot, QStringLiteral("finds the log held"));
            const qint64 bytes = db.Pending().WorkDone().journalBytes;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kAdded; ++i)
                db.RecordOperation(slot, QStringLiteral("added record %1").arg(i));
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            cost.msPerRecord = took.count() / kAdded;
            cost.bytesPerRecord = double(db.Pending().WorkDone().journalBytes - bytes) / kAdded;
            // Expects 401 unwritten records with 100 waiting and 10,301 with 10,000; a record
            // written or dropped meanwhile changes the count and voids the figures.
            cost.ok = db.UnwrittenOperations() == waiting + kAdded + 1;
        }
        QSqlQuery(holder).exec(QStringLiteral("COMMIT"));
        holder.close();
    }
    // Comes after the block because the handle must be gone before its connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return cost;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    // The result is dropped, and each run has its own folder so that none inherits another's
    // journal.
    Measure(root.path() + QStringLiteral("/warm"), 100); // the first run pays for the file system's caches
    const Cost few = Measure(root.path() + QStringLiteral("/few"), 100);
    const Cost many = Measure(root.path() + QStringLiteral("/many"), 10000);
    if (!few.ok || !many.ok) {
        std::printf("the records did not wait as expected\n");
        return 1;
    }
    std::printf("one record, 100 waiting      %8.3f ms  %8.1f journal bytes\n", few.msPerRecord, few.bytesPerRecord);
    std::printf("one record, 10,000 waiting   %8.3f ms  %8.1f journal bytes\n", many.msPerRecord, many.bytesPerRecord);
    // Were the whole journal rewritten for each record, the bytes ratio would be near 40, as the
    // runs average about 10,150 and 250 waiting records. The ratio is only printed and does not
    // affect the exit code.
    std::printf("ratio 10,000 / 100           time %.2f  bytes %.2f  (target about 1)\n",
                few.msPerRecord > 0 ? many.msPerRecord / few.msPerRecord : 0.0,
                few.bytesPerRecord > 0 ? many.bytesPerRecord / few.bytesPerRecord : 0.0);
    return 0;
}
