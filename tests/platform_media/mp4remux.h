/*
 * Copies the packets of the input's streams into a new MP4 without decoding: output streams are
 * set up from the input's, then header, packets and trailer are written in that order. After the
 * first failure ok skips the remaining writes, while the cleanup still runs.
 */
#pragma once
// An MP4 written again by FFmpeg's mov muxer with the given flags ("faststart": the index first;
// "frag_keyframe+empty_moov+default_base_moof": fragmented; none: one index at its end, as most
// muxers write it), the pictures as they are.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <string>

inline bool RemuxMp4(const std::string& from, const std::string& to, const char* movflags, std::string* error)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(in, nullptr) < 0) {
        *error = "cannot read " + from;
        avformat_close_input(&in);
        return false;
    }
    AVFormatContext* out = nullptr;
    bool ok = avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str()) >= 0 && out;
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream* st = avformat_new_stream(out, nullptr);
        ok = st && avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) >= 0;
        if (ok) {
            // The source container's tag may not be valid in MP4; 0 lets the muxer choose its own.
            st->codecpar->codec_tag = 0;
            st->time_base = in->streams[i]->time_base;
        }
    }
    AVDictionary* options = nullptr;
    if (movflags && *movflags)
        av_dict_set(&options, "movflags", movflags, 0);
    ok = ok && avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, &options) >= 0;
    av_dict_free(&options);
    AVPacket* pkt = av_packet_alloc();
    while (ok && av_read_frame(in, pkt) >= 0) {
        // Writing the header may have changed the output time base, so it is read here: 3 at 1/25
        // becomes 1536 at 1/12800.
        av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base,
                             out->streams[pkt->stream_index]->time_base);
        pkt->pos = -1;
        ok = av_interleaved_write_frame(out, pkt) >= 0;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    ok = ok && av_write_trailer(out) >= 0;
    // Freeing the context does not close the file, so that comes first.
    if (out && out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    if (!ok)
        *error = "cannot write " + to;
    return ok;
}
