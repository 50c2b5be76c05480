/*
 * Holds one 4:2:0 picture, either by pointing at planes owned elsewhere (Wrap) or by copying them
 * into one buffer (Assign). Both check the geometry first and fill the same plane, stride and size
 * fields, so readers need not know which way was taken. Reset empties the picture and hands
 * wrapped planes back; the destructor and Assign go through it.
 */
#include "media/videopicture.h"

#include <cstring>
#include <new>

namespace {
bool ValidGeometry(const uint8_t* const planes[3], const int strides[3], int width, int height)
{
    return planes[0] && planes[1] && planes[2] && width >= 2 && height >= 2 && strides[0] >= width
        && strides[1] >= width / 2 && strides[2] >= width / 2;
}
} // namespace

CVideoPicture::~CVideoPicture()
{
    Reset();
}

void CVideoPicture::Reset()
{
    if (m_release) {
        m_release();
        m_release = nullptr;
    }
    // m_own keeps its storage, so the next Assign of the same size allocates nothing.
    m_planes[0] = m_planes[1] = m_planes[2] = nullptr;
    m_width = m_height = 0;
}

std::shared_ptr<const CVideoPicture> CVideoPicture::Wrap(const uint8_t* const planes[3], const int strides[3],
                                                         int width, int height, Release release)
{
    if (!ValidGeometry(planes, strides, width, height)) {
        if (release)
            release();
        return nullptr;
    }
    auto picture = std::make_shared<CVideoPicture>();
    for (int p = 0; p < 3; ++p) {
        picture->m_planes[p] = planes[p];
        picture->m_strides[p] = strides[p];
    }
    picture->m_width = width;
    picture->m_height = height;
    picture->m_release = std::move(release);
    return picture;
}

bool CVideoPicture::Assign(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height)
{
    Reset();
    const uint8_t* const given[3] = {y, u, v};
    const int strides[3] = {width, width / 2, width / 2};
    if (!ValidGeometry(given, strides, width, height))
        return false;
    // A 4 x 4 picture takes 16 + 4 + 4 = 24 bytes, with its planes at offsets 0, 16 and 20.
    const size_t sizes[3] = {size_t(width) * size_t(height), size_t(width / 2) * size_t(height / 2),
                             size_t(width / 2) * size_t(height / 2)};
    try {
        m_own.resize(sizes[0] + sizes[1] + sizes[2]);
    } catch (const std::bad_alloc&) {
        // Assigning an empty vector gives the old storage back, which clear() would keep.
        m_own = std::vector<uint8_t>();
        return false;
    }
    uint8_t* at = m_own.data();
    for (int p = 0; p < 3; ++p) {
        std::memcpy(at, given[p], sizes[p]);
        m_planes[p] = at;
        m_strides[p] = strides[p];
        at += sizes[p];
    }
    m_width = width;
    m_height = height;
    return true;
}
