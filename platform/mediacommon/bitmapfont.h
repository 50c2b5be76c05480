#pragma once
// A small 5x7 bitmap font for labelling test pictures: digits, capital letters (small letters are
// drawn as capitals) and a few signs; anything else is drawn as '?'.
#include <cstdint>
#include <string>

class CBitmapFont
{
public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    // Draws text into an 8-bit plane with a box of value background around it; clipped to the plane.
    static void DrawText(uint8_t* plane, int stride, int width, int height, int x, int y, const std::string& text,
                         int scale, uint8_t foreground, uint8_t background);
    static int TextWidth(const std::string& text, int scale) { return int(text.size()) * (kGlyphWidth + 1) * scale; }
    // The 7 rows of a glyph, bit 4 is the leftmost column.
    static const uint8_t* Glyph(char c);
};
