#include <gtest/gtest.h>

#include <algorithm>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "sim/sim.h"
#include "sound/sound.h"
#include "support/rig.h"
#include "util/fixed.h"

namespace zv {
namespace {

// A fresh match table; the tick runs directly, as the timer would run it.
class FlightTick : public test::RigTest<> {
 protected:
  // Runs ticks until the one whose count (after its increment) is `count`.
  void TickUntilCount(uint8_t count) {
    do {
      MatchTick(g);
    } while (g.tickCount != count);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) MatchTick(g);
  }
};

TEST_F(FlightTick, ThrustStoresTheWholePartOnlyWithinSeven) {
  struct Case {
    uint8_t dir;
    int16_t vx;
    uint16_t vxFrac;
    int16_t endVx;
    uint16_t endFrac;
  };
  const Case cases[] = {
      {0, 7, 0xF800, 7, 0x07FF},                                   // would reach 8: falls back to 7.031
      {128, -7, 0x0400, -7, 0xF400},                               // would pass -7.0: back to -6.047
      {128, -7, 0x1000, -7, 0x0000},                               // exactly -7.0 is allowed
      {0, 8, 0x0000, 8, 0x0FFF},                                   // pushed past the cap: only the fraction moves
      {128, 9, 0x0000, 9, 0xF000},   {128, 8, 0x0000, 7, 0xF000},  // the sum decides: 7.94 is within the cap
      {0, -8, 0x0000, -8, 0x0FFF},   {0, 3, 0xF800, 4, 0x07FF},    // an ordinary carry
  };
  for (const Case& c : cases) {
    o.dir[0] = c.dir;
    o.controls[0] = kImpulse;
    o.vx[0] = c.vx;
    o.vxFrac[0] = c.vxFrac;
    g.tickCount = 0;  // the next tick is not an engine-cost tick
    MatchTick(g);
    EXPECT_EQ(o.vx[0], c.endVx) << "from " << c.vx << ":" << c.vxFrac;
    EXPECT_EQ(o.vxFrac[0], c.endFrac) << "from " << c.vx << ":" << c.vxFrac;
  }
}

TEST_F(FlightTick, HeldThrustNeverReachesEightAndStopsAtMinusSevenExactly) {
  for (uint8_t dir : {uint8_t{0}, uint8_t{128}}) {
    o = MatchTemplate;
    o.dir[0] = dir;
    o.controls[0] = kImpulse;
    int32_t lowest = 0, highest = 0;
    for (int t = 0; t < 400; ++t) {
      MatchTick(g);
      const int32_t v = Join(o.vx[0], o.vxFrac[0]);
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
      ASSERT_EQ(o.vy[0], 0);
      ASSERT_EQ(o.vyFrac[0], 0);
    }
    if (dir == 0) {
      EXPECT_LT(highest, 8 * 65536);
      EXPECT_GE(highest, 8 * 65536 - 4095);
    } else {
      EXPECT_EQ(lowest, -7 * 65536);
    }
  }
}

TEST_F(FlightTick, TurnsByTheTurnRateOnlyWhileTheShipIsInPlay) {
  o.turnRate[0] = -2;
  o.turnRate[8] = 2;
  o.state[8] = 0;  // in hyperspace
  Ticks(3);
  EXPECT_EQ(o.dir[0], 250);
  EXPECT_EQ(o.dir[8], 128);
}

// At a tick whose count is a multiple of 32, heading 0.
TEST_F(FlightTick, EnginesAndCloakAtTheBottomOfTheEnergyRange) {
  struct Case {
    uint8_t controls;
    int8_t energy;
    int8_t endEnergy;
    bool thrust;
  };
  const Case cases[] = {
      {kImpulse, 1, 0, false},           // spent to 0: no thrust this tick
      {kImpulse | kCloak, 1, 0, false},  // ...and no cloak cost either
      {kImpulse, 0, -1, true},          {kImpulse | kCloak, 0, -2, true},
      {kCloak, 0, -1, false},           {kImpulse | kCloak, 10, 8, true},
  };
  for (const Case& c : cases) {
    o = MatchTemplate;
    o.controls[0] = c.controls;
    o.energy[0] = c.energy;
    g.tickCount = 31;
    MatchTick(g);
    EXPECT_EQ(o.energy[0], c.endEnergy) << "controls " << int{c.controls} << " energy " << int{c.energy};
    EXPECT_EQ(o.vxFrac[0], c.thrust ? 4095 : 0) << "controls " << int{c.controls} << " energy " << int{c.energy};
  }
  // Between the cost ticks the engines run free.
  o = MatchTemplate;
  o.controls[0] = kImpulse | kCloak;
  g.tickCount = 32;
  Ticks(31);
  EXPECT_EQ(o.energy[0], 127);
  MatchTick(g);
  EXPECT_EQ(o.energy[0], 125);
}

TEST_F(FlightTick, RechargesEvery256TicksExceptAtZeroOrBelowMinusOne) {
  struct Case {
    int8_t energy, after;
  };
  const Case cases[] = {{127, 127}, {126, 127}, {1, 2}, {0, 0}, {-1, 0}, {-2, -2}};
  for (const Case& c : cases) {
    o = MatchTemplate;
    o.energy[0] = c.energy;
    o.energy[8] = c.energy;
    o.state[8] = 0;  // in hyperspace: recharged all the same
    g.tickCount = 254;
    MatchTick(g);
    EXPECT_EQ(o.energy[0], c.energy) << "no recharge at count 255";
    MatchTick(g);
    EXPECT_EQ(o.energy[0], c.after) << "from " << int{c.energy};
    EXPECT_EQ(o.energy[8], c.after) << "from " << int{c.energy};
  }
}

TEST_F(FlightTick, AgesFlyingTorpedoesEvery16Ticks) {
  o.state[1] = 1;
  o.energy[1] = 40;
  o.state[2] = 1;
  o.energy[2] = 0;  // expired: stays 0
  o.state[9] = -1;  // exploding: not aged
  o.energy[9] = 5;
  o.state[15] = 1;
  o.energy[15] = 1;
  g.tickCount = 1;
  TickUntilCount(15);
  EXPECT_EQ(o.energy[1], 40);
  MatchTick(g);  // count 16
  EXPECT_EQ(o.energy[1], 39);
  EXPECT_EQ(o.energy[2], 0);
  EXPECT_EQ(o.energy[9], 5);
  EXPECT_EQ(o.energy[15], 0);
  EXPECT_EQ(o.energy[8], 127) << "a ship slot is not a torpedo";
  TickUntilCount(32);
  EXPECT_EQ(o.energy[1], 38);
  EXPECT_EQ(o.energy[15], 0);
}

TEST_F(FlightTick, PhaserTimerWaitsAtTwentyThenRunsOutToMinusOne) {
  o.phaserTimer[0] = 24;
  o.phaserTimer[8] = 19;
  o.state[8] = 0;  // the timer runs in hyperspace too
  Ticks(4);
  EXPECT_EQ(o.phaserTimer[0], 20);
  EXPECT_EQ(o.phaserTimer[8], 15);
  Ticks(16);
  EXPECT_EQ(o.phaserTimer[0], 20) << "the beam is still shown";
  EXPECT_EQ(o.phaserTimer[8], -1);
  Ticks(5);
  EXPECT_EQ(o.phaserTimer[8], -1) << "ready stays ready";
}

TEST_F(FlightTick, PauseStopsTheGameButNotTheClockOrThePlanet) {
  g.worldFlags = 0x03;  // planet and gravity
  o.vx[0] = 1;
  o.controls[0] = kImpulse;
  o.phaserTimer[0] = 10;
  o.state[1] = 1;
  o.energy[1] = 40;
  g.paused = 1;
  g.tickCount = 0;
  const ObjectTable before = o;
  const uint32_t clock = g.machine.ReadTimeOfDay();
  const uint8_t frame = g.planetFrame;
  Ticks(64);
  EXPECT_EQ(o, before);
  EXPECT_EQ(g.tickCount, 64);
  EXPECT_EQ(g.machine.ReadTimeOfDay(), clock + 16);
  EXPECT_EQ(g.planetFrame, static_cast<uint8_t>(frame + 4));
  g.paused = 0;
  MatchTick(g);
  EXPECT_NE(o.x[0], before.x[0]);
  EXPECT_EQ(o.phaserTimer[0], 9);
}

// The S letter of a ship at ticks that are multiples of 32.
TEST_F(FlightTick, LowShieldBlinksTheLetterAndAsksForTheWarning) {
  struct Case {
    int8_t shield;
    int8_t state;
    bool letterOn;                 // before the first warning tick
    bool afterFirst, afterSecond;  // letter shown after each warning tick
    bool warning;
  };
  const Case cases[] = {
      {15, 1, true, false, true, true},   {0, 1, false, true, false, true},
      {16, 1, true, true, true, false},   {16, 1, false, true, true, false},  // shown again, then steady
      {-1, 1, false, true, true, false},                                      // negative counts as plenty
      {5, 0, true, true, true, false},                                        // in hyperspace: left alone
      {5, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    o = MatchTemplate;
    o.shield[8] = c.shield;
    o.state[8] = c.state;
    g.indicatorBits = c.letterOn ? 0x03 : 0x01;  // the left S is shown
    g.soundRequest = sound::kWarning;            // left from before: cleared at the warning tick
    g.tickCount = 1;
    TickUntilCount(31);
    EXPECT_EQ((g.indicatorBits & 0x02) != 0, c.letterOn) << "only at multiples of 32";
    MatchTick(g);
    EXPECT_EQ((g.indicatorBits & 0x02) != 0, c.afterFirst) << "shield " << int{c.shield};
    EXPECT_EQ((g.soundRequest & sound::kWarning) != 0, c.warning) << "shield " << int{c.shield};
    TickUntilCount(64);
    EXPECT_EQ((g.indicatorBits & 0x02) != 0, c.afterSecond) << "shield " << int{c.shield};
    EXPECT_EQ(g.indicatorBits & 0x01, 0x01) << "the left ship's letter stays";
  }
}

}  // namespace
}  // namespace zv
