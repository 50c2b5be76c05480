#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

// Converts a part of a planar 4:2:0 picture to RGB and scales it to a target image in one
// libswscale step, with a scaling context of that geometry shared by every scaler.
class CPictureScaler
{
public:
    CPictureScaler() = default;
    ~CPictureScaler();
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;

    // i420 holds width x height x 3 / 2 bytes. source (in picture pixels) is clipped to the picture
    // and aligned to the chroma grid; an empty one means the whole picture. target must be
    // Format_RGB32 and not null. False when nothing could be converted.
    bool Convert(const uint8_t* i420, int width, int height, QRect source, QImage& target);
    // The same from three planes with their row lengths in bytes (the decoder's own buffers).
    bool Convert(const uint8_t* const planes[3], const int strides[3], int width, int height, QRect source,
                 QImage& target);

    // The part of a width x height picture that Convert reads for source.
    static QRect EffectiveSource(QRect source, int width, int height);
    // A Format_RGB32 image of `size` whose rows have room for an even number of pixels: libswscale
    // scales to an odd width several times slower, so Convert then fills the spare pixel too.
    // Null when memory runs out.
    static QImage MakeImage(QSize size);
};
