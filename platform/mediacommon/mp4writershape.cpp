#include "mp4writershape.h"

#include <algorithm>
#include <cstring>

using namespace mp4;

namespace {

// Our own id: no other program writes it.
constexpr uint8_t kMarkId[16] = {0x97, 0xbf, 0x14, 0x3c, 0xa5, 0x9c, 0x46, 0x1f,
                                 0xb7, 0xc0, 0xe5, 0x01, 0x5d, 0xaf, 0x08, 0xec};
// A fragment's pictures lie a tick (1 ms) apart at least, within the writer's fragment length.
constexpr uint32_t kMostPictures = uint32_t(2 * CMp4WriterShape::kFragmentMs);
constexpr size_t kMaxHeadBoxes = 16;

struct Inner
{
    std::string type;
    const uint8_t* data = nullptr; // the payload
    size_t size = 0;
};

// The boxes that fill a box held in memory exactly, in order; false when they do not.
bool Children(const uint8_t* data, size_t size, std::vector<Inner>* out)
{
    out->clear();
    size_t at = 0;
    while (at < size) {
        if (size - at < 8 || out->size() >= kMaxHeadBoxes)
            return false;
        const uint32_t n = Be32(data + at);
        if (n < 8 || n > size - at)
            return false;
        out->push_back({std::string(reinterpret_cast<const char*>(data + at + 4), 4), data + at + 8, n - 8u});
        at += n;
    }
    return true;
}

bool Types(const std::vector<Inner>& boxes, std::initializer_list<const char*> types)
{
    if (boxes.size() != types.size())
        return false;
    size_t i = 0;
    for (const char* t : types)
        if (boxes[i++].type != t)
            return false;
    return true;
}

// The version and flags of a full box, and its payload after them.
bool Full(const Inner& b, uint8_t* version, uint32_t* flags)
{
    if (b.size < 4)
        return false;
    *version = b.data[0];
    *flags = Be32(b.data) & 0xFFFFFF;
    return true;
}

bool Why(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// The moov of a writer's file: one video track of H.264 or H.265 whose pictures all come in
// fragments, laid out as the mov muxer writes it for the writer. `note`: its udta holds the
// writer's note of the first picture's time, as every file of the writer before the mark did.
bool MoovIsOurs(const std::vector<uint8_t>& moov, bool note, std::string* why)
{
    std::vector<Inner> top, trak, mdia, minf, stbl, mvex;
    if (!Children(moov.data(), moov.size(), &top))
        return Why(why, "its index (moov) does not read as this program writes it");
    const auto tracks = std::count_if(top.begin(), top.end(), [](const Inner& b) { return b.type == "trak"; });
    if (tracks != 1)
        return Why(why, "it holds " + std::to_string(tracks) + " tracks (this program writes one, of video)");
    if (!Types(top, {"mvhd", "trak", "mvex", "udta"}))
        return Why(why, "its index (moov) is not laid out as this program writes it");
    uint8_t v = 0;
    uint32_t flags = 0;
    if (!Children(top[1].data, top[1].size, &trak) || !Types(trak, {"tkhd", "mdia"})
        || !Children(trak[1].data, trak[1].size, &mdia) || !Types(mdia, {"mdhd", "hdlr", "minf"})
        || !Children(mdia[2].data, mdia[2].size, &minf) || !Types(minf, {"vmhd", "dinf", "stbl"})
        || !Children(minf[2].data, minf[2].size, &stbl) || !Types(stbl, {"stsd", "stts", "stsc", "stsz", "stco"}))
        return Why(why, "it holds more than one video track, or a track laid out otherwise than this program's");
    const Inner& tkhd = trak[0];
    const Inner& hdlr = mdia[1];
    if (!Full(tkhd, &v, &flags) || v != 0 || flags != 3 || tkhd.size < 16 || hdlr.size < 12
        || std::memcmp(hdlr.data + 8, "vide", 4) != 0)
        return Why(why, "its track is no video track of this program's");
    const uint32_t trackId = Be32(tkhd.data + 12);
    // One sample description of H.264 or H.265, and no picture in the moov itself.
    const Inner& stsd = stbl[0];
    if (stsd.size < 16 || Be32(stsd.data + 4) != 1
        || !(std::memcmp(stsd.data + 12, "avc1", 4) == 0 || std::memcmp(stsd.data + 12, "hev1", 4) == 0
             || std::memcmp(stsd.data + 12, "hvc1", 4) == 0))
        return Why(why, "its pictures are neither H.264 nor H.265 as this program writes them");
    for (size_t i = 1; i < stbl.size(); ++i) {
        const Inner& table = stbl[i];
        const size_t countAt = table.type == "stsz" ? 8 : 4;
        if (table.size < countAt + 4 || Be32(table.data + countAt) != 0)
            return Why(why, "its index (moov) holds pictures: it is no fragmented recording of this program's");
    }
    if (!Children(top[2].data, top[2].size, &mvex) || !Types(mvex, {"trex"}) || mvex[0].size < 8
        || Be32(mvex[0].data + 4) != trackId)
        return Why(why, "its fragments are not declared as this program declares them (mvex)");
    if (!note)
        return true;
    // Before the mark the sample description held the codec's setup alone: a remux by the ffmpeg
    // program, which keeps the note and the brands, adds the bit rate (btrt) or more.
    constexpr size_t kVisualEntryBytes = 8 + 78;
    std::vector<Inner> entry;
    const uint32_t entryBytes = Be32(stsd.data + 8);
    const bool avc = std::memcmp(stsd.data + 12, "avc1", 4) == 0;
    if (entryBytes < kVisualEntryBytes || entryBytes != stsd.size - 8
        || !Children(stsd.data + 8 + kVisualEntryBytes, entryBytes - kVisualEntryBytes, &entry)
        || !Types(entry, {avc ? "avcC" : "hvcC"}))
        return Why(why, "no mark of this program, and its sample description is not laid out as its writer's");
    // udta: meta (a full box) with its handler and a list of tags, one of them the writer's note.
    std::vector<Inner> udta, meta, ilst;
    if (!Children(top[3].data, top[3].size, &udta) || !Types(udta, {"meta"}) || udta[0].size < 4
        || !Children(udta[0].data + 4, udta[0].size - 4, &meta) || !Types(meta, {"hdlr", "ilst"})
        || !Children(meta[1].data, meta[1].size, &ilst))
        return Why(why, "no mark of this program and no note of its writer");
    const std::string prefix = CMp4WriterShape::kNotePrefix;
    const std::string comment = "\251cmt";
    for (const Inner& tag : ilst) {
        std::vector<Inner> data;
        // data: its type and locale, then the text.
        if (tag.type == comment && Children(tag.data, tag.size, &data) && Types(data, {"data"})
            && data[0].size >= 8 + prefix.size() && std::memcmp(data[0].data + 8, prefix.data(), prefix.size()) == 0)
            return true;
    }
    return Why(why, "no mark of this program and no note of its writer");
}

} // namespace

std::vector<uint8_t> CMp4WriterShape::Mark()
{
    std::vector<uint8_t> box(kMarkBytes, 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            box[at + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
    };
    put(0, uint32_t(kMarkBytes));
    std::memcpy(box.data() + 4, "free", 4);
    std::memcpy(box.data() + 8, kMarkId, sizeof kMarkId);
    put(24, kMarkVersion);
    put(28, uint32_t(CMp4WriterShape::kFragmentMs));
    return box;
}

bool CMp4WriterShape::HeadIsOurs(CCountedFile& f, bool* marked, std::string* why)
{
    *marked = false;
    const uint64_t size = f.Size();
    Box ftyp, moov, mark;
    std::vector<uint8_t> buf;
    if (!ReadBox(f, 0, size, &ftyp) || !Is(reinterpret_cast<const uint8_t*>(ftyp.type), "ftyp") || ftyp.open
        || !ReadBox(f, ftyp.End(), size, &moov) || !Is(reinterpret_cast<const uint8_t*>(moov.type), "moov") || moov.open
        || moov.End() > size)
        return Why(why, "it does not begin with a whole ftyp and moov as this program writes them");
    if (ReadBox(f, moov.End(), size, &mark) && Is(reinterpret_cast<const uint8_t*>(mark.type), "free")
        && mark.header == 8 && mark.size >= kMarkBytes) {
        // A mend may have grown the mark over stray bytes after it: its start says what it is.
        const std::vector<uint8_t> ours = Mark();
        uint8_t head[16 + 4]; // its id and version
        *marked = f.ReadExact(mark.Payload(), sizeof head, head)
            && std::equal(head, head + sizeof head, ours.begin() + 8);
    }
    if (!ReadSmallBox(f, moov, buf))
        return Why(why, "its index (moov) cannot be read whole");
    if (!MoovIsOurs(buf, !*marked, why))
        return false;
    if (*marked)
        return true;
    // Before the mark: the brands the writer's muxer gave its files, and nothing else.
    static const uint8_t kBrands[] = {'i', 's', 'o', '5', 0,   0,   2,   0,   'i', 's',
                                      'o', '5', 'i', 's', 'o', '6', 'm', 'p', '4', '1'};
    if (ftyp.size != 8 + sizeof kBrands || !ReadSmallBox(f, ftyp, buf) || buf.size() != sizeof kBrands
        || !std::equal(buf.begin(), buf.end(), kBrands))
        return Why(why, "no mark of this program, and its brands (ftyp) are not those of its writer");
    return true;
}

bool CMp4WriterShape::FragmentIsOurs(const std::vector<uint8_t>& moof, const VideoTrack& track, std::string* why)
{
    std::vector<Inner> top, traf;
    uint8_t v = 0;
    uint32_t flags = 0;
    if (!Children(moof.data(), moof.size(), &top) || !Types(top, {"mfhd", "traf"})
        || !Children(top[1].data, top[1].size, &traf) || !Types(traf, {"tfhd", "tfdt", "trun"}))
        return Why(why, "it is not one run of one track, as this program writes a fragment");
    // tfhd: placed from the moof, with defaults of duration, size and flags at most.
    constexpr uint32_t kTfhdWriter = 0x20000 | 0x8 | 0x10 | 0x20;
    if (!Full(traf[0], &v, &flags) || v != 0 || !(flags & 0x20000) || (flags & ~kTfhdWriter) || traf[0].size < 8
        || Be32(traf[0].data + 4) != track.id)
        return Why(why, "its track header (tfhd) has flags or a track this program does not write");
    if (!Full(traf[1], &v, &flags) || v != 1)
        return Why(why, "its time (tfdt) is of a version this program does not write");
    // trun: its data offset, a first picture's flags, and each picture's duration, size, flags
    // and time offset at most.
    constexpr uint32_t kTrunWriter = 0x1 | 0x4 | 0x100 | 0x200 | 0x400 | 0x800;
    if (!Full(traf[2], &v, &flags) || v > 1 || !(flags & 0x1) || (flags & ~kTrunWriter) || traf[2].size < 8)
        return Why(why, "its run (trun) has flags this program does not write");
    const uint32_t count = Be32(traf[2].data + 4);
    if (count == 0 || count > kMostPictures)
        return Why(why, "it holds " + std::to_string(count) + " pictures, more than a fragment of this program's");
    return true;
}
