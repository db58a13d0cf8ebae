#include <cstdlib>

#include "combat/actions.h"
#include "util/fixed.h"
#include "robot/robot.h"
#include "util/angles.h"
#include "state/random.h"

namespace zv {

namespace {

inline constexpr int kNear = 96;               // per axis, strictly less than
inline constexpr unsigned kThrustChance = 16;  // low byte below 16
inline constexpr unsigned kFireChance = 8;     // low byte below 8
inline constexpr unsigned kJumpMask = 0x3FF;   // 1 in 1,024

// Moves one unit toward equal shield and energy (on the passes the transfer
// actions allow).
void Balance(Game& g, Player p) {
  const int s = ShipSlot(p);
  const auto shield = static_cast<uint8_t>(g.objects.shield[s]);
  const auto energy = static_cast<uint8_t>(g.objects.energy[s]);
  if (shield < energy) {
    ShieldEnergy(g, p);
  } else if (shield > energy) {
    WeaponEnergy(g, p);
  }
}

// A robot sets its heading at once instead of turning.
void Face(Game& g, Player p, uint8_t aim) {
  const int s = ShipSlot(p);
  g.objects.turnRate[s] = 0;
  if (aim != g.objects.dir[s]) {
    g.objects.dir[s] = aim;
    g.objects.redraw[s] |= 1;
  }
}

void MaybeThrust(Game& g, Player p) {
  if ((Random(g) & 0xFF) < kThrustChance) {
    ImpulseOn(g, p);
  } else {
    ImpulseOff(g, p);
  }
}

void MaybeJump(Game& g, Player p) {
  if ((Random(g) & kJumpMask) == 0) {
    HyperSpace(g, p);
  } else {
    HyperRelease(g, p);
  }
}

}  // namespace

void LeftRobot(Game& g) {
  constexpr Player p = Player::Left;
  auto& o = g.objects;
  Balance(g, p);
  if (o.energy[kLeftShip] == 0) {
    ImpulseOff(g, p);
    return;
  }
  // The first threat among the right ship and its torpedoes, if any.
  for (int s = kRightShip; s < kSlots; ++s) {
    if (o.state[s] <= 0) continue;
    const int dx = PlainDiff(o.x[s], o.x[kLeftShip]);
    const int dy = PlainDiff(o.y[s], o.y[kLeftShip]);
    if (std::abs(dy) >= kNear || std::abs(dx) >= kNear) continue;
    Face(g, p, AimAngle(static_cast<int16_t>(dx), static_cast<int16_t>(dy)));
    PhasersFire(g, p);
    break;
  }
  MaybeThrust(g, p);
  MaybeJump(g, p);
}

void RightRobot(Game& g) {
  constexpr Player p = Player::Right;
  auto& o = g.objects;
  // Whatever the left ship's state: in hyperspace its place is the jump's aim.
  const int dx = PlainDiff(o.x[kLeftShip], o.x[kRightShip]);
  const int dy = PlainDiff(o.y[kLeftShip], o.y[kRightShip]);
  const int closeAxes = (std::abs(dx) < kNear) + (std::abs(dy) < kNear);
  Face(g, p, AimAngle(static_cast<int16_t>(dx), static_cast<int16_t>(dy)));
  Balance(g, p);
  if (o.energy[kRightShip] == 0) {
    ImpulseOff(g, p);
    PhotonsRelease(g, p);
    return;
  }
  MaybeThrust(g, p);
  if ((Random(g) & 0xFF) >= kFireChance) {
    PhotonsRelease(g, p);
  } else if (closeAxes == 2) {
    PhotonsRelease(g, p);
    PhasersFire(g, p);
  } else {
    PhotonsFire(g, p);
  }
  MaybeJump(g, p);
}

}  // namespace zv
