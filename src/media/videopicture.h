#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A decoded 4:2:0 picture whose planes stay valid and unchanged while it is held: the player's
// own buffers kept by reference, or a copy of a picture that was valid only during a call. One
// picture is shared by every window of a channel, and each window keeps its newest one for
// conversions on demand.
class CVideoPicture
{
public:
    using Release = std::function<void()>;

    CVideoPicture() = default;
    ~CVideoPicture();
    CVideoPicture(const CVideoPicture&) = delete;
    CVideoPicture& operator=(const CVideoPicture&) = delete;

    // Planes held elsewhere; release runs once, when the last holder lets go. Null for a bad
    // geometry (release then runs at once).
    static std::shared_ptr<const CVideoPicture> Wrap(const uint8_t* const planes[3], const int strides[3], int width,
                                                     int height, Release release);
    // Copies three planes with rows of width and width / 2 bytes into storage of its own, reusing
    // it. False, and nothing held, for a bad geometry or when memory runs out.
    bool Assign(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height);

    const uint8_t* const* Planes() const { return m_planes; }
    const int* Strides() const { return m_strides; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsNull() const { return m_width == 0; }

private:
    void Reset();

    const uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};
    int m_strides[3] = {0, 0, 0};
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_own;
    Release m_release;
};

using VideoPicturePtr = std::shared_ptr<const CVideoPicture>;
