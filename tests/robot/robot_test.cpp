/*
 * Runs the two robot pilots for a single control pass each and checks what the pass wrote into the
 * object table. Since thrust, firing and jumps hang on random draws, a test first searches for a
 * generator state whose coming draws give the wanted decisions, stores it in the game, runs the
 * robot and then reads the ship's direction, timers, latches and energy. The seed has to be stored
 * after any setup that draws and before the robot runs, because the order of the draws is what
 * selects the decision.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "robot/robot.h"
#include "sound/sound.h"
#include "support/rig.h"
#include "util/angles.h"
#include "state/random.h"

namespace zv {
namespace {

using Draws = std::array<uint16_t, 3>;

// A generator state whose next three draws satisfy `wanted`.
RandomState SeedWhere(const std::function<bool(const Draws&)>& wanted) {
  // The search is a plain count through three of the six state bytes, so the same condition finds
  // the same seed on every run. It starts at 1 and gives up after 2^24 - 1 tries.
  for (uint32_t n = 1; n < (1u << 24); ++n) {
    RandomState rng;
    rng.s = {0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 0xA5, 0x3C};
    RandomState probe = rng;
    // The draws come from a copy, so the returned state still has them ahead of it. Braces fix the
    // evaluation order from left to right, which makes d[0] the first draw.
    const Draws d = {Random(probe), Random(probe), Random(probe)};
    if (wanted(d)) return rng;
  }
  // This failure does not stop the test: it is recorded, and the caller goes on with a default
  // state.
  ADD_FAILURE() << "no such seed";
  return {};
}

// Thrust needs a low byte of 0 to 15, which is 1 draw in 16.
bool NoThrust(uint16_t d) { return (d & 0xFF) >= 16; }
// A jump needs the low ten bits all zero, 1 draw in 1024; higher bits do not matter, so 0x400
// still jumps.
bool NoJump(uint16_t d) { return (d & 0x3FF) != 0; }
// Firing needs a low byte of 0 to 7, 1 draw in 32.
bool NoFire(uint16_t d) { return (d & 0xFF) >= 8; }

// The left robot draws thrust and jump; the right one thrust, fire and jump.
RandomState QuietSeed(Player p) {
  // The left robot has no fire draw, so its jump is decided by the second draw and not the third.
  if (p == Player::Left) return SeedWhere([](const Draws& d) { return NoThrust(d[0]) && NoJump(d[1]); });
  return SeedWhere([](const Draws& d) { return NoThrust(d[0]) && NoFire(d[1]) && NoJump(d[2]); });
}

// How many draws lead from `before` to `after` (-1: none up to 8).
int DrawsBetween(RandomState before, const RandomState& after) {
  // The state is compared before drawing, so 0 means that the pass drew nothing. `before` is a
  // copy and can be advanced freely.
  for (int n = 0; n <= 8; ++n) {
    if (before == after) return n;
    Random(before);
  }
  return -1;
}

void RunRobot(Game& g, Player p) {
  if (p == Player::Left) {
    LeftRobot(g);
  } else {
    RightRobot(g);
  }
}

// The match's opening table with the left ship at (200, 100), on a tick
// count at which no energy is moved. Robots go by where objects are, not by
// where they were last drawn, so the drawn places are left elsewhere.
struct RobotRig : test::MatchRig {
  RobotRig() {
    Place(kLeftShip, 200, 100);
    game.tickCount = 1;
  }
  void Place(int slot, uint16_t x, uint16_t y, int8_t state = 1) {
    auto& o = game.objects;
    o.state[slot] = state;
    o.x[slot] = x;
    o.y[slot] = y;
  }
};

// Near means less than 96 pixels away on both axes: 95 counts and 96 does not. Slots are tried in
// order and the first near one wins, even if a later one is closer.
TEST(CombatRobot, TheLeftRobotShootsAtTheFirstNearThreat) {
  struct Object {
    int slot;
    uint16_t x, y;
    int8_t state;
  };
  struct Case {
    const char* what;
    std::vector<Object> objects;
    bool threat;
    uint8_t dir;
  };
  // Directions have 256 steps to a turn and y grows downward, so 32 is down and right, 64 straight
  // down and 160 up and left. In the fifth case the ship at (30, 30) gives 32; the closer torpedo
  // at (10, 0) would give 0.
  const Case cases[] = {
      {"ship 100 above", {{kRightShip, 250, 0, 1}}, false, 0},
      {"ship 96 to the right", {{kRightShip, 296, 100, 1}}, false, 0},
      {"torpedo at (95, 95)", {{9, 295, 195, 1}}, true, 32},
      {"torpedo at (-95, -95)", {{9, 105, 5, 1}}, true, 160},
      {"the ship before a torpedo", {{kRightShip, 230, 130, 1}, {9, 210, 100, 1}}, true, 32},
      {"exploding torpedo skipped", {{9, 210, 100, -1}, {13, 200, 150, 1}}, true, 64},
      {"free slot skipped", {{9, 210, 100, 0}}, false, 0},
      {"own torpedoes are no threat", {{3, 210, 100, 1}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RobotRig rig;
    Game& g = rig.game;
    auto& o = g.objects;
    for (const Object& obj : c.objects) rig.Place(obj.slot, obj.x, obj.y, obj.state);
    // Odd starting values, so that a robot which leaves the helm alone can be told from one which
    // aims and stops the turn.
    o.dir[kLeftShip] = 77;
    o.turnRate[kLeftShip] = 2;
    g.rng = QuietSeed(Player::Left);
    LeftRobot(g);
    if (c.threat) {
      EXPECT_EQ(o.dir[kLeftShip], c.dir);
      EXPECT_EQ(o.turnRate[kLeftShip], 0);
      EXPECT_EQ(o.redraw[kLeftShip] & 1, 1);
      EXPECT_EQ(o.phaserTimer[kLeftShip], kPhaserFired);
      // One unit of the opening 127 pays for the shot.
      EXPECT_EQ(o.energy[kLeftShip], 126);
    } else {
      EXPECT_EQ(o.dir[kLeftShip], 77);
      EXPECT_EQ(o.turnRate[kLeftShip], 2);
      EXPECT_EQ(o.redraw[kLeftShip], 0);
      EXPECT_EQ(o.phaserTimer[kLeftShip], -1);
      EXPECT_EQ(o.energy[kLeftShip], 127);
    }
    EXPECT_EQ(g.soundRequest & sound::kPhoton, 0) << "the left robot never launches torpedoes";
  }
}

// The right robot aims on every pass here, but shoots only if the fire draw allows it. Distance
// then picks the weapon: at (295, 195) both offsets are -95 and it uses phasers, while one offset
// of -96 is enough to change to a torpedo.
TEST(CombatRobot, TheRightRobotUsesPhasersOnlyWhenNearOnBothAxes) {
  struct Case {
    uint16_t x, y;  // the right ship; the left one stands at (200, 100)
    bool fireDraw;
    bool phaser, torpedo;
  };
  const Case cases[] = {
      {295, 195, true, true, false},   {296, 195, true, false, true}, {295, 196, true, false, true},
      {105, 5, true, true, false},     {104, 5, true, false, true},   {400, 0, true, false, true},
      {295, 195, false, false, false}, {400, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "right ship at " << c.x << "," << c.y << (c.fireDraw ? "" : ", no fire draw"));
    RobotRig rig;
    Game& g = rig.game;
    auto& o = g.objects;
    rig.Place(kRightShip, c.x, c.y);
    // A phaser decision releases the photon latch first; a torpedo decision needs it clear.
    o.latches[kRightShip] = c.torpedo ? 0 : 0x01;
    // Thrust and jump are held off in both seeds, so the fire draw is the only difference between
    // them.
    g.rng = c.fireDraw ? SeedWhere([](const Draws& d) { return NoThrust(d[0]) && !NoFire(d[1]) && NoJump(d[2]); })
                       : QuietSeed(Player::Right);
    RightRobot(g);
    const auto aim = AimAngle(static_cast<int16_t>(200 - c.x), static_cast<int16_t>(100 - c.y));
    EXPECT_EQ(o.dir[kRightShip], aim);
    EXPECT_EQ(o.phaserTimer[kRightShip], c.phaser ? kPhaserFired : -1);
    EXPECT_EQ(o.state[9], c.torpedo ? 1 : 0);
    EXPECT_EQ(o.latches[kRightShip] & 0x01, c.torpedo ? 1 : 0);
    EXPECT_EQ(o.energy[kRightShip], c.phaser || c.torpedo ? 126 : 127);
  }
  // Pins the angle of the first case to a number, since the loop takes its expected directions
  // from the same function the robot may use.
  EXPECT_EQ(AimAngle(-95, -95), 160);
}

// A pass first moves one unit from the larger of shield and energy to the smaller, then stops if
// energy is exactly zero. Energy -1 is not zero, so that pass goes on.
TEST(CombatRobot, BalancingAndTheEnergyTestDecideHowMuchAPassDoes) {
  struct Case {
    int8_t shield, energy;
    uint8_t tickCount;
    int8_t shieldAfter, energyAfter;
    bool stops;  // at the energy test
  };
  // The last two cases differ only in the tick count. At tick 0 a unit moves from shield 5 to
  // energy 0, giving 4 and 1, and the pass continues; at tick 1 nothing moves and it stops.
  const Case cases[] = {
      {40, 40, 0, 40, 40, false},
      {20, 60, 0, 21, 59, false},
      {20, 60, 1, 20, 60, false},  // transfers move only on multiples of 4
      {60, 20, 4, 59, 21, false},
      {10, -1, 0, 10, -1, false},  // compared unsigned: 255 is above 10, and the transfer is refused
      {-1, 10, 0, -1, 10, false},
      {0, 0, 0, 0, 0, true},
      {5, 0, 1, 5, 0, true},
      {5, 0, 0, 4, 1, false},  // balanced first, then tested
  };
  for (Player p : {Player::Left, Player::Right}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (p == Player::Left ? "left" : "right") << " shield " << int{c.shield}
                                      << " energy " << int{c.energy} << " tick " << int{c.tickCount});
      RobotRig rig;
      Game& g = rig.game;
      auto& o = g.objects;
      const int s = ShipSlot(p);
      o.shield[s] = c.shield;
      o.energy[s] = c.energy;
      o.controls[s] = 0x01;  // engines on
      o.latches[s] = 0x03;   // photon and hyperspace latches set
      g.tickCount = c.tickCount;
      g.rng = QuietSeed(p);
      const RandomState before = g.rng;
      RunRobot(g, p);
      EXPECT_EQ(o.shield[s], c.shieldAfter);
      EXPECT_EQ(o.energy[s], c.energyAfter);
      // The engines are switched off before the energy test, so this holds for stopped passes too.
      EXPECT_EQ(o.controls[s] & 0x01, 0);
      // The number of draws shows how far the pass got: none if it stopped at the energy test,
      // otherwise the robot's full set of two or three.
      EXPECT_EQ(DrawsBetween(before, g.rng), c.stops ? 0 : (p == Player::Left ? 2 : 3));
      // The right robot always releases its photon latch; only a full pass releases the hyperspace latch.
      const uint8_t photon = p == Player::Right ? 0 : 0x01;
      EXPECT_EQ(o.latches[s], photon | (c.stops ? 0x02 : 0));
    }
  }
}

// The ships are 50 pixels apart on each axis, near enough for either robot to shoot, so only the
// lack of energy holds them back. No seed is needed because such a pass draws nothing.
TEST(CombatRobot, AtEnergyZeroOnlyTheRightRobotStillFacesItsTarget) {
  RobotRig rig;
  Game& g = rig.game;
  auto& o = g.objects;
  rig.Place(kRightShip, 250, 150);
  for (int s : {kLeftShip, kRightShip}) {
    o.shield[s] = 0;
    o.energy[s] = 0;
    o.dir[s] = 77;
  }
  LeftRobot(g);
  RightRobot(g);
  EXPECT_EQ(o.dir[kLeftShip], 77);
  EXPECT_EQ(o.dir[kRightShip], AimAngle(-50, -50));
  EXPECT_EQ(o.phaserTimer[kLeftShip], -1);
  EXPECT_EQ(o.phaserTimer[kRightShip], -1);
}

// Tests both sides of each limit: 15 against 16 for thrust, and bit 10 against bit 9 for the jump,
// as only the low ten bits must be zero.
TEST(CombatRobot, TheDrawsDecideThrustAndJumps) {
  struct Case {
    const char* what;
    std::function<bool(uint16_t)> thrustDraw, jumpDraw;
    bool thrust, jump;
  };
  const Case cases[] = {
      {"thrust at 15", [](uint16_t d) { return (d & 0xFF) == 15; }, NoJump, true, false},
      {"no thrust at 16", [](uint16_t d) { return (d & 0xFF) == 16; }, NoJump, false, false},
      {"jump at 0x?400", NoThrust, [](uint16_t d) { return (d & 0x7FF) == 0x400; }, false, true},
      {"no jump at 0x?200", NoThrust, [](uint16_t d) { return (d & 0x3FF) == 0x200; }, false, false},
  };
  for (Player p : {Player::Left, Player::Right}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (p == Player::Left ? "left: " : "right: ") << c.what);
      RobotRig rig;
      Game& g = rig.game;
      auto& o = g.objects;
      const int s = ShipSlot(p);
      // The right robot's fire draw sits between the other two and must be held off as well, which
      // moves its jump draw to third place.
      g.rng = p == Player::Left
                  ? SeedWhere([&](const Draws& d) { return c.thrustDraw(d[0]) && c.jumpDraw(d[1]); })
                  : SeedWhere([&](const Draws& d) { return c.thrustDraw(d[0]) && NoFire(d[1]) && c.jumpDraw(d[2]); });
      RunRobot(g, p);
      EXPECT_EQ(o.controls[s] & 0x01, c.thrust ? 1 : 0);
      // A jump takes the ship off the table at once and starts its counter at 1.
      EXPECT_EQ(o.state[s], c.jump ? 0 : 1);
      EXPECT_EQ(g.hyperCounter[static_cast<int>(p)], c.jump ? 1 : 0);
    }
  }
}

// While the left ship is away its x and y hold the jump's destination.
TEST(CombatRobot, TheRightRobotFacesTheDestinationOfALeftJump) {
  RobotRig rig;
  Game& g = rig.game;
  auto& o = g.objects;
  g.rng.s = {0, 0x10, 0x20, 0x30, 0x40, 0x50};
  StartHyperspace(g, Player::Left);
  ASSERT_EQ(o.state[kLeftShip], 0);
  const auto toDestination =
      AimAngle(static_cast<int16_t>(o.x[kLeftShip] - 480), static_cast<int16_t>(o.y[kLeftShip] - 138));
  const auto toOldPlace = AimAngle(200 - 480, 100 - 138);
  // If both angles were equal, the test could not tell which place the robot had aimed at. The
  // right ship stands at its opening place, (480, 138).
  ASSERT_NE(toDestination, toOldPlace);
  o.turnRate[kRightShip] = -2;
  RightRobot(g);
  EXPECT_EQ(o.dir[kRightShip], toDestination);
  EXPECT_EQ(o.turnRate[kRightShip], 0);
  EXPECT_EQ(o.redraw[kRightShip] & 1, 1);
}

}  // namespace
}  // namespace zv
