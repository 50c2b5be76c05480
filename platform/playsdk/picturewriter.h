#pragma once
// Writes a contiguous I420 picture to a JPEG (libavcodec's MJPEG encoder) or a 24-bit BMP file.
#include <cstdint>
#include <string>

class CPictureWriter
{
public:
    static bool WriteJpeg(const std::string& path, const uint8_t* i420, int width, int height, std::string* error);
    static bool WriteBmp(const std::string& path, const uint8_t* i420, int width, int height, std::string* error);
};
