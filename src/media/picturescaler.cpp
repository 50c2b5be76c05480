#include "media/picturescaler.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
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
    m_context = sws_getCachedContext(m_context, r.width(), r.height(), AV_PIX_FMT_YUV420P, target.width(),
                                     target.height(), AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr,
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
