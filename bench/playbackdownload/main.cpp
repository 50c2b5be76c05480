// Memory of a long download: recordings are downloaded by time, one hour-long range after the
// other, through the router and the playback module, the device SDK and the simulator on
// loopback, into files on disk, until 1 GB is written. The peak growth of the resident memory
// over the start is printed per GB written. The reference, measured in the same run, is the
// device SDK's own download of the same ranges (no module in between).
// Usage: bench_playbackdownload [--gb n] (default 1)
#include "logicsimenv.h"

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "logic/playbackmdl.h"
#include "logic/playsessionmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr qint64 kRangeSeconds = 3600;
constexpr double kTargetMbPerGb = 20;
// Tested between ranges only, so a range that has begun is still finished.
constexpr qint64 kRunLimitMs = 15 * 60 * 1000;

const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="REC" type="2" sdk="0" address="@ADDR1@" port="@PORT1@" channels="1" mainSize="1280x720">
    <User name="admin" password="Adm1n-pass"/>
    <Records segment="14400" gap="1" days="30" emptyDays="0" downloadSpeed="64"/>
  </Device>
</Roster>)";

// Gives the resident size in kB, or 0 when the file or the line cannot be read.
qint64 RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Pass
{
    // Counts completed files only; what a refused or failed range wrote is left out.
    qint64 bytes = 0;
    // Highest resident size above the one at the start of the pass. It begins at 0 and never
    // falls, so a process that shrinks reports no growth.
    qint64 peakGrowthKb = 0;
    double seconds = 0;
    int ranges = 0;
    int skipped = 0;
    bool ok = true;
};

// Runs download(range start, path) -> true when the file is complete, range after range, until
// the bytes are written; samples the resident memory while it waits.
Pass Run(const char* name, qint64 goal, qint64 firstStart, const QString& folder,
         const std::function<bool(qint64 start, const QString& path, const std::function<void()>& sample)>& download)
{
    Pass p;
    // Taken per pass, so memory that the first pass leaves behind is not charged to the second.
    const qint64 base = RssKb();
    auto sample = [&] { p.peakGrowthKb = qMax(p.peakGrowthKb, RssKb() - base); };
    QElapsedTimer t;
    t.start();
    // The start moves on after a skipped range too, so a range is never asked for twice. The goal
    // is tested between ranges, so the last file can carry the total past it.
    for (qint64 start = firstStart; p.bytes < goal && t.elapsed() < kRunLimitMs; start += kRangeSeconds) {
        const QString path = QStringLiteral("%1/%2-%3.mp4").arg(folder, QString::fromLatin1(name)).arg(p.ranges);
        if (!download(start, path, sample)) {
            // The simulator leaves some recordings out; a range without any is skipped.
            QFile::remove(path);
            // Counts all skipped ranges of the pass, not only those in a row; the 51st ends it as
            // failed.
            if (++p.skipped > 50) {
                std::fprintf(stderr, "%s: too many ranges refused\n", name);
                p.ok = false;
                break;
            }
            continue;
        }
        // The size must be read before the file is removed. Removing it at once keeps one
        // recording on disk at a time, whatever the goal.
        p.bytes += QFileInfo(path).size();
        QFile::remove(path);
        ++p.ranges;
        std::fprintf(stderr, "%s: %.0f MB written, peak growth %.1f MB\n", name, double(p.bytes) / 1e6,
                     double(p.peakGrowthKb) / 1024.0);
    }
    p.seconds = double(t.elapsed()) / 1000.0;
    return p;
}

