// 16.16 fixed point: a signed 32-bit value kept as a whole word and a
// fraction word, as the object table and the particles hold it. Sums wrap
// like the machine's 32-bit additions.
#pragma once

#include <cstdint>

namespace zv {

constexpr int32_t Join(int16_t whole, uint16_t frac) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(whole)) << 16 | frac);
}
constexpr int32_t Join(uint16_t whole, uint16_t frac) { return Join(static_cast<int16_t>(whole), frac); }
constexpr int16_t Whole(int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16); }
constexpr uint16_t Frac(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v)); }
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The plain signed difference of two 16-bit coordinates: no wrap-around of
// the playfield is looked at.
constexpr int PlainDiff(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }

// A coordinate brought back onto [low, low + period) by one correction:
// enough for any step shorter than the period.
constexpr int WrapOnce(int v, int low, int period) {
  if (v < low) return v + period;
  if (v >= low + period) return v - period;
  return v;
}

}  // namespace zv
