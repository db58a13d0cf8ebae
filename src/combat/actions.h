// The thirteen actions a player's keys (or a robot) run on that player's
// ship. They set rates and bits and pay energy; the weapon operations they
// call (combat/combat.h) do the rest.
#pragma once

#include "state/state.h"

namespace zv {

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

}  // namespace zv