// Tests done() first, so a condition that already holds returns without a sample. Otherwise each
// turn samples the memory, lets Qt deliver its events and sleeps 20 ms, which sets how finely the
// peak is seen. Returns false once ms have passed.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& sample, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        sample();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// The flag is atomic because the SDK may call Progress from a thread of its own while the main
// thread polls. The object is passed as a plain pointer and must outlive the download.
struct SdkDone
{
    std::atomic<bool> done{false};
    static void Progress(int, int, int current, void* user)
    {
        // A position of -1 is taken as the end of the download; other values are ignored.
        if (current == -1)
            static_cast<SdkDone*>(user)->done = true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int gbArg = int(args.indexOf(QStringLiteral("--gb")));
    // indexOf gives -1 when the option is absent, and an option without a value is ignored too;
    // both mean 1 GB. Text that is not a number converts to 0 and is raised to the minimum of
    // 0.05.
    const double gb = gbArg > 0 && gbArg + 1 < args.size() ? qMax(0.05, args[gbArg + 1].toDouble()) : 1.0;
    // Counted in units of 1024, so 1 GB is 1073741824 bytes.
    const qint64 goal = qint64(gb * 1024 * 1024 * 1024);
    qputenv("LUMORA_DIST", QByteArray(LUMORA_DIST_DIR));
    QTemporaryDir folder;

    CLogicSimEnv env;
    if (!env.Start(QString::fromLatin1(kRoster), {{1, 1, 0, 1}}) || !env.Login(1)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(env.Error()));
        return 1;
    }
    COrganizationData* store = env.Store();
    CSdkManager* sdks = env.Sdks();
    CLogicMdl::FactoryMap factories;
    // The factory copies the two pointers, whose objects belong to env; env is declared before the
    // router and so outlives the module.
    factories.insert(MODULE_PLAYBACK, [store, sdks](CProcessBase* router) {
        return std::unique_ptr<CProcessBase>(std::make_unique<CPlayBackMdl>(router, store, sdks, nullptr));
    });
    auto router = std::make_unique<CLogicMdl>(factories);
    CUiCollector ui;
    ui.Attach(*router);
    CPlaySessionMap* registry = CPlaySessionMap::GetInstance();
    // Ranges of past days, an hour each, going forwards from 28 days back.
    const qint64 first = QDateTime(QDate::currentDate().addDays(-28), QTime(0, 0)).toSecsSinceEpoch();
    int seq = 0;

    const Pass ours = Run("module", goal, first, folder.path(),
                          [&](qint64 start, const QString& path, const std::function<void()>& sample) {
                              Time_Play_Info_t r;
                              // The first range gets id 100001 and its close message 200001. The
                              // separate number series keep the reply to the open apart from the
                              // reply to the close.
                              r.requestId = 100000 + (++seq);
                              r.deviceId = 1;
                              r.channel = 0;
                              r.rangeStart = r.playFrom = qint32(start);
                              // The end is inclusive: a range starting at second 0 ends at 3599
                              // and the next starts at 3600, so no second is fetched twice.
                              r.rangeEnd = qint32(start + kRangeSeconds - 1);
                              // The message posted below carries only the id, the mode and the
                              // path, so the times have to be in the registry before it is sent.
                              registry->SetRequest(r.requestId, r);
                              InnerMsgCodec::PlaybackRequest open;
                              open.code = InnerMsgCode::kPlaybackOpen;
                              open.id = r.requestId;
                              open.mode = InnerMsgCodec::kDownloadTime;
                              open.path = path.toUtf8();
                              Inner_Msg_t m = InnerMsgCodec::Encode(open);
                              m.kind = MSG_KIND_REQUEST;
                              m.seqId = r.requestId;
                              router->PostFromUi(&m);
                              // A refused open counts as a range without recordings, and Run goes
                              // on to the next one.
                              if (ui.WaitReply(m.seqId).result != 0)
                                  return false;
                              bool finished = false;
                              const bool ended = WaitUntil(
                                  [&] {
                                      // The collected list is read from its beginning on every
                                      // poll, so events that came between two polls are still
                                      // found. Those of other sessions are passed over.
                                      for (const Inner_Msg_t& n : ui.Notifications(NOTIFY_PLAYBACK_EVENT)) {
                                          const InnerMsgCodec::PlaybackEvent e = InnerMsgCodec::DecodePlaybackEvent(n);
                                          if (e.session != r.requestId)
                                              continue;
                                          // Progress of 10000 is taken as complete; 9999 keeps the
                                          // wait going. A failure event ends the wait as well, but
                                          // with finished still false.
                                          finished = e.event == InnerMsgCodec::kEventProgress && e.value == 10000;
                                          if (finished || e.event == InnerMsgCodec::kEventFailed)
                                              return true;
                                      }
                                      return false;
                                  },
                                  sample, 600000);
                              // False after a failure and after the 10 minute limit, so Run then
                              // deletes the file without counting it.
                              const bool done = ended && finished;
                              // The session is closed whichever way the wait ended, and the reply
                              // is awaited before Run measures and removes the file.
                              InnerMsgCodec::PlaybackRequest stop;
                              stop.code = InnerMsgCode::kPlaybackClose;
                              stop.id = r.requestId;
                              stop.mode = InnerMsgCodec::kDownloadTime;
                              Inner_Msg_t close = InnerMsgCodec::Encode(stop);
                              close.kind = MSG_KIND_REQUEST;
                              close.seqId = 200000 + seq;
                              router->PostFromUi(&close);
                              ui.WaitReply(close.seqId);
                              // The entry goes only after the close has been answered, when the
                              // session no longer needs it.
                              registry->RemoveRequest(r.requestId);
                              // Drops the collected messages, so the list does not grow from range
                              // to range and add to the memory being measured.
                              ui.Clear();
                              return done;
                          });

