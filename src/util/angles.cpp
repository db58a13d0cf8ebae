#include "util/angles.h"

namespace zv {

namespace {

// Ratio small / large scaled by 32768, looked up in the tangent table from
// the top down: the first entry the ratio reaches gives the angle.
int TangentIndex(uint32_t small, uint32_t large) {
  const uint32_t r = ((small << 16) / large) >> 1;
  for (int i = 31; i > 0; --i) {
    if (r >= TangentTable[i]) return i;
  }
  return 0;
}

}  // namespace

uint8_t AimAngle(int16_t dx, int16_t dy) {
  const bool xNeg = dx < 0;
  const bool yNeg = dy < 0;
  const uint32_t X = static_cast<uint32_t>(xNeg ? -int32_t{dx} : dx);
  const uint32_t Y = static_cast<uint32_t>(yNeg ? -int32_t{dy} : dy);
  int q;
  if (Y == X) {
    q = 32;
  } else if (Y < X) {
    q = TangentIndex(Y, X);
  } else {
    q = 64 - TangentIndex(X, Y);
  }
  const int placed = (xNeg ? 128 : 0) + ((xNeg != yNeg) ? -q : q);
  return static_cast<uint8_t>(placed);
}

}  // namespace zv
