// The local panel's search of the recording index with N recordings of the channel in the day
// (300 and 20,000; `bench_localsearch N` for another count), every file on disk: how long the
// window's thread is held while a search runs (the longest gap between ticks of a 1 ms timer on
// it, from the search's start to its answer) and how long the answer takes (target: the thread
// held a few ms at most whatever the count, the ratio well under 1) against the same query run on
// the window's thread, as it was before, same run. Then the results list filled with 320 rows
// (resultsfill.h).
#include "bestms.h"
#include "resultsfill.h"
#include "core/playbackrecords.h"
#include "data/storageindex.h"
#include "pages/playback/localrecordsearch.h"
#include "pages/playback/recordquery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuns = 5;
constexpr qint64 kDayStart = 1704326400; // 2024-01-04 00:00 UTC

bool Fill(const QString& folder, int rows)
{
    if (!QDir(folder).mkpath(QStringLiteral("rec")))
        return false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(folder + QStringLiteral("/StoryageInfo.db"));
        if (db.open() && db.transaction()) {
            QSqlQuery q(db);
            ok = q.prepare(QStringLiteral("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,"
                                          "fileSize,fileDriver,filePath) VALUES (10,'10.0.0.5',1,?,?,4,4,'',?)"));
            const int step = qMax(1, 86000 / rows);
            for (int i = 0; ok && i < rows; ++i) {
                const QString path = folder + QStringLiteral("/rec/%1.h264").arg(i);
                QFile f(path);
                ok = f.open(QIODevice::WriteOnly) && f.write("data") == 4;
                q.addBindValue(kDayStart + qint64(i) * step);
                q.addBindValue(kDayStart + qint64(i) * step + step - 1);
                q.addBindValue(path);
                ok = ok && q.exec();
            }
            ok = ok && db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

PLAYBACK_QUERY Ask()
{
    PLAYBACK_QUERY q;
    q.deviceId = 10;
    q.channel = 1;
    q.recordType = 4;
    q.startTime = qint32(kDayStart);
    q.endTime = qint32(kDayStart + 86399);
    q.fixed320 = CRecordQuery::kLocalAsk;
    return q;
}

// The longest the calling thread's event loop was held while a search ran, and the time to its
// answer (ms).
void Searched(CStorageIndex& index, double* heldMs, double* answerMs, int* listed)
{
    CLocalRecordSearch search;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 held = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        held = std::max(held, now - last);
        last = now;
    });
    QObject::connect(&search, &CLocalRecordSearch::sig_Answered, [&](const CLocalRecordSearch::Answer& answer) {
        *listed = int(answer.rows.size());
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    ticker.start();
    clock.start();
    search.Start(&index, Ask());
    held = std::max(held, clock.nsecsElapsed());
    last = clock.nsecsElapsed();
    loop.exec();
    *answerMs = clock.nsecsElapsed() / 1e6;
    *heldMs = held / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> counts{300, 20000};
    if (argc > 1)
        counts = {QString::fromLocal8Bit(argv[1]).toInt()};
    std::printf("%8s %14s %14s %14s %8s %8s\n", "rows", "held ms", "answer ms", "reference ms", "ratio", "listed");
    for (int rows : counts) {
        QTemporaryDir dir;
        if (rows <= 0 || !dir.isValid())
            return 1;
        CStorageIndex index(dir.path());
        if (!Fill(dir.path(), rows)) {
            std::fprintf(stderr, "cannot fill the index with %d rows\n", rows);
            return 1;
        }
        // The reference: the query on this thread, as the panel ran it before.
        QVector<VG_Record_File_Info> out(CRecordQuery::kLocalAsk);
        int found = 0;
        const double reference = BestMs(kRuns, [&] { found = index.QueryRecords(Ask(), out.data(), out.size()); });
        double held = 1e300;
        double answer = 1e300;
        int listed = 0;
        for (int i = 0; i < kRuns; ++i) {
            double h = 0;
            double a = 0;
            Searched(index, &h, &a, &listed);
            held = std::min(held, h);
            answer = std::min(answer, a);
        }
        std::printf("%8d %14.2f %14.2f %14.2f %8.3f %8d\n", rows, held, answer, reference, held / reference, listed);
        if (listed != CRecordQuery::PageOf(out, found).listed)
            return 2;
    }
    return resultsfill::Run(CRecordQuery::kLargestCount) != 0 ? 3 : 0;
}
