// The playback's open of a recording against the file's size: CRecordReader::Open (what the
// player stand-in does when a window plays a local file) on files of 100 MB to 4 GB in each record
// format, pictures of a 6 Mbit/s camera (30 kB at 25 a second), page cache warm and cold (the file
// dropped from it with posix_fadvise): time, the process's resident memory while the file is open,
// and a read of a picture after a seek to the middle. Reference: a plain FFmpeg open of the same
// file (avformat_open_input, its stream info and its index of pictures) in the same run; for our
// raw stream, which FFmpeg does not read, the MP4 of the same size. Target: time and memory within
// a few times the reference at every size, the memory a few tens of bytes a picture (flat in the
// bytes of the file).
// Then the window's side: four ports of the player stand-in open the file at once, cold, from one
// thread that goes on answering (a 1 ms tick): the longest the thread was held and the time to
// each port's first picture. Reference: the same four ports opening a file of a second, same run.
// Target: held under 100 ms, the first pictures within 300 ms, at every size.
#include "bestms.h"
#include "playsdk.h"
#include "recordingfixture.h"
#include "recordreader.h"
#include "residentmemory.h"
#include "recordwriter.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace {
constexpr uint64_t kMiB = 1024 * 1024;
constexpr size_t kPictureBytes = 30000;
constexpr int kFps = 25;

// A file of about `bytes` through the program's writer: the fixture's loop (a key picture a
// second), each picture padded to a camera's size with zeros after its units.
bool Write(const std::string& path, int format, uint64_t bytes, const std::vector<SMediaFrame>& loop, int* pictures,
           std::string* why)
{
    CRecordWriter writer;
    if (!writer.Open(path, format, why))
        return false;
    const int n = int(bytes / (kPictureBytes + 32));
    for (int i = 0; i < n; ++i) {
        SMediaFrame f = loop[size_t(i % kFps == 0 ? 0 : 1 + i % (recordingfixture::kFps - 1))];
        f.header.seq = uint32_t(i);
        f.header.timestampMs = 1700000000000 + int64_t(i) * 1000 / kFps;
        f.payload.resize(std::max(f.payload.size(), kPictureBytes), 0);
        f.header.payloadLength = uint32_t(f.payload.size());
        if (!writer.Write(f, why))
            return false;
    }
    *pictures = n;
    return writer.Close(why);
}

// Out of the page cache, as a recording of yesterday after a restart.
void DropFromCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

struct Measured
{
    double openMs = 0;
    double coldMs = 0;
    double seekMs = 0; // a picture read after a seek to the middle
    uint64_t residentBytes = 0;
    size_t pictures = 0;
};

Measured OpenOurs(const std::string& path)
{
    Measured m;
    std::string why;
    auto open = [&] {
        CRecordReader r;
        if (!r.Open(path, &why))
            std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
    };
    m.openMs = BestMs(3, open);
    DropFromCache(path);
    m.coldMs = BestMs(1, open);
    malloc_trim(0);
    const uint64_t before = ResidentBytes();
    CRecordReader r;
    if (!r.Open(path, &why))
        return m;
    m.residentBytes = ResidentBytes() - std::min(ResidentBytes(), before);
    m.pictures = r.Count();
    SMediaFrame f;
    m.seekMs = BestMs(3, [&] {
        size_t key = 0;
        for (size_t i = 0; i < r.Count() / 2; ++i)
            if (r.Entry(i).header.kind == EFrameKind::Key)
                key = i;
        r.ReadFrame(key, f, &why);
    });
    return m;
}

