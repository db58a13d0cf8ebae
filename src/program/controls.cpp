#include <array>

#include "combat/actions.h"
#include "program/key_bindings.h"
#include "program/program.h"
#include "robot/robot.h"
#include "state/keys.h"

namespace zv {

namespace {

void None(Game&, Player) {}

// Press and release actions by binding index.
constexpr std::array<Action, kBindings> kPress = {RotateCw,    RotateCcw, ShieldEnergy, WeaponEnergy, PhasersFire,
                                                  PhotonsFire, ImpulseOn, CloakOn,      HyperSpace};
constexpr std::array<Action, kBindings> kRelease = {None,           None,       None,     None,        None,
                                                    PhotonsRelease, ImpulseOff, CloakOff, HyperRelease};

// The control pass of one player: the robot, or the keys from index 8 down
// to 0. The pass cannot be split by a tick on this machine, so the turn rate
// the tick sees is the one the pass ends with.
void ReadControls(Game& g, Player p) {
  const int s = ShipSlot(p);
  const auto& keys = KeyBindings[static_cast<int>(p)];
  bool turning = false;
  for (int index = kBindings - 1; index >= 0; --index) {
    const bool down = KeyDown(g, keys[index]);
    if (down && index <= 1) turning = true;
    (down ? kPress : kRelease)[index](g, p);
  }
  if (!turning) g.objects.turnRate[s] = 0;
}

}  // namespace

void ReadLeftControls(Game& g) {
  if (g.robotFlags & kLeftRobot) {
    LeftRobot(g);
    return;
  }
  ReadControls(g, Player::Left);
}

void ReadRightControls(Game& g) {
  if (g.robotFlags & kRightRobot) {
    RightRobot(g);
    return;
  }
  ReadControls(g, Player::Right);
}

}  // namespace zv
