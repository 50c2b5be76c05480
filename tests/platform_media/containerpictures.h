/*
 * Both functions open the file afresh, let FFmpeg choose one video stream and read packets to the
 * end without decoding, so a picture here is one packet of that stream. They share no state.
 */
#pragma once
// Video pictures of a container file (AVI, MP4) as FFmpeg reads them; -1 when it cannot open it.
// ContainerPlayMs: how long they play, from the first picture's time to the end of the last.
extern "C" {
#include <libavformat/avformat.h>
}

#include <QString>

#include <algorithm>

inline int CountContainerPictures(const QString& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return -1;
    int n = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        // Stays -1 as well when the file opens but has no stream info or no video stream; 0 means
        // a video stream without packets.
        n = video < 0 ? -1 : 0;
        while (video >= 0 && av_read_frame(fmt, pkt) >= 0) {
            n += pkt->stream_index == video;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return n;
}

inline qint64 ContainerPlayMs(const QString& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return -1;
    qint64 first = AV_NOPTS_VALUE, end = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        while (video >= 0 && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == video && pkt->pts != AV_NOPTS_VALUE) {
                const AVRational base = fmt->streams[video]->time_base;
                const qint64 at = av_rescale_q(pkt->pts, base, AVRational{1, 1000});
                // Packets come in decoding order, so with reordered pictures the earliest time
                // need not come first nor the latest end last.
                first = first == AV_NOPTS_VALUE ? at : std::min(first, at);
                // At 25 a second, a picture at 3960 ms lasting 40 ms moves the end to 4000; a
                // duration of 0 adds nothing.
                end = std::max(end, at + av_rescale_q(pkt->duration, base, AVRational{1, 1000}));
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return first == AV_NOPTS_VALUE ? -1 : end - first;
}
