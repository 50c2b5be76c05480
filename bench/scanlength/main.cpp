// The start's scan reads the length of every recording it finds: its cost per file against the
// file's size. A minute and an hour of pictures in each record format (raw, AVI, MP4 as the
// writer closes it, fast-start and fragmented MP4), each length read a few times with the file
// in the page cache: time and bytes read for the hour against the minute of the same format, same
// run (target: flat, ratio about 1, whatever the size). For information beside it, the look for a
// power cut's damage the start makes in a fragmented MP4 of its own that the index lacks (and the
// player at each open): it reads every fragment's header, so it follows the fragments.
#include "bestms.h"
#include "mp4remux.h"
#include "recordlength.h"
#include "recordmend.h"
#include "recordingfixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Measured
{
    double ms = 0;
    uint64_t bytes = 0;
    int64_t lengthMs = 0;
    uint64_t size = 0;
    double walkMs = 0; // fragmented MP4: the start's look for damage, which walks every fragment
    int walkReads = 0;
};

Measured Measure(const std::string& path)
{
    Measured m;
    m.size = std::filesystem::file_size(path);
    std::string why;
    SLengthReadCost cost;
    m.ms = BestMs(20, [&] { CRecordLength::Read(path, &m.lengthMs, &why, &cost); });
    m.bytes = cost.bytesRead;
    return m;
}

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_scanlength";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string why;
    struct Kind
    {
        const char* name;
        int format;
        const char* movflags; // remuxed MP4
    } const kinds[] = {{"raw", 0, nullptr},
                       {"avi", 1, nullptr},
                       {"mp4 (index at the end)", 2, nullptr},
                       {"mp4 fast-start", 2, "faststart"},
                       {"mp4 fragmented", 2, "frag_keyframe+empty_moov+default_base_moof"}};
    std::printf("%-24s %12s %10s %10s | %12s %10s %10s | %8s %8s\n", "format", "minute size", "ms/read", "bytes read",
                "hour size", "ms/read", "bytes read", "time x", "bytes x");
    bool flat = true;
    Measured walk[2];
    for (const Kind& kind : kinds) {
        Measured m[2];
        for (int hour = 0; hour < 2; ++hour) {
            const std::string path = (dir / (std::string(kind.name) + (hour ? "_hour" : "_minute"))).string();
            const int seconds = hour ? 3600 : 60;
            const std::string plain = kind.movflags ? path + ".plain.mp4" : path;
            if (!recordingfixture::WriteRecording(plain, kind.format, seconds, 1700000000000, dir.string(), &why)
                || (kind.movflags && !RemuxMp4(plain, path, kind.movflags, &why))) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), why.c_str());
                return 1;
            }
            if (kind.movflags)
                std::filesystem::remove(plain);
            m[hour] = Measure(path);
            if (kind.movflags && std::string(kind.movflags).find("frag") != std::string::npos) {
                SCutTrim trim;
                m[hour].walkMs = BestMs(5, [&] { CRecordMend::Mend(path, &trim); });
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                SLengthReadCost cost;
                CRecordLength::PlayableEnd(fd, m[hour].size, &cost);
                ::close(fd);
                m[hour].walkReads = cost.reads;
            }
            if (m[hour].lengthMs < (seconds - 1) * 1000) {
                std::fprintf(stderr, "%s: length %lld ms for %d s\n", path.c_str(), (long long)m[hour].lengthMs,
                             seconds);
                return 1;
            }
            std::filesystem::remove(path);
        }
        if (m[0].walkReads > 0) {
            walk[0] = m[0];
            walk[1] = m[1];
        }
        const double timeRatio = m[1].ms / std::max(m[0].ms, 1e-6);
        const double bytesRatio = double(m[1].bytes) / double(std::max<uint64_t>(m[0].bytes, 1));
        // A few more index entries of a last chunk are noise; a read that follows the size is not.
        flat = flat && m[1].bytes <= 2 * m[0].bytes + 65536;
        std::printf("%-24s %12llu %10.3f %10llu | %12llu %10.3f %10llu | %8.2f %8.2f\n", kind.name,
                    (unsigned long long)m[0].size, m[0].ms, (unsigned long long)m[0].bytes,
                    (unsigned long long)m[1].size, m[1].ms, (unsigned long long)m[1].bytes, timeRatio, bytesRatio);
    }
    std::printf("the hour's file is %dx the minute's; target: time and bytes read about 1x (flat)\n", 60);
    std::printf("the start's look for damage in a fragmented MP4 of its own that the index lacks (and the "
                "player's at each open) reads each fragment's header: minute %.3f ms (%d reads), hour %.3f ms "
                "(%d reads), for information: it follows the fragments\n",
                walk[0].walkMs, walk[0].walkReads, walk[1].walkMs, walk[1].walkReads);
    std::filesystem::remove_all(dir);
    return flat ? 0 : 2;
}
