#include <cstdlib>

#include "combat/combat.h"
#include "util/fixed.h"
#include "gfx/screen.h"
#include "sim/sim.h"
#include "sound/sound.h"
#include "util/angles.h"

namespace zv {

namespace {

inline constexpr uint8_t kBeamSteps = 96;
inline constexpr uint8_t kHiddenSteps = 8;  // walked, neither drawn nor tested
inline constexpr int kBeamBox = 8;
inline constexpr int kPlanetBeamBox = 16;
inline constexpr int kPhaserDamage = 2;

// One pixel along an axis, wrapping around the screen.
uint16_t StepAxis(uint16_t v, bool forward, uint16_t size) {
  if (forward) return v + 1u == size ? 0 : static_cast<uint16_t>(v + 1);
  return v == 0 ? static_cast<uint16_t>(size - 1) : static_cast<uint16_t>(v - 1);
}

}  // namespace

uint8_t TraceBeam(Game& g, BeamStart start, uint8_t limit, bool firing) {
  const Screen screen = ScreenOf(g);
  int c = Cosine(start.angle);
  int s = Sine(start.angle);
  const bool right = c >= 0;
  const bool down = s >= 0;
  c = std::abs(c);
  s = std::abs(s);
  // Normalise: shift both together until one has bit 15 set.
  while (((c | s) & 0x8000) == 0) {
    c <<= 1;
    s <<= 1;
  }
  const auto stepX = static_cast<uint16_t>(c);
  const auto stepY = static_cast<uint16_t>(s);
  uint16_t accX = 0, accY = 0;
  uint16_t bx = start.x, by = start.y;
  uint8_t steps = 0;
  for (;;) {
    const uint32_t sumX = uint32_t{accX} + stepX;
    accX = static_cast<uint16_t>(sumX);
    if (sumX > 0xFFFF) bx = StepAxis(bx, right, kScreenWidth);
    const uint32_t sumY = uint32_t{accY} + stepY;
    accY = static_cast<uint16_t>(sumY);
    if (sumY > 0xFFFF) by = StepAxis(by, down, kScreenHeight);
    if (sumX <= 0xFFFF && sumY <= 0xFFFF) continue;  // no carry: not a step
    ++steps;
    if (steps <= kHiddenSteps) continue;
    XorPixel(screen, bx, by);
    if (firing && steps % 8 == 0 && BeamHitTest(g, bx, by)) return steps;
    if (steps >= limit) return steps;
  }
}

bool BeamHitTest(Game& g, uint16_t bx, uint16_t by) {
  auto& o = g.objects;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (o.state[slot] <= 0) continue;
    if (std::abs(PlainDiff(by, o.y[slot])) >= kBeamBox || std::abs(PlainDiff(bx, o.x[slot])) >= kBeamBox) continue;
    if (slot == kLeftShip || slot == kRightShip) {
      o.shield[slot] = static_cast<int8_t>(o.shield[slot] - kPhaserDamage);  // the firing ship too
    } else {
      ExplodeTorpedo(g, slot);
    }
    return true;
  }
  // The planet absorbs the beam.
  return (g.worldFlags & kPlanet) != 0 && std::abs(PlainDiff(by, kPlanetY)) < kPlanetBeamBox &&
         std::abs(PlainDiff(bx, kPlanetX)) < kPlanetBeamBox;
}

void FirePhaser(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  BeamStart start{};
  {
    // The tick turns and moves the ship: one snapshot of where it stands.
    Machine::InterruptGuard guard(g.machine);
    start = {o.x[s], o.y[s], o.dir[s]};
  }
  o.beamDir[s] = start.angle;
  o.beamX[s] = start.x;
  o.beamY[s] = start.y;
  StartPhaserSound(g);
  o.beamLength[s] = TraceBeam(g, start, kBeamSteps, true);
}

void ErasePhaser(Game& g, Player p) {
  const int s = ShipSlot(p);
  const auto& o = g.objects;
  // The same start, angle and length visit exactly the pixels drawn.
  TraceBeam(g, {o.beamX[s], o.beamY[s], o.beamDir[s]}, o.beamLength[s], false);
}

}  // namespace zv
