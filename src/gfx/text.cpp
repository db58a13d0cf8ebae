#include "gfx/gfx.h"
#include "gfx/images.h"

namespace zv {

Pen DrawChar(Screen s, uint8_t code, Pen pen) {
  switch (code) {
    case chr::kCarriageReturn:
      pen.x = 10;  // back to the left margin of the texts, not to where they began
      return pen;
    case chr::kLineFeed:
      pen.y = static_cast<uint16_t>(pen.y + 8);  // never wraps
      return pen;
    case chr::kHalfSpace: pen.x = static_cast<uint16_t>(pen.x + 5); break;
    case chr::kSpace: pen.x = static_cast<uint16_t>(pen.x + 10); break;
    default:
      XorSprite(s, static_cast<int16_t>(pen.x), static_cast<int16_t>(pen.y), kGlyphRows,
                &Font[(code & 0x7F) * kGlyphRows]);
      pen.x = static_cast<uint16_t>(pen.x + 10);
      break;
  }
  // Running past the right edge continues one line down, keeping the overshoot.
  if (pen.x >= kScreenWidth) {
    pen.x = static_cast<uint16_t>(pen.x - kScreenWidth);
    pen.y = static_cast<uint16_t>(pen.y + 8);
    if (pen.y >= kScreenHeight) pen.y = static_cast<uint16_t>(pen.y - kScreenHeight);
  }
  return pen;
}

Pen DrawText(Screen s, Pen pen, const char* text) {
  for (; *text != chr::kEnd; ++text) pen = DrawChar(s, static_cast<uint8_t>(*text), pen);
  return pen;
}

Pen DrawNumber(Screen s, Pen pen, uint16_t value) {
  const uint16_t q = value / 10;
  const uint16_t d = value % 10;
  if (q != 0) pen = DrawNumber(s, pen, q);
  return DrawChar(s, static_cast<uint8_t>('0' + d), pen);
}

}  // namespace zv
