/*
 * Checks how a run picks its starting values and what it reports while it plays. The second test
 * runs a scripted F2 press on a headless host, with and without a sync test, until the hook ends
 * the program at tick 200.
 */
#include "host/game_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/headless_host.h"
#include "machine/scancodes.h"
#include "program/program.h"

namespace zv {
namespace {

TEST(GameRun, TheStartIsAsGivenElseTheLogsElseTheDefault) {
  InputLog log;
  log.timeOfDay = 500;
  log.passesPerTick = 3;
  struct Case {
    std::optional<uint32_t> timeOfDay;
    std::optional<int> passes;
    bool logged;
    uint32_t wantTimeOfDay;
    int wantPasses;
  };
  // Each setting is chosen by itself: the third case takes the passes from the caller and the time
  // of day from the log.
  const Case cases[] = {
      {7, 9, true, 7, 9},
      {std::nullopt, std::nullopt, true, 500, 3},
      {std::nullopt, 9, true, 500, 9},
      {std::nullopt, std::nullopt, false, 42, kDefaultPassesPerTick},
  };
  for (const Case& c : cases) {
    const RunStart start = ChooseStart(c.timeOfDay, c.passes, c.logged ? log : InputLog{}, 42);
    EXPECT_EQ(start.timeOfDay, c.wantTimeOfDay);
    EXPECT_EQ(start.passesPerTick, c.wantPasses);
  }
}

// With a sync test the hook sees each tick once, in order, however often the
// match goes back; and the run's record is an input log of its start.
TEST(GameRun, TheHookSeesEachTicksFirstRunAndTheRecordHasTheStart) {
  for (const int syncTest : {0, 5}) {
    HeadlessHost host({{TickStamp(2), scan::F2}, {TickStamp(4), scan::F2 | scan::kBreak}});
    host.echoPrint = false;
    std::vector<uint64_t> seen;
    GameRun run(
        host, {123, 1},
        [&](const Game& game, uint64_t tick) {
          EXPECT_EQ(game.machine.TicksDelivered(), tick);
          seen.push_back(tick);
          // Throwing ProgramEnd from the hook is what ends the run; its code 0 comes back from
          // Run.
          if (tick == 200) throw ProgramEnd{0};
        },
        syncTest);
    // Set before Run, so that both F2 events get into the record.
    run.machine().recordKeys = true;
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(seen.size(), 200u) << syncTest;
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i + 1) << syncTest;
    if (syncTest > 0) {
      // Without a rollback the second round would show nothing about repeated ticks.
      EXPECT_GT(run.syncTest()->Rollbacks(), 0u);
    }
    const InputLog recorded = run.Recorded();
    EXPECT_EQ(recorded.timeOfDay, 123u);
    EXPECT_EQ(recorded.passesPerTick, 1);
    EXPECT_EQ(recorded.events.size(), 2u);
  }
}

}  // namespace
}  // namespace zv
