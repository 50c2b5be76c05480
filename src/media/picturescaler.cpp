#include "media/picturescaler.h"

#include <limits>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <iterator>
#include <mutex>
#include <vector>

namespace {
constexpr int kRowAlign = 64; // bytes; what libswscale's widest vector code likes
constexpr size_t kMaxIdleContexts = 64;

// Scaling contexts shared by every window: one is taken for a conversion and put back after it,
// so a window showing a geometry seen before (a grid of equal cells, a stream opened again)
// converts its first picture without building a context, and contexts number the conversions
// running at once rather than the windows.
class CContextPool
{
public:
    struct SKey
    {
        int fromWidth, fromHeight, toWidth, toHeight, flags;
        bool operator==(const SKey& o) const
        {
            return fromWidth == o.fromWidth && fromHeight == o.fromHeight && toWidth == o.toWidth
                && toHeight == o.toHeight && flags == o.flags;
        }
    };

    // Never destroyed: a decode thread may still convert while the process exits.
    static CContextPool& Instance()
    {
        static CContextPool* pool = new CContextPool;
        return *pool;
    }

    SwsContext* Take(const SKey& key)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
                if (it->first == key) {
                    SwsContext* context = it->second;
                    m_idle.erase(std::next(it).base());
                    return context;
                }
            }
        }
        return sws_getContext(key.fromWidth, key.fromHeight, AV_PIX_FMT_YUV420P, key.toWidth, key.toHeight,
                              AV_PIX_FMT_RGB32, key.flags, nullptr, nullptr, nullptr);
    }

    void Put(const SKey& key, SwsContext* context)
    {
        SwsContext* oldest = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_idle.emplace_back(key, context);
            if (m_idle.size() > kMaxIdleContexts) {
                oldest = m_idle.front().second;
                m_idle.erase(m_idle.begin());
            }
        }
        sws_freeContext(oldest);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<SKey, SwsContext*>> m_idle; // least recently used first
};
} // namespace

CPictureScaler::~CPictureScaler() = default;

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
    const CContextPool::SKey key{r.width(), r.height(), outWidth, target.height(),
                                 shrinks ? SWS_POINT : SWS_FAST_BILINEAR};
    SwsContext* context = CContextPool::Instance().Take(key);
    if (!context)
        return false;
    const uint8_t* const from[3] = {planes[0] + r.top() * strides[0] + r.left(),
                                    planes[1] + (r.top() / 2) * strides[1] + r.left() / 2,
                                    planes[2] + (r.top() / 2) * strides[2] + r.left() / 2};
    uint8_t* const out[4] = {target.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(target.bytesPerLine()), 0, 0, 0};
    const bool ok = sws_scale(context, from, strides, 0, r.height(), out, outStrides) == target.height();
    CContextPool::Instance().Put(key, context);
    return ok;
}
