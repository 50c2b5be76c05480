#include "recordjoin.h"

#include "recordreader.h"
#include "recordtimes.h"
#include "recordwriter.h"

#include <cstdio>
#include <unistd.h>

namespace {

// A recording opened for the join: its pictures' times made absolute (a container's times count
// from its first picture, whose own time its head keeps).
struct SOpened
{
    CRecordReader reader;
    int64_t offsetMs = 0;
    int format = 0; // 0 raw, 1 AVI, 2 MP4

    bool Open(const std::string& path, std::string* error)
    {
        if (!reader.Open(path, error))
            return false;
        if (!reader.IsContainer())
            return true;
        int64_t first = 0;
        if (!CRecordTimes::FirstPictureMs(path, &first)) {
            if (error)
                *error = path + ": the file does not say when its first picture was";
            return false;
        }
        offsetMs = first;
        FILE* f = std::fopen(path.c_str(), "rb");
        char head[12] = {};
        const bool read = f && std::fread(head, 1, sizeof head, f) == sizeof head;
        if (f)
            std::fclose(f);
        format = read && std::string(head, 4) == "RIFF" ? 1 : 2;
        return true;
    }
    int64_t TimeOf(size_t i) const { return reader.Entry(i).header.timestampMs + offsetMs; }
    // The last key picture, or Count() when there is none.
    size_t LastKey() const
    {
        for (size_t i = reader.Count(); i-- > 0;)
            if (reader.Entry(i).header.kind == EFrameKind::Key)
                return i;
        return reader.Count();
    }
    bool Read(size_t i, SMediaFrame& f, std::string* error)
    {
        if (!reader.ReadFrame(i, f, error))
            return false;
        f.header.timestampMs = TimeOf(i);
        return true;
    }
};

} // namespace

bool CRecordJoin::ResumeMs(const std::string& path, int64_t* ms, std::string* error)
{
    SOpened file;
    if (!file.Open(path, error))
        return false;
    const size_t key = file.LastKey();
    if (key == file.reader.Count()) {
        if (error)
            *error = path + ": no key picture";
        return false;
    }
    *ms = file.TimeOf(key);
    return true;
}

bool CRecordJoin::Append(const std::string& path, const std::string& rest, std::string* error, int64_t* added)
{
    if (added)
        *added = 0;
    SOpened head, tail;
    if (!head.Open(path, error) || !tail.Open(rest, error))
        return false;
    const size_t key = head.LastKey();
    if (key == head.reader.Count()) {
        if (error)
            *error = path + ": no key picture";
        return false;
    }
    const int64_t keyMs = head.TimeOf(key);
    // The rest begins at a key picture at or before the one asked for: what the file holds
    // already is left out, up to the first key picture from keyMs on.
    size_t from = 0;
    while (from < tail.reader.Count()
           && !(tail.reader.Entry(from).header.kind == EFrameKind::Key && tail.TimeOf(from) >= keyMs))
        ++from;
    if (from == tail.reader.Count())
        return true;
    SMediaFrame f;
    int64_t count = 0;
    if (head.format == 0) {
        // In place, appended only: every whole picture the file holds stays, so a write that fails
        // (a full disk) loses nothing it had; only a cut picture after the last whole one goes.
        const SFrameIndexEntry& last = head.reader.Entry(head.reader.Count() - 1);
        const int64_t lastMs = head.TimeOf(head.reader.Count() - 1);
        const uint64_t cut = last.offset + kFrameHeaderSize + last.header.payloadLength;
        while (from < tail.reader.Count() && tail.TimeOf(from) <= lastMs)
            ++from;
        head.reader.Close();
        FILE* out = std::fopen(path.c_str(), "r+b");
        bool ok = out && ::ftruncate(fileno(out), off_t(cut)) == 0 && std::fseek(out, long(cut), SEEK_SET) == 0;
        for (size_t i = from; ok && i < tail.reader.Count(); ++i) {
            ok = tail.Read(i, f, error);
            if (!ok)
                break;
            const std::vector<uint8_t> bytes = SerializeFrame(f);
            ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            count += f.header.IsVideo();
        }
        ok = out && std::fflush(out) == 0 && ok;
        if (out && std::fclose(out) != 0)
            ok = false;
        if (!ok && error && error->empty())
            *error = path + ": cannot be written";
        if (ok && added)
            *added = count;
        return ok;
    }
    // A container is written anew: its index and head must cover every picture.
    const std::string joined = path + ".join";
    CRecordWriter writer;
    bool ok = writer.Open(joined, head.format, error);
    for (size_t i = 0; ok && i < key; ++i)
        ok = head.Read(i, f, error) && writer.Write(f, error);
    for (size_t i = from; ok && i < tail.reader.Count(); ++i) {
        ok = tail.Read(i, f, error) && writer.Write(f, error);
        count += ok && f.header.IsVideo();
    }
    if (writer.IsOpen() && !writer.Close(error))
        ok = false;
    head.reader.Close();
    if (ok && std::rename(joined.c_str(), path.c_str()) != 0) {
        ok = false;
        if (error)
            *error = path + ": the joined file cannot take its place";
    }
    if (!ok)
        std::remove(joined.c_str());
    else if (added)
        *added = count;
    return ok;
}
