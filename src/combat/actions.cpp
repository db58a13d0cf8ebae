#include "combat/actions.h"
#include "combat/combat.h"

namespace zv {

namespace {

inline constexpr int8_t kHyperspaceCost = 8;

constexpr int8_t Minus(int8_t v, int d) { return static_cast<int8_t>(v - d); }

void SetControl(Game& g, Player p, uint8_t bit, bool on) {
  uint8_t& c = g.objects.controls[ShipSlot(p)];
  c = on ? static_cast<uint8_t>(c | bit) : static_cast<uint8_t>(c & ~bit);
}

}  // namespace

void RotateCw(Game& g, Player p) {
  g.objects.turnRate[ShipSlot(p)] = 2;
  g.objects.redraw[ShipSlot(p)] |= 1;
}

void RotateCcw(Game& g, Player p) {
  g.objects.turnRate[ShipSlot(p)] = -2;
  g.objects.redraw[ShipSlot(p)] |= 1;
}

namespace {

// The transfers move one unit on every pass that finds the tick count a
// multiple of 4, and only while neither side would go below 0 (the one
// gaining wraps past 127 otherwise); the tick also changes energy, so each
// read-test-write is one step with respect to it.
void TransferUnit(Game& g, int8_t& from, int8_t& to) {
  if (g.tickCount % 4 != 0) return;
  Machine::InterruptGuard guard(g.machine);
  if (Minus(from, 1) >= 0 && Minus(to, -1) >= 0) {
    from = Minus(from, 1);
    to = Minus(to, -1);
  }
}

}  // namespace

void ShieldEnergy(Game& g, Player p) {
  const int s = ShipSlot(p);
  TransferUnit(g, g.objects.energy[s], g.objects.shield[s]);
}

void WeaponEnergy(Game& g, Player p) {
  const int s = ShipSlot(p);
  TransferUnit(g, g.objects.shield[s], g.objects.energy[s]);
}

void PhasersFire(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  {
    Machine::InterruptGuard guard(g.machine);
    if (o.phaserTimer[s] >= 0 || Minus(o.energy[s], 1) < 0) return;
    o.energy[s] = Minus(o.energy[s], 1);
    o.phaserTimer[s] = kPhaserFired;
  }
  FirePhaser(g, p);
}

void PhotonsFire(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  if (o.latches[s] & kPhotonLatch) return;
  if (o.energy[s] < 0) return;  // the latch stays clear: it fires once energy is back
  o.latches[s] |= kPhotonLatch;
  for (int t = s + 1; t < s + 8; ++t) {
    if (o.state[t] == 0) {
      LaunchTorpedo(g, t);
      return;
    }
  }
}

void PhotonsRelease(Game& g, Player p) { g.objects.latches[ShipSlot(p)] &= static_cast<uint8_t>(~kPhotonLatch); }

void ImpulseOn(Game& g, Player p) { SetControl(g, p, kImpulse, g.objects.energy[ShipSlot(p)] >= 0); }
void ImpulseOff(Game& g, Player p) { SetControl(g, p, kImpulse, false); }
void CloakOn(Game& g, Player p) { SetControl(g, p, kCloak, g.objects.energy[ShipSlot(p)] >= 0); }
void CloakOff(Game& g, Player p) { SetControl(g, p, kCloak, false); }

void HyperSpace(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  if (o.latches[s] & kHyperLatch) return;
  o.latches[s] |= kHyperLatch;  // set by every press, whatever the energy
  {
    Machine::InterruptGuard guard(g.machine);
    if (Minus(o.energy[s], kHyperspaceCost) < 0) return;
    o.energy[s] = Minus(o.energy[s], kHyperspaceCost);
  }
  StartHyperspace(g, p);
}

void HyperRelease(Game& g, Player p) { g.objects.latches[ShipSlot(p)] &= static_cast<uint8_t>(~kHyperLatch); }

}  // namespace zv
