#include "media/picturescaler.h"

#include <limits>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr int kRowAlign = 64; // bytes; what libswscale's widest vector code likes
}

CPictureScaler::~CPictureScaler()
{
    sws_freeContext(m_context);
}

QRect CPictureScaler::EffectiveSource(QRect source, int width, int height)
{
    const QRect whole(0, 0, width, height);
    QRect r = source.isEmpty() ? whole : source.intersected(whole);
    if (r.isEmpty())
        r = whole;
    // Chroma is sampled on even rows and columns: start there, keep an even size.
    const int left = r.left() & ~1;
    const int top = r.top() & ~1;
    const int w = std::max(2, (r.right() + 1 - left) & ~1);
    const int h = std::max(2, (r.bottom() + 1 - top) & ~1);
    return QRect(left, top, std::min(w, width - left), std::min(h, height - top));
}

QImage CPictureScaler::MakeImage(QSize size)
{
    if (size.isEmpty())
        return QImage();
    const qsizetype even = (qsizetype(size.width()) + 1) & ~qsizetype(1);
    const qsizetype stride = (even * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
    if (stride > std::numeric_limits<int>::max())
        return QImage();
    auto* bits = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(size.height())));
    if (!bits)
        return QImage();
    QImage image(bits, size.width(), size.height(), stride, QImage::Format_RGB32, av_free, bits);
    if (image.isNull())
        av_free(bits);
    return image;
}

bool CPictureScaler::Convert(const uint8_t* i420, int width, int height, QRect source, QImage& target)
{
    if (!i420)
        return false;
    const int cw = width / 2;
    const uint8_t* u = i420 + width * height;
    const uint8_t* const planes[3] = {i420, u, u + cw * (height / 2)};
    const int strides[3] = {width, cw, cw};
    return Convert(planes, strides, width, height, source, target);
}

bool CPictureScaler::Convert(const uint8_t* const planes[3], const int strides[3], int width, int height, QRect source,
                             QImage& target)
{
    if (!planes[0] || !planes[1] || !planes[2] || width < 2 || height < 2 || target.isNull()
        || target.format() != QImage::Format_RGB32)
        return false;
    const QRect r = EffectiveSource(source, width, height);
    if (r.width() < 1 || r.height() < 1)
        return false;
    // An odd width is scaled into the spare pixel of the row when there is one (see MakeImage).
    const bool spare = target.width() % 2 && target.bytesPerLine() >= (target.width() + 1) * 4;
    const int outWidth = spare ? target.width() + 1 : target.width();
    // Shrunk to half or less both ways (a grid of many windows), two-tap filtering looks no
    // smoother than taking the nearest pixel and costs about half as much again.
    const bool shrinks = outWidth * 2 <= r.width() && target.height() * 2 <= r.height();
    m_context = sws_getCachedContext(m_context, r.width(), r.height(), AV_PIX_FMT_YUV420P, outWidth, target.height(),
                                     AV_PIX_FMT_RGB32, shrinks ? SWS_POINT : SWS_FAST_BILINEAR, nullptr, nullptr,
                                     nullptr);
    if (!m_context)
        return false;
    const uint8_t* const from[3] = {planes[0] + r.top() * strides[0] + r.left(),
                                    planes[1] + (r.top() / 2) * strides[1] + r.left() / 2,
                                    planes[2] + (r.top() / 2) * strides[2] + r.left() / 2};
    uint8_t* const out[4] = {target.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(target.bytesPerLine()), 0, 0, 0};
    return sws_scale(m_context, from, strides, 0, r.height(), out, outStrides) == target.height();
}
