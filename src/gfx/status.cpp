#include <array>

#include "gfx/gfx.h"

namespace zv {

namespace {

struct IndicatorPlace {
  uint8_t code;
  Pen pen;
};

// Left S, right S, left E, right E: the bit number is the index.
constexpr std::array<IndicatorPlace, 4> kIndicators = {{
    {'S', {10, 184}},
    {'S', {630, 184}},
    {'E', {10, 192}},
    {'E', {630, 192}},
}};

constexpr uint16_t kShieldRow = 184;
constexpr uint16_t kEnergyRow = 192;
constexpr uint16_t kLeftBarByte = 3;    // x = 24
constexpr uint16_t kRightBarByte = 75;  // the last word ends at byte 76, x = 615

void StoreWord(Screen s, uint32_t offset, uint16_t word) {
  s.Store(offset, static_cast<uint8_t>(word >> 8));  // left 8 pixels first
  s.Store(offset + 1, static_cast<uint8_t>(word));
}

// The bar of one value, rewritten opaquely from its fixed end: the full
// words, the partial word, then one dark word. A value with bit 7 set is not
// drawn at all.
void DrawBar(Screen s, Player p, uint16_t row, int8_t value) {
  const auto v = static_cast<uint8_t>(value);
  if (v & 0x80) return;
  const int n = v >> 4;
  const int k = v & 15;
  const uint32_t rowStart = s.Row(row);
  const bool left = p == Player::Left;
  const uint16_t partial = left ? static_cast<uint16_t>(0xFFFF0000u >> k) : static_cast<uint16_t>((1u << k) - 1);
  for (int w = 0; w < n + 2; ++w) {
    const uint16_t word = w < n ? 0xFFFF : w == n ? partial : 0;
    const uint32_t offset = left ? rowStart + kLeftBarByte + 2u * w : rowStart + kRightBarByte - 2u * w;
    StoreWord(s, offset, word);
  }
}

}  // namespace

void ToggleIndicator(Game& g, Indicator which) {
  const auto bit = static_cast<uint8_t>(which);
  g.indicatorBits ^= static_cast<uint8_t>(1u << bit);
  DrawChar(ScreenOf(g), kIndicators[bit].code, kIndicators[bit].pen);
}

void DrawStatusBars(Game& g) {
  const Screen s = ScreenOf(g);
  const auto& o = g.objects;
  DrawBar(s, Player::Left, kShieldRow, o.shield[kLeftShip]);
  DrawBar(s, Player::Left, kEnergyRow, o.energy[kLeftShip]);
  DrawBar(s, Player::Right, kShieldRow, o.shield[kRightShip]);
  DrawBar(s, Player::Right, kEnergyRow, o.energy[kRightShip]);
}

}  // namespace zv
