// Placeholder font until the drawn glyphs land.
#include "gfx/images.h"

namespace zv {

const std::array<uint16_t, kGlyphs * kGlyphRows> Font = [] {
  std::array<uint16_t, kGlyphs * kGlyphRows> t{};
  for (int c = 0x21; c < 0x7F; ++c)
    for (int r = 0; r < 7; ++r) t[c * 8 + r] = 0x7F80;
  return t;
}();

}  // namespace zv
