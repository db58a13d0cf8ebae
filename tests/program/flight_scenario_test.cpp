#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "program/program.h"
#include "machine/scancodes.h"
#include "support/rig.h"
#include "util/fixed.h"

namespace zv {
namespace {

// The whole program on a headless machine, fed key bytes at tick stamps;
// the object table is kept after every tick.
class FlightScenario : public test::RigTest<test::Rig> {
 protected:
  std::vector<ObjectTable> after;  // after[t]: the table right after tick t
  std::vector<TickMode> mode;

  void Run(uint64_t ticks) {
    after.assign(1, ObjectTable{});
    mode.assign(1, TickMode::None);
    rig.host.onTick = [this, ticks](uint64_t t) {
      after.push_back(g.objects);
      mode.push_back(g.tickMode);
      if (t >= ticks) throw ProgramEnd{0};
    };
    ASSERT_EQ(RunProgram(g), 0);
    ASSERT_EQ(after.size(), ticks + 1);
  }
  // The first tick at or after `from` whose table satisfies `test`, or 0.
  template <typename F>
  size_t First(size_t from, F test) const {
    for (size_t t = from; t < after.size(); ++t) {
      if (test(after[t])) return t;
    }
    return 0;
  }
};

// Aim: 6 ticks of D from heading 0 give heading 12, which from (160, 46)
// points within a few pixels of the right ship at (480, 138).
TEST_F(FlightScenario, LeftPlayerFliesAndShootsTheRightShip) {
  rig.Press(scan::F2, 4, 6);
  rig.Press(scan::D, 20, 26);  // turn to heading 12
  rig.Press(scan::E, 30, 32);  // torpedo at the right ship
  rig.Press(scan::A, 40, 46);  // back to heading 0
  rig.Press(scan::S, 50, 66);  // 16 ticks of thrust along x
  rig.Press(scan::D, 70, 71);  // heading 2
  rig.Press(scan::E, 75, 77);  // a torpedo that misses everything
  Run(820);

  ASSERT_EQ(mode[4], TickMode::Attract);
  ASSERT_EQ(mode[6], TickMode::Match) << "F2, seen by the attract tick 5, starts the match";
  const ObjectTable& aimed = after[30];
  EXPECT_EQ(aimed.dir[0], 12);
  EXPECT_EQ(after[31].state[1], 1);
  EXPECT_EQ(after[31].energy[1], 40);

  const ObjectTable& cruising = after[80];
  EXPECT_EQ(cruising.dir[0], 2);
  EXPECT_EQ(Join(cruising.vx[0], cruising.vxFrac[0]), 16 * 4095);
  EXPECT_EQ(Join(cruising.vy[0], cruising.vyFrac[0]), 0);
  EXPECT_GT(cruising.x[0], after[50].x[0] + 10) << "the ship moves";
  EXPECT_EQ(cruising.state[2], 1);

  // The first torpedo flies to the right ship and costs it 4 shield units.
  const size_t hit = First(31, [](const ObjectTable& t) { return t.state[1] < 0; });
  ASSERT_NE(hit, 0u);
  EXPECT_NEAR(static_cast<int>(hit), 31 + 156, 4);
  const ObjectTable& h = after[hit];
  EXPECT_LT(std::abs(h.x[1] - 480), 8);
  EXPECT_LT(std::abs(h.y[1] - 138), 8);
  EXPECT_EQ(h.shield[8], 27);
  EXPECT_EQ(after[hit - 1].shield[8], 31);
  EXPECT_GT(h.energy[1], 0) << "hit long before its life ran out";
  const size_t hitFreed = First(hit, [](const ObjectTable& t) { return t.state[1] == 0; });
  EXPECT_EQ(hitFreed, hit + 63) << "64 passes of blast, one pass a tick";

  // The second one ages out, bursts where it is and frees its slot.
  const size_t empty = First(77, [](const ObjectTable& t) { return t.energy[2] == 0; });
  EXPECT_GE(empty, 75u + 625);
  EXPECT_LE(empty, 76u + 640);
  EXPECT_EQ(after[empty].state[2], 1);
  EXPECT_EQ(after[empty + 1].state[2], -1);
  EXPECT_EQ(after[empty + 64].state[2], 0);
  EXPECT_EQ(after[empty + 64].drawn[2], 0);
  EXPECT_EQ(after.back().shield[8], 27);
  EXPECT_EQ(after.back().shield[0], 31);
}

TEST_F(FlightScenario, WithThePlanetOnTheTorpedoBurstsOnIt) {
  rig.Press(scan::F5, 1, 2);
  rig.Press(scan::F2, 4, 6);
  rig.Press(scan::D, 20, 26);
  rig.Press(scan::E, 30, 32);
  Run(300);

  ASSERT_EQ(g.worldFlags, 0x01);
  const size_t burst = First(31, [](const ObjectTable& t) { return t.state[1] < 0; });
  ASSERT_NE(burst, 0u);
  const ObjectTable& b = after[burst];
  EXPECT_LT(std::abs(b.x[1] - 319), 16);
  EXPECT_LT(std::abs(b.y[1] - 99), 16);
  EXPECT_EQ(after.back().state[1], 0);
  EXPECT_EQ(after.back().shield[8], 31) << "the planet took it first";
}

}  // namespace
}  // namespace zv
