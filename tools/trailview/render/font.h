// font.h - a tiny built-in 5x7 bitmap font for the labels on pictures.
#pragma once

#include <cstdint>

namespace trailview {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // glyph plus one column of space

// The glyph's rows, top first; bit 4 is the leftmost column. Letters have one
// (upper-case) form; a character without a glyph draws as a box.
const uint8_t* Glyph(char c);

}  // namespace trailview
