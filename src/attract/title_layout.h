// The 90 glyphs of the title word: a block or triangle glyph code (0x0E to
// 0x12) and its home place. x is a multiple of 16 from 64 to 560, y a
// multiple of 8 from 80 to 112: a grid five cells tall.
#pragma once

#include <array>
#include <cstdint>

namespace zv {

inline constexpr int kTitleGlyphs = 90;

struct TitleLayoutTable {
  std::array<uint16_t, kTitleGlyphs> code;
  std::array<uint16_t, kTitleGlyphs> x;
  std::array<uint16_t, kTitleGlyphs> y;
};

extern const TitleLayoutTable TitleLayout;

}  // namespace zv
