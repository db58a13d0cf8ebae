#include "sim/sim.h"
#include "util/angles.h"
#include "util/fixed.h"

namespace zv {

namespace {

// One axis of a move: position plus velocity with the fraction's carry,
// wrapped onto the playfield (low to low + period), compared as signed.
uint16_t MoveAxis(uint16_t pos, uint16_t& frac, int16_t v, uint16_t vFrac, int low, int period) {
  const uint32_t f = uint32_t{frac} + vFrac;
  frac = static_cast<uint16_t>(f);
  const int next = static_cast<int16_t>(static_cast<uint16_t>(pos + v + (f >> 16)));
  return static_cast<uint16_t>(WrapOnce(next, low, period));
}

void Pull(int16_t& whole, uint16_t& frac, int distance) {
  const int32_t v = WrapAdd(Join(whole, frac), 8 * distance);
  whole = Whole(v);
  frac = Frac(v);
}

}  // namespace

void MoveObject(Game& g, int slot) {
  auto& o = g.objects;
  o.x[slot] = MoveAxis(o.x[slot], o.xFrac[slot], o.vx[slot], o.vxFrac[slot], kFieldLeft, kFieldWidth);
  if (o.x[slot] != o.drawnX[slot]) o.redraw[slot] |= 1;
  o.y[slot] = MoveAxis(o.y[slot], o.yFrac[slot], o.vy[slot], o.vyFrac[slot], kFieldTop, kFieldHeight);
  if (o.y[slot] != o.drawnY[slot]) o.redraw[slot] |= 1;
}

int32_t ThrustX(uint8_t angle) { return int32_t{Cosine(angle)} >> 3; }
int32_t ThrustY(uint8_t angle) { return int32_t{Sine(angle)} >> 3; }

void ApplyGravity(Game& g, int slot) {
  auto& o = g.objects;
  // A spring toward the centre: the pull grows with the distance.
  Pull(o.vx[slot], o.vxFrac[slot], static_cast<int16_t>(PlainDiff(kPlanetX, o.x[slot])));
  Pull(o.vy[slot], o.vyFrac[slot], static_cast<int16_t>(PlainDiff(kPlanetY, o.y[slot])));
}

}  // namespace zv
