// The keyboard, the players' controls, the two weapons, the collision tests,
// hyperspace and the destruction of a ship.
#pragma once

#include <array>
#include <cstdint>

#include "core/state.h"
#include "platform/scancodes.h"

namespace zv {

// ---- Keyboard ----
void KeyboardHandler(Game& g);

// ---- Player controls ----
inline constexpr int kBindings = 9;
// Binding index 0 to 8: rotate cw, rotate ccw, shield energy, weapon energy,
// phasers, photons, impulse, cloak, hyperspace. Left on letters, right on
// the numeric keypad.
inline constexpr std::array<std::array<uint8_t, kBindings>, 2> KeyBindings = {{
    {scan::D, scan::A, scan::C, scan::Z, scan::Q, scan::E, scan::S, scan::W, scan::X},
    {scan::KP6, scan::KP4, scan::KP3, scan::KP1, scan::KP7, scan::KP9, scan::KP5, scan::KP8, scan::KP2},
}};

using Action = void (*)(Game& g, Player p);
void RotateCw(Game& g, Player p);
void RotateCcw(Game& g, Player p);
void ShieldEnergy(Game& g, Player p);
void WeaponEnergy(Game& g, Player p);
void PhasersFire(Game& g, Player p);
void PhotonsFire(Game& g, Player p);
void PhotonsRelease(Game& g, Player p);
void ImpulseOn(Game& g, Player p);
void ImpulseOff(Game& g, Player p);
void CloakOn(Game& g, Player p);
void CloakOff(Game& g, Player p);
void HyperSpace(Game& g, Player p);
void HyperRelease(Game& g, Player p);

void ReadLeftControls(Game& g);
void ReadRightControls(Game& g);

// ---- Photon torpedoes ----
inline constexpr int8_t kTorpedoLife = 40;
void LaunchTorpedo(Game& g, int slot);

// ---- Phasers ----
inline constexpr int8_t kPhaserFired = 24;
inline constexpr int8_t kPhaserErase = 20;
void FirePhaser(Game& g, Player p);
void ErasePhaser(Game& g, Player p);
struct BeamStart {
  uint16_t x, y;
  uint8_t angle;
};
// Walks the beam from its start; draws its pixels (and, when firing, tests
// for hits every 8th step). Returns the step count reached.
uint8_t TraceBeam(Game& g, BeamStart start, uint8_t limit, bool firing);
bool BeamHitTest(Game& g, uint16_t bx, uint16_t by);

// ---- Collisions ----
void CheckCollisions(Game& g);
bool BoxHit(const Game& g, int a, int b, int box);
void ScanTorpedoHits(Game& g, int target, int first, int last, int box);
void ExplodeTorpedo(Game& g, int slot);

// ---- Hyperspace and destruction ----
inline constexpr int kHyperParticles = 32;
void StartHyperspace(Game& g, Player p);
void HyperspaceStep(Game& g, Player p);
[[noreturn]] void DestroyShip(Game& g, Player p);
void ExplodeShip(Game& g, int slot);

}  // namespace zv