    CNetSdk* sdk = sdks->GetNetSdk(0);
    const int login = env.HandleOf(1);
    // Same goal and same first start as the module's pass, so both walk the same ranges in the
    // same order.
    const Pass reference = Run(
        "sdk", goal, first, folder.path(), [&](qint64 start, const QString& path, const std::function<void()>& sample) {
            SdkDone done;
            const int handle = sdk->DownLoadByTime(login, 0, int(start), int(start + kRangeSeconds - 1), 0,
                                                   path.toUtf8().constData(), false, &SdkDone::Progress, &done, 2);
            // A handle of 0 means the SDK refused the range, which Run counts as skipped.
            if (!handle)
                return false;
            const bool ok = WaitUntil([&] { return done.done.load(); }, sample, 600000);
            // Stopped after a timeout too, and before done goes out of scope, since the SDK holds
            // a pointer to it.
            sdk->StopDownLoad(handle, 0, 0);
            return ok;
        });
    // The router and its module go while the collector, the store and the SDKs they use still
    // exist, and before the device is logged out.
    router.reset();
    env.Logout(1);

    // Growth of 15360 kB is 15 MB; over 1.5 GB written that makes 10 MB per GB. A pass that wrote
    // nothing gives 0 instead of a division by zero.
    auto perGb = [](const Pass& p) {
        return p.bytes ? double(p.peakGrowthKb) / 1024.0 / (double(p.bytes) / (1024.0 * 1024 * 1024)) : 0.0;
    };
    std::printf("download of %.2f GB by time (%d ranges of %lld s), MP4 files\n",
                double(ours.bytes) / (1024.0 * 1024 * 1024), ours.ranges, static_cast<long long>(kRangeSeconds));
    std::printf("  playback module: %.1f s, peak RSS growth %.1f MB, %.1f MB per GB\n", ours.seconds,
                double(ours.peakGrowthKb) / 1024.0, perGb(ours));
    std::printf("  device SDK alone: %.1f s, peak RSS growth %.1f MB, %.1f MB per GB\n", reference.seconds,
                double(reference.peakGrowthKb) / 1024.0, perGb(reference));
    std::printf("  growth against the reference: %+.1f MB per GB (target: under %.0f MB per GB for the module) %s\n",
                perGb(ours) - perGb(reference), kTargetMbPerGb, perGb(ours) < kTargetMbPerGb ? "met" : "MISSED");
    // Only a pass ended by too many refused ranges makes the exit code non-zero; the memory target
    // affects just the printed word.
    return ours.ok && reference.ok ? 0 : 1;
}
