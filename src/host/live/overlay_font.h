// The font of the window's own messages: five columns by nine rows, printable
// ASCII, drawn at whatever size the window asks for.
#pragma once

#include <array>
#include <cstdint>

namespace zv::live {

inline constexpr int kGlyphColumns = 5, kGlyphRows = 9;
// One byte a row, top first; the leftmost column in bit 4.
using Glyph = std::array<uint8_t, kGlyphRows>;

// The glyph of `c`; any byte outside printable ASCII is drawn as '?'.
const Glyph& GlyphOf(char c);

}  // namespace zv::live
