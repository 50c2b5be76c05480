/*
 * Finds recordings in a folder that have no index row, mends them where needed and gives them one.
 * Run takes the files by name order: Inspect reads every packet to count pictures and measure
 * length, Repair copies the packets into a new AVI when the file lacks its own index, and the row
 * is then built from the file name and the times found. FFmpeg only splits and rejoins the stream,
 * so pictures are copied without being encoded again. A problem with one file is logged and the
 * scan goes on with the next.
 */
#include "kelvorecovery.h"

#include "kelvofilename.h"
#include "recordtimes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// Owns the FFmpeg input context, so each early return in Inspect and Repair closes the file.
struct InputFile
{
    AVFormatContext* fmt = nullptr;
    int video = -1;
    ~InputFile()
    {
        if (fmt)
            avformat_close_input(&fmt);
    }
    bool Open(const QString& path)
    {
        if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
            // A failed open has already freed the context, and null keeps the destructor from
            // closing it. When a later step fails, the context stays set and the destructor closes
            // it.
            fmt = nullptr;
            return false;
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0)
            return false;
        video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        return video >= 0;
    }
};
} // namespace

bool CKelvoRecovery::Inspect(const QString& path, qint64* pictures, double* seconds, bool* indexed)
{
    *pictures = 0;
    *seconds = 0;
    *indexed = false;
    InputFile in;
    if (!in.Open(path))
        return false;
    const AVStream* st = in.fmt->streams[in.video];
    // An AVI whose writer never finished says it holds no pictures.
    *indexed = st->nb_frames > 0;
    // AV_NOPTS_VALUE is the smallest 64-bit integer, so the first real time always wins the max
    // below.
    int64_t end = AV_NOPTS_VALUE;
    AVPacket* pkt = av_packet_alloc();
    while (pkt && av_read_frame(in.fmt, pkt) >= 0) {
        // A packet without data holds no picture and is not counted.
        if (pkt->stream_index == in.video && pkt->size > 0) {
            ++*pictures;
            const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (at != AV_NOPTS_VALUE)
                end = std::max(end, at + std::max<int64_t>(pkt->duration, 1));
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (end != AV_NOPTS_VALUE) {
        // Times are in units of the stream's time base. With 1/25 s, 250 pictures at 0 to 249 and
        // a duration of 1 each, end is 250 and the length 10 s.
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        *seconds = double(end - start) * av_q2d(st->time_base);
    }
    return *pictures > 0;
}

// The copy is built beside the original, which stays in place until every picture read has been
// written and the trailer is complete.
bool CKelvoRecovery::Repair(const QString& path, QString* error)
{
    InputFile in;
    if (!in.Open(path)) {
        *error = QStringLiteral("cannot be read");
        return false;
    }
    // Being in the same folder keeps the rename within one file system. The ending also keeps a
    // leftover copy out of Run's *.avi filter.
    const QString part = path + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", partName.constData()) < 0 || !out) {
        *error = QStringLiteral("no AVI writer");
        return false;
    }
    bool ok = false;
    qint64 read = 0, written = 0;
    AVStream* os = avformat_new_stream(out, nullptr);
    const AVStream* is = in.fmt->streams[in.video];
    // The note of when its first picture was taken goes along.
    av_dict_copy(&out->metadata, in.fmt->metadata, 0);
    if (os && avcodec_parameters_copy(os->codecpar, is->codecpar) >= 0) {
        os->codecpar->codec_tag = is->codecpar->codec_tag;
        os->time_base = is->time_base;
        os->avg_frame_rate = is->avg_frame_rate;
        os->r_frame_rate = is->r_frame_rate;
        if (avio_open(&out->pb, partName.constData(), AVIO_FLAG_WRITE) >= 0) {
            // After the rename these are the recording's own permissions: only its owner can read
            // and write it.
            QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (avformat_write_header(out, nullptr) >= 0) {
                AVPacket* pkt = av_packet_alloc();
                while (pkt && av_read_frame(in.fmt, pkt) >= 0) {
                    if (pkt->stream_index == in.video && pkt->size > 0) {
                        ++read;
                        // The new file has a single stream, whatever number the video had in the
                        // source.
                        pkt->stream_index = 0;
                        // Writing the header may change the time base asked for above, so the
                        // times are converted to the one the writer settled on.
                        av_packet_rescale_ts(pkt, is->time_base, os->time_base);
                        // The byte position belonged to the old file.
                        pkt->pos = -1;
                        if (av_write_frame(out, pkt) >= 0)
                            ++written;
                    }
                    av_packet_unref(pkt);
                }
                av_packet_free(&pkt);
                // The trailer writes the AVI index, so it is needed even when some pictures
                // failed. One failed write out of 100 still rejects the whole copy.
                ok = av_write_trailer(out) >= 0 && read > 0 && written == read;
            }
            avio_closep(&out->pb);
        }
    }
    // Freeing the context does not close its output file, hence the avio_closep before it.
    avformat_free_context(out);
    if (!ok) {
        QFile::remove(part);
        *error = QStringLiteral("only %1 of %2 pictures could be rewritten").arg(written).arg(read);
        return false;
    }
    // The rewritten file takes the original's place in one step.
    if (::rename(partName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        *error = QStringLiteral("cannot replace the file");
        return false;
    }
    return true;
}

// A file still being recorded has no row either and would be taken for a leftover, so this belongs
// before recording into the folder starts.
CKelvoRecovery::Result CKelvoRecovery::Run(const QString& folder, CKelvoIndex& index, const AddressOf& addressOf)
{
    Result result;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.avi")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        CKelvoFileName::Parts parts;
        if (!CKelvoFileName::Parse(file.fileName(), &parts))
            continue; // not ours
        const QString path = file.absoluteFilePath();
        QString error;
        // A failed lookup also skips the file: without knowing whether a row exists, inserting
        // could give it a second one.
        if (index.Contains(path, &error) || !error.isEmpty()) {
            if (!error.isEmpty())
                qWarning("kelvo: cannot look up %s in the index: %s", qPrintable(path), qPrintable(error));
            continue;
        }
        qint64 pictures = 0;
        double seconds = 0;
        bool indexed = false;
        if (!Inspect(path, &pictures, &seconds, &indexed)) {
            qWarning("kelvo: %s left unfinished holds no readable picture; kept, not indexed", qPrintable(path));
            // Without a row the file is met and counted again on each later run.
            ++result.unreadable;
            continue;
        }
        if (!indexed) {
            // The second Inspect measures the rewritten file. When Repair fails, the figures from
            // the first one stand and the file still gets its row.
            if (Repair(path, &error))
                Inspect(path, &pictures, &seconds, &indexed);
            else
                qWarning("kelvo: %s left unfinished: %s; indexed as it is", qPrintable(path), qPrintable(error));
        }
        CKelvoIndex::Row row;
        row.deviceId = parts.deviceId;
        row.address = addressOf ? addressOf(parts.deviceId) : QString();
        row.channel = parts.channel;
        // As the file's close would have indexed it, its last write for the close.
        SRecordTimes times;
        std::string why;
        if (CRecordTimes::Read(QFile::encodeName(path).toStdString(), parts.start.toSecsSinceEpoch(),
                               file.lastModified().toMSecsSinceEpoch(), &times, &why)) {
            row.start = times.start;
            row.end = times.end;
        } else {
            // Without readable times the start comes from the file name and the length is rounded
            // up: 9.2 s gives an end 10 s after the start.
            row.start = parts.start.toSecsSinceEpoch();
            row.end = row.start + qint64(std::ceil(seconds));
        }
        row.path = path;
        row.recordType = parts.recordType;
        // If the insert fails, the file stays without a row and the next run tries it again.
        if (index.Insert(row, &error)) {
            ++result.indexed;
            qInfo("kelvo: indexed %s left unfinished: %lld pictures, %.0f s", qPrintable(path), pictures, seconds);
        } else {
            qWarning("kelvo: %s kept but not indexed: %s", qPrintable(path), qPrintable(error));
        }
    }
    return result;
}
