/*
 * Resolves one pass of contacts between ships, torpedoes and the planet, working on the object
 * slots in g.objects. CheckCollisions sets the order: ship against ship, torpedoes against ships,
 * torpedo against torpedo, then the planet if it is switched on. A slot takes part only while its
 * state is above 0, and an exploded torpedo goes to -1 at once, so the later tests of the same
 * pass skip it.
 */
#include <cstdlib>

#include "combat/combat.h"
#include "gfx/gfx.h"
#include "sim/sim.h"
#include "util/fixed.h"

namespace zv {

namespace {

inline constexpr int kShipBox = 16;
inline constexpr int kTorpedoBox = 8;
inline constexpr int kTorpedoTorpedoBox = 6;
inline constexpr int kPlanetBox = 16;
inline constexpr int kBouncePush = 2;
inline constexpr int kTorpedoHitCost = 4;
inline constexpr int kPlanetDrain = 2;

// Nothing stops at 0 here: a shield of 3 hit by a torpedo becomes -1.
void LoseShield(Game& g, int ship, int units) {
  g.objects.shield[ship] = static_cast<int8_t>(g.objects.shield[ship] - units);
}

// Pushes two coordinates 2 apart (the left one back when they are equal)
// and wraps the results onto the screen, not the playfield.
void PushApart(uint16_t& left, uint16_t& right, int size) {
  // With 100 and 104 the results are 98 and 106; equal values 100 and 100 become 98 and 102.
  const bool rightFirst = right < left;
  int l = left + (rightFirst ? kBouncePush : -kBouncePush);
  int r = right + (rightFirst ? -kBouncePush : kBouncePush);
  left = static_cast<uint16_t>(WrapOnce(l, 0, size));
  right = static_cast<uint16_t>(WrapOnce(r, 0, size));
}

void BounceShips(Game& g) {
  auto& o = g.objects;
  // One step for the tick: it must never integrate a half-exchanged velocity.
  Machine::InterruptGuard guard(g.machine);
  // All four velocities are read before the first write, since each ship's fields are overwritten
  // with the other's.
  const int32_t lvx = Join(o.vx[kLeftShip], o.vxFrac[kLeftShip]);
  const int32_t lvy = Join(o.vy[kLeftShip], o.vyFrac[kLeftShip]);
  const int32_t rvx = Join(o.vx[kRightShip], o.vxFrac[kRightShip]);
  const int32_t rvy = Join(o.vy[kRightShip], o.vyFrac[kRightShip]);
  // Each takes the other's old velocity halved (rounded toward minus infinity).
  o.vx[kLeftShip] = Whole(rvx >> 1);
  o.vxFrac[kLeftShip] = Frac(rvx >> 1);
  o.vy[kLeftShip] = Whole(rvy >> 1);
  o.vyFrac[kLeftShip] = Frac(rvy >> 1);
  o.vx[kRightShip] = Whole(lvx >> 1);
  o.vxFrac[kRightShip] = Frac(lvx >> 1);
  o.vy[kRightShip] = Whole(lvy >> 1);
  o.vyFrac[kRightShip] = Frac(lvy >> 1);
  PushApart(o.x[kLeftShip], o.x[kRightShip], kScreenWidth);
  PushApart(o.y[kLeftShip], o.y[kRightShip], kScreenHeight);
  o.redraw[kLeftShip] |= 1;
  o.redraw[kRightShip] |= 1;
}

bool OverPlanet(const Game& g, int slot) {
  return std::abs(PlainDiff(g.objects.x[slot], kPlanetX)) < kPlanetBox &&
         std::abs(PlainDiff(g.objects.y[slot], kPlanetY)) < kPlanetBox;
}

}  // namespace

// The limit is exclusive on both axes: with a box of 8, a difference of 7 hits and 8 misses.
bool BoxHit(const Game& g, int a, int b, int box) {
  const auto& o = g.objects;
  if (o.state[a] <= 0 || o.state[b] <= 0) return false;
  if (std::abs(PlainDiff(o.y[a], o.y[b])) >= box) return false;
  return std::abs(PlainDiff(o.x[a], o.x[b])) < box;
}

void ExplodeTorpedo(Game& g, int slot) {
  ToggleObject(g, slot);
  Machine::InterruptGuard guard(g.machine);
  g.objects.redraw[slot] = 0;
  g.objects.state[slot] = -1;
}

// A ship takes every hit in the range, so two torpedoes cost it 8 units; a torpedo target is used
// up by its first hit, which ends the scan.
void ScanTorpedoHits(Game& g, int target, int first, int last, int box) {
  const bool targetIsShip = target == kLeftShip || target == kRightShip;
  for (int s = first; s <= last; ++s) {
    if (!BoxHit(g, target, s, box)) continue;
    ExplodeTorpedo(g, s);
    if (!targetIsShip) {
      ExplodeTorpedo(g, target);
      return;
    }
    LoseShield(g, target, kTorpedoHitCost);
  }
}

void CheckCollisions(Game& g) {
  if (BoxHit(g, kLeftShip, kRightShip, kShipBox)) BounceShips(g);
  // A torpedo touching both ships is spent on the left one, which is scanned first.
  ScanTorpedoHits(g, kLeftShip, 9, 15, kTorpedoBox);
  ScanTorpedoHits(g, kLeftShip, 1, 7, kTorpedoBox);
  ScanTorpedoHits(g, kRightShip, 1, 7, kTorpedoBox);
  ScanTorpedoHits(g, kRightShip, 9, 15, kTorpedoBox);
  for (int t = 1; t <= 7; ++t) ScanTorpedoHits(g, t, 9, 15, kTorpedoTorpedoBox);
  if ((g.worldFlags & kPlanet) == 0) return;
  for (int s = 0; s < kSlots; ++s) {
    if (g.objects.state[s] <= 0 || !OverPlanet(g, s)) continue;
    if (s == kLeftShip || s == kRightShip) {
      LoseShield(g, s, kPlanetDrain);
    } else {
      ExplodeTorpedo(g, s);
    }
  }
}

}  // namespace zv
