/*
 * Draws into the one-bit video memory, finding each line's byte offset in a row table that
 * BuildRowTable must fill first. Pixels and sprites are exclusive-ored, so repeating a call erases
 * what it drew. The screen clear and the planet frames overwrite instead.
 */
#include "gfx/screen.h"

#include "gfx/images.h"
#include "state/random.h"

namespace zv {

void BuildRowTable(std::array<uint16_t, 200>& rowTable) {
  for (int y = 0; y < kScreenHeight; ++y) rowTable[static_cast<size_t>(y)] = VideoRowOffset(y);
}

void XorPixel(Screen s, uint16_t x, uint16_t y) {
  s.Xor(s.Row(y) + (x >> 3u), static_cast<uint8_t>(0x80u >> (x & 7u)));
}

void XorSprite(Screen s, int16_t x, int16_t y, int rows, const uint16_t* image) {
  const int half = rows >> 1;
  int sx = x - half;
  if (sx < 0) sx += kScreenWidth;
  int sy = y - half;
  if (sy < 0) sy += kScreenHeight;
  const unsigned shift = static_cast<unsigned>(sx) & 7u;
  // No clipping: past the end of a row the bytes run on into the row two
  // lines down, as on the display memory.
  uint32_t offset = s.Row(static_cast<uint16_t>(sy)) + (static_cast<uint32_t>(sx) >> 3);
  for (int r = 0; r < rows; ++r) {
    // The row sits in a 24-bit window, so a shift of 0 to 7 loses no pixel: 0x8000 shifted by 3
    // gives 0x100000, whose top byte 0x10 is the fourth pixel.
    const uint32_t v = (uint32_t{image[r]} << 8) >> shift;
    s.Xor(offset, static_cast<uint8_t>(v >> 16));
    s.Xor(offset + 1, static_cast<uint8_t>(v >> 8));
    s.Xor(offset + 2, static_cast<uint8_t>(v));
    offset = NextRowOffset(offset);
  }
}

void ClearScreen(Screen s) { s.video->fill(0); }

void DrawPlanetFrame(Screen s, uint16_t x, uint16_t y, uint8_t frame) {
  const uint16_t* source = &PlanetFrames[(frame & 15u) * kPlanetRows * 2];
  // The low three bits of x - 16 are dropped, so the planet starts on a byte boundary.
  uint32_t offset = s.Row(static_cast<uint16_t>(y - 16)) + (static_cast<uint16_t>(x - 16) >> 3);
  for (int r = 0; r < kPlanetRows; ++r) {
    const uint16_t left = source[2 * r];
    const uint16_t right = source[2 * r + 1];
    s.Store(offset, static_cast<uint8_t>(left >> 8));
    s.Store(offset + 1, static_cast<uint8_t>(left));
    s.Store(offset + 2, static_cast<uint8_t>(right >> 8));
    s.Store(offset + 3, static_cast<uint8_t>(right));
    offset = NextRowOffset(offset);
  }
}

void DrawStars(Game& g) {
  const Screen s = ScreenOf(g);
  for (int i = 0; i < 512; ++i) {
    const uint16_t x = RandomX(g);
    const uint16_t y = RandomY(g);
    // Two stars on the same pixel cancel out.
    XorPixel(s, x, y);
  }
}

}  // namespace zv