Measured OpenFfmpeg(const std::string& path)
{
    Measured m;
    auto open = [&](AVFormatContext** fmt) {
        if (avformat_open_input(fmt, path.c_str(), nullptr, nullptr) < 0
            || avformat_find_stream_info(*fmt, nullptr) < 0)
            return -1;
        const int video = av_find_best_stream(*fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        return video < 0 ? -1 : avformat_index_get_entries_count((*fmt)->streams[video]);
    };
    auto once = [&] {
        AVFormatContext* fmt = nullptr;
        open(&fmt);
        avformat_close_input(&fmt);
    };
    m.openMs = BestMs(3, once);
    DropFromCache(path);
    m.coldMs = BestMs(1, once);
    malloc_trim(0);
    const uint64_t before = ResidentBytes();
    AVFormatContext* fmt = nullptr;
    const int entries = open(&fmt);
    m.residentBytes = ResidentBytes() - std::min(ResidentBytes(), before);
    m.pictures = size_t(std::max(entries, 0));
    AVPacket* pkt = av_packet_alloc();
    m.seekMs = BestMs(3, [&] {
        const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVStream* st = fmt->streams[video];
        const int64_t middle = st->duration != AV_NOPTS_VALUE ? st->start_time + st->duration / 2 : 0;
        av_seek_frame(fmt, video, middle, AVSEEK_FLAG_BACKWARD);
        while (av_read_frame(fmt, pkt) >= 0) {
            const bool done = pkt->stream_index == video;
            av_packet_unref(pkt);
            if (done)
                break;
        }
    });
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return m;
}
// The player stand-in's entry points, loaded as the client loads them.
struct SPlayer
{
    decltype(&PlayApi_OpenFileEx) openFile = nullptr;
    decltype(&PlayApi_StartPlay) start = nullptr;
    decltype(&PlayApi_CloseFile) close = nullptr;
    decltype(&PlayApi_QueryInfo) query = nullptr;

    bool Load()
    {
        void* h = dlopen((std::string(LUMORA_SDK_DIR) + "/libplaysdk.so").c_str(), RTLD_NOW);
        if (!h)
            return false;
        openFile = reinterpret_cast<decltype(openFile)>(dlsym(h, "PlayApi_OpenFileEx"));
        start = reinterpret_cast<decltype(start)>(dlsym(h, "PlayApi_StartPlay"));
        close = reinterpret_cast<decltype(close)>(dlsym(h, "PlayApi_CloseFile"));
        query = reinterpret_cast<decltype(query)>(dlsym(h, "PlayApi_QueryInfo"));
        return openFile && start && close && query;
    }
};

struct Window
{
    double heldMs = 0;         // the longest the opening thread did not come round
    double firstPictureMs = 0; // the slowest of the ports' first pictures
    bool ok = false;
};

void CountPicture(int, const unsigned char*, int, int, int, int, int, void* user)
{
    ++*static_cast<std::atomic<int>*>(user);
}

// Four ports open the file at once from this thread, which ticks every millisecond meanwhile.
Window OpenFourWindows(const SPlayer& player, const std::string& path, bool cold)
{
    constexpr int kPorts = 4, kFirstPort = 200;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    if (cold)
        DropFromCache(path);
    Window w;
    std::atomic<int> pictures[kPorts] = {};
    double first[kPorts] = {};
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    auto tick = [&] {
        const Clock::time_point now = Clock::now();
        w.heldMs = std::max(w.heldMs, ms(now - last));
        last = now;
    };
    bool opened = true;
    for (int i = 0; i < kPorts; ++i) {
        opened = player.openFile(kFirstPort + i, path.c_str(), nullptr, &CountPicture, &pictures[i]) && opened;
        player.start(kFirstPort + i, 0);
        tick();
    }
    int waiting = kPorts;
    while (opened && waiting > 0 && ms(Clock::now() - start) < 20000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tick();
        for (int i = 0; i < kPorts; ++i)
            if (first[i] == 0 && pictures[i].load() > 0) {
                first[i] = ms(Clock::now() - start);
                --waiting;
            }
    }
    for (int i = 0; i < kPorts; ++i) {
        player.close(kFirstPort + i);
        tick();
        w.firstPictureMs = std::max(w.firstPictureMs, first[i]);
    }
    w.ok = opened && waiting == 0;
    return w;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<uint64_t> sizes = {100 * kMiB, 1024 * kMiB, 4096 * kMiB};
    if (argc > 1) { // sizes in MB
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::stoull(argv[i]) * kMiB);
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_playbackopen";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string why;
    std::vector<SMediaFrame> loop;
    if (!recordingfixture::Loop(dir.string(), loop, &why)) {
        std::fprintf(stderr, "no test pictures: %s\n", why.c_str());
        return 1;
    }
    SPlayer player;
    if (!player.Load()) {
        std::fprintf(stderr, "cannot load the player stand-in from %s\n", LUMORA_SDK_DIR);
        return 1;
    }
    // The windows' reference: a file of one second, same ports, same thread.
    Window small;
    {
        const std::string path = (dir / "second.lmf").string();
        int pictures = 0;
        if (!Write(path, 0, uint64_t(kFps) * (kPictureBytes + 32), loop, &pictures, &why)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), why.c_str());
            return 1;
        }
        small = OpenFourWindows(player, path, true);
    }
    const char* const names[] = {"raw", "avi", "mp4"};
    std::printf("%-4s %9s %9s | %9s %9s %9s %9s %7s | %9s %9s %9s %9s %9s | %7s %7s %7s | %8s %8s %7s\n", "fmt",
                "file MB", "pictures", "open ms", "cold ms", "seek ms", "mem MB", "B/pict", "ref ms", "ref cold",
                "ref seek", "ref MB", "ref pict", "time x", "cold x", "mem x", "held ms", "first ms", "held x");
    bool ok = true;
    for (const uint64_t bytes : sizes) {
        Measured mp4Reference;
        for (const int format : {2, 1, 0}) {
            const std::string path = (dir / (std::string("rec.") + names[format])).string();
            int pictures = 0;
            if (!Write(path, format, bytes, loop, &pictures, &why)) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), why.c_str());
                std::filesystem::remove_all(dir);
                return 1;
            }
            const uint64_t fileBytes = std::filesystem::file_size(path);
            const Measured ours = OpenOurs(path);
            const Measured reference = format == 0 ? mp4Reference : OpenFfmpeg(path);
            if (format == 2)
                mp4Reference = reference;
            const Window windows = OpenFourWindows(player, path, true);
            std::filesystem::remove(path);
            if (ours.pictures != size_t(pictures))
                std::fprintf(stderr, "%s: %zu pictures read of %d written\n", names[format], ours.pictures, pictures);
            if (!windows.ok)
                std::fprintf(stderr, "%s: not every window showed a picture\n", names[format]);
            ok = ok && ours.pictures == size_t(pictures) && windows.ok;
            std::printf("%-4s %9.0f %9zu | %9.1f %9.1f %9.2f %9.1f %7.0f | %9.1f %9.1f %9.2f %9.1f %9zu | %7.2f %7.2f "
                        "%7.2f | %8.1f %8.1f %7.2f%s\n",
                        names[format], double(fileBytes) / double(kMiB), ours.pictures, ours.openMs, ours.coldMs,
                        ours.seekMs, double(ours.residentBytes) / double(kMiB),
                        double(ours.residentBytes) / double(std::max<size_t>(ours.pictures, 1)), reference.openMs,
                        reference.coldMs, reference.seekMs, double(reference.residentBytes) / double(kMiB),
                        reference.pictures, ours.openMs / std::max(reference.openMs, 1e-3),
                        ours.coldMs / std::max(reference.coldMs, 1e-3),
                        double(ours.residentBytes) / double(std::max<uint64_t>(reference.residentBytes, 1)),
                        windows.heldMs, windows.firstPictureMs, windows.heldMs / std::max(small.heldMs, 1e-3),
                        format == 0 ? " (ref: the mp4)" : "");
            std::fflush(stdout);
        }
    }
    std::printf("windows' reference (four ports, a file of a second, cold): held %.1f ms, first pictures %.1f ms\n",
                small.heldMs, small.firstPictureMs);
    std::printf("target: open and memory within a few times FFmpeg's own open at every size; memory a few tens "
                "of bytes a picture; the opening thread held under 100 ms and the first pictures within 300 ms\n");
    std::filesystem::remove_all(dir);
    return ok ? 0 : 2;
}
