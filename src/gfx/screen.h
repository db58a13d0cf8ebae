// The lowest drawing layer: the 640 x 200 one-bit picture in its two banks
// (even rows from offset 0, odd rows from 0x2000), exclusive-or drawing of
// pixels and images, the screen clear, planet frames and the star field.
#pragma once

#include <array>
#include <cstdint>

#include "machine/display.h"
#include "state/state.h"

namespace zv {

// The picture memory and the row table. The memory repeats every 16 KB, so
// every offset is taken modulo 16,384: no write ever leaves the buffer.
struct Screen {
  std::array<uint8_t, kVideoBytes>* video;
  const std::array<uint16_t, 200>* rowTable;

  void Xor(uint32_t offset, uint8_t bits) const { (*video)[offset & kVideoMask] ^= bits; }
  void Store(uint32_t offset, uint8_t value) const { (*video)[offset & kVideoMask] = value; }
  uint16_t Row(uint16_t y) const { return (*rowTable)[y % kScreenHeight]; }
};

inline Screen ScreenOf(Game& g) { return Screen{&g.machine.video, &g.rowTable}; }

// The offset of the row below the one at `offset`: 0x2000 on from an even
// row, back to the next line of the first bank from an odd one.
constexpr uint32_t NextRowOffset(uint32_t offset) {
  offset += kBankOffset;
  if (offset >= 0x4000) offset -= 0x3FB0;
  return offset;
}

void BuildRowTable(std::array<uint16_t, 200>& rowTable);
void XorPixel(Screen s, uint16_t x, uint16_t y);
void XorSprite(Screen s, int16_t x, int16_t y, int rows, const uint16_t* image);
void ClearScreen(Screen s);
void DrawPlanetFrame(Screen s, uint16_t x, uint16_t y, uint8_t frame);
void DrawStars(Game& g);

}  // namespace zv
