#include "combat/combat.h"
#include "gfx/gfx.h"
#include "sim/sim.h"
#include "sound/sound.h"
#include "util/fixed.h"

namespace zv {

namespace {

inline constexpr uint8_t kLowShield = 16;

// Thrust on one axis. The fraction always takes the sum; the whole part
// only while it stays within -7 to 7, so a speed never reaches 8.
void Thrust(int16_t& whole, uint16_t& frac, int32_t thrust) {
  const int32_t sum = WrapAdd(Join(whole, frac), thrust);
  frac = Frac(sum);
  const int16_t w = Whole(sum);
  if (w > -8 && w < 8) whole = w;
}

void FlyShip(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  if (o.state[s] == 0) return;
  o.dir[s] = static_cast<uint8_t>(o.dir[s] + o.turnRate[s]);
  const bool costTick = g.tickCount % 32 == 0;
  if (o.controls[s] & kImpulse) {
    if (costTick) {
      o.energy[s] = static_cast<int8_t>(o.energy[s] - 1);
      if (o.energy[s] == 0) return;  // spent to exactly 0: no thrust, no cloak cost
    }
    Thrust(o.vx[s], o.vxFrac[s], ThrustX(o.dir[s]));
    Thrust(o.vy[s], o.vyFrac[s], ThrustY(o.dir[s]));
  }
  if ((o.controls[s] & kCloak) && costTick) o.energy[s] = static_cast<int8_t>(o.energy[s] - 1);
}

// The low-shield warning: the S blinks and the tone sounds while the shield
// is below 16; at 16 or more a letter left off is shown again.
void ShieldWarning(Game& g, Player p, Indicator letter) {
  const int s = ShipSlot(p);
  if (g.objects.state[s] <= 0) return;
  const auto bit = static_cast<uint8_t>(1u << static_cast<int>(letter));
  if (static_cast<uint8_t>(g.objects.shield[s]) < kLowShield) {
    g.soundRequest |= sound::kWarning;
    ToggleIndicator(g, letter);
  } else if ((g.indicatorBits & bit) == 0) {
    ToggleIndicator(g, letter);
  }
}

// 1 to 126 rise by one; 127 and 0 stay; -1 becomes 0; -2 and below stay.
void Recharge(int8_t& energy) {
  if (energy != 0 && static_cast<int8_t>(energy + 1) >= 0) energy = static_cast<int8_t>(energy + 1);
}

void AgeTorpedoes(Game& g) {
  auto& o = g.objects;
  for (int t = 1; t < kSlots; ++t) {
    if (t == kRightShip) continue;
    if (o.state[t] > 0 && o.energy[t] != 0) o.energy[t] = static_cast<int8_t>(o.energy[t] - 1);
  }
}

void CountPhaser(int8_t& timer) {
  if (timer >= 0 && timer != kPhaserErase) timer = static_cast<int8_t>(timer - 1);
}

void TurnPlanet(Game& g) {
  if (g.tickCount % 16 != 0 || (g.worldFlags & kPlanet) == 0) return;
  ++g.planetFrame;
  DrawPlanetFrame(ScreenOf(g), kPlanetX, kPlanetY, g.planetFrame);
}

}  // namespace

void MatchTick(Game& g) {
  Machine& m = g.machine;
  auto& o = g.objects;
  ++g.tickCount;
  if (g.tickCount % 4 == 0) m.AdvanceTimeOfDay();
  if ((g.paused & 1) == 0) {
    FlyShip(g, Player::Left);
    FlyShip(g, Player::Right);
    for (int s = 0; s < kSlots; ++s) {
      if (o.state[s] <= 0) continue;
      MoveObject(g, s);
      if (g.worldFlags & kGravity) ApplyGravity(g, s);  // from the position just reached
    }
    if (g.tickCount % 32 == 0) {
      g.soundRequest &= static_cast<uint8_t>(~sound::kWarning);
      ShieldWarning(g, Player::Left, Indicator::LeftS);
      ShieldWarning(g, Player::Right, Indicator::RightS);
    }
    if (g.tickCount == 0) {
      Recharge(o.energy[kLeftShip]);
      Recharge(o.energy[kRightShip]);
    }
    if (g.tickCount % 16 == 0) AgeTorpedoes(g);
    CountPhaser(o.phaserTimer[kLeftShip]);
    CountPhaser(o.phaserTimer[kRightShip]);
    SoundStep(g);
    if (g.hyperCounter[0] != 0) HyperspaceStep(g, Player::Left);
    if (g.hyperCounter[1] != 0) HyperspaceStep(g, Player::Right);
  }
  TurnPlanet(g);
  m.AcknowledgeInterrupt();
}

}  // namespace zv
