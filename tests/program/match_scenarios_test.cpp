#include <gtest/gtest.h>

#include <vector>

#include "program/program.h"
#include "machine/scancodes.h"
#include "support/rig.h"

namespace zv {
namespace {

using test::Up;

// The right robot hunts a left player who only jumps once: the left ship is
// destroyed by torpedoes and phasers, the right player scores, the explosion
// runs, and the attract sequence follows.
TEST(MatchScenario, ARobotDestroysTheLeftShip) {
  test::Rig rig;
  rig.machine.passesPerTick = 2;
  rig.game.rng.s = {0, 0x35, 0x12, 0x07, 0, 0};
  rig.Press(scan::F4, 5, 7);
  rig.Press(scan::F2, 10, 12);
  rig.Press(scan::X, 100, 102);
  std::vector<int> phaser, hyper;
  uint64_t explosionTick = 0, attractTick = 0;
  rig.host.onTick = [&](uint64_t tick) {
    const State& s = rig.game;
    if (s.tickMode == TickMode::Match && explosionTick == 0) {
      phaser.push_back(s.objects.phaserTimer[kRightShip]);
      hyper.push_back(s.hyperCounter[0]);
    }
    if (s.tickMode == TickMode::Match && explosionTick == 0 && (s.soundRequest & 0x80)) explosionTick = tick;
    if (explosionTick != 0 && s.tickMode == TickMode::Attract) {
      attractTick = tick;
      throw ProgramEnd{0};
    }
    if (tick > 100000) throw ProgramEnd{1};
  };
  ASSERT_EQ(RunProgram(rig.game), 0) << "the match never ended";
  EXPECT_EQ(rig.game.rightScore, 1);
  EXPECT_EQ(rig.game.leftScore, 0);
  EXPECT_LT(rig.game.objects.shield[kLeftShip], 0);
  // The explosion and its delay take their fixed spans before the attract entry.
  EXPECT_GT(attractTick - explosionTick, 200u);

  // The left player's jump: the pass sets the counter to 1, then each tick
  // steps it, so the ticks see 2 to 64 and the finish clears it.
  const auto start = std::find(hyper.begin(), hyper.end(), 2);
  ASSERT_NE(start, hyper.end()) << "match ticks " << hyper.size() << ", explosion at " << explosionTick;
  for (int i = 0; i < 63; ++i) EXPECT_EQ(start[i], i + 2);
  EXPECT_EQ(start[63], 0);

  // Every phaser cycle of the right ship as the ticks see it: fired at 24 in a
  // pass, 23 to 20 by the tick, erased by the loop at 20 (19), then on to -1.
  std::vector<int> expectedCycle = {23, 22, 21, 20};
  for (int v = 18; v >= -1; --v) expectedCycle.push_back(v);
  int cycles = 0;
  // (A cycle cut short by the explosion is not looked at: the loop no longer runs.)
  for (size_t i = 0; i + expectedCycle.size() <= phaser.size(); ++i) {
    if (phaser[i] != 23 || (i > 0 && phaser[i - 1] != -1)) continue;
    ++cycles;
    for (size_t k = 0; k < expectedCycle.size(); ++k) ASSERT_EQ(phaser[i + k], expectedCycle[k]) << "at " << i + k;
  }
  EXPECT_GT(cycles, 0);
}

// Both robots, many matches in a row with F2 pressed now and then: both
// ships fly by robot, every match ends with one point scored and the program
// never stalls. F3 and F4 are each held over two ticks, so the attract tick
// sees them down.
TEST(MatchScenario, RobotMatchesInARowAllEnd) {
  for (uint32_t seed : {0u, 1u, 99u, 12345u, 654321u, 1500000u}) {
    HeadlessHost host;
    host.echoPrint = false;
    Machine machine(host, seed);
    machine.passesPerTick = 2;
    Game game(machine);
    host.AddKey(TickStamp(2), scan::F3);
    host.AddKey(TickStamp(4), Up(scan::F3));
    host.AddKey(TickStamp(6), scan::F4);
    host.AddKey(TickStamp(8), Up(scan::F4));
    constexpr uint64_t kTicks = 60000;
    for (uint64_t t = 10; t < kTicks; t += 500) {
      host.AddKey(TickStamp(t), scan::F2);
      host.AddKey(TickStamp(t + 2), Up(scan::F2));
    }
    int matchesStarted = 0;
    TickMode last = TickMode::Attract;
    uint8_t robotsInMatch = 0xFF;  // robotFlags over every match tick, ANDed
    host.onTick = [&](uint64_t tick) {
      if (game.tickMode == TickMode::Match && last != TickMode::Match) ++matchesStarted;
      if (game.tickMode == TickMode::Match) robotsInMatch &= game.robotFlags;
      last = game.tickMode;
      if (tick >= kTicks) throw ProgramEnd{0};
    };
    RunProgram(game);
    EXPECT_EQ(machine.TicksDelivered(), kTicks) << "seed " << seed;
    EXPECT_GE(matchesStarted, 5) << "seed " << seed;
    EXPECT_EQ(int{robotsInMatch}, kLeftRobot | kRightRobot) << "seed " << seed;
    // Every finished match scored exactly once; the last may still be running.
    const int scored = game.leftScore + game.rightScore;
    EXPECT_TRUE(scored == matchesStarted || scored == matchesStarted - 1) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zv
