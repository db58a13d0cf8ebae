// The two weapons, the collision tests, hyperspace and the destruction of a
// ship: what the players' actions (combat/actions.h) set going.
#pragma once

#include <array>
#include <cstdint>

#include "state/state.h"

namespace zv {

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
void HyperspaceLanding(Game& g, Player p);
[[noreturn]] void DestroyShip(Game& g, Player p);
void ExplodeShip(Game& g, int slot);

}  // namespace zv
