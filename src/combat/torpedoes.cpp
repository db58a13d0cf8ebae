#include "combat/combat.h"
#include "gfx/gfx.h"
#include "sound/sound.h"
#include "util/angles.h"
#include "util/fixed.h"

namespace zv {

namespace {

// The launch point: 15 to -16 pixels ahead of the ship (Cosine / 2048,
// rounded down), wrapped back onto the playfield.
uint16_t LaunchCoordinate(uint16_t ship, int32_t scaled, int low, int period) {
  return static_cast<uint16_t>(WrapOnce(ship + Whole(scaled * 8), low, period));
}

}  // namespace

void LaunchTorpedo(Game& g, int slot) {
  const int ship = ShipSlot(OwnerOf(slot));
  auto& o = g.objects;
  const uint8_t a = o.dir[ship];
  {
    // The tick sees either a free slot or a whole torpedo, never the
    // position and velocity of the slot's last one.
    Machine::InterruptGuard guard(g.machine);
    o.state[slot] = static_cast<int8_t>(o.state[slot] + 1);
    o.x[slot] = o.drawnX[slot] = LaunchCoordinate(o.x[ship], ScaledCosine(a), kFieldLeft, kFieldWidth);
    o.y[slot] = o.drawnY[slot] = LaunchCoordinate(o.y[ship], ScaledSine(a), kFieldTop, kFieldHeight);
    o.dir[slot] = o.drawnDir[slot] = a;
    const int32_t vx = WrapAdd(Join(o.vx[ship], o.vxFrac[ship]), ScaledCosine(a));
    const int32_t vy = WrapAdd(Join(o.vy[ship], o.vyFrac[ship]), ScaledSine(a));
    o.vx[slot] = Whole(vx);
    o.vxFrac[slot] = Frac(vx);
    o.vy[slot] = Whole(vy);
    o.vyFrac[slot] = Frac(vy);
    o.energy[slot] = kTorpedoLife;
  }
  {
    Machine::InterruptGuard guard(g.machine);
    o.energy[ship] = static_cast<int8_t>(o.energy[ship] - 1);  // 0 becomes -1
  }
  ToggleObject(g, slot);
  g.soundRequest |= sound::kPhoton;
}

}  // namespace zv
