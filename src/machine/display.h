// The display memory of video mode 6: 640 x 200 pixels, one bit each, in
// two banks (even rows from offset 0, odd rows from 0x2000), 80 bytes a row,
// the leftmost pixel in a byte's top bit.
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine.h"

namespace zv {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 200;
inline constexpr uint16_t kBankOffset = 0x2000;
inline constexpr uint16_t kRowBytes = 80;

// Where row y of the picture starts in the display memory.
constexpr uint16_t VideoRowOffset(int y) { return static_cast<uint16_t>((y & 1) * kBankOffset + (y >> 1) * kRowBytes); }

// Whether pixel (x, y) is lit.
inline bool PixelLit(const std::array<uint8_t, kVideoBytes>& video, int x, int y) {
  const int offset = VideoRowOffset(y) + (x >> 3);
  return (video[static_cast<size_t>(offset) & kVideoMask] >> (7 - (x & 7))) & 1;
}

}  // namespace zv
