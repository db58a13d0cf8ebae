#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless_host.h"
#include "host/sync_test.h"
#include "machine/scancodes.h"
#include "program/program.h"

namespace zv {
namespace {

// A host that loses its place in the key stream when the machine goes back.
class MisplacedHost : public HeadlessHost {
 public:
  MisplacedHost(std::vector<KeyEvent> keys, int64_t off) : HeadlessHost(std::move(keys)), off_(off) {}
  void RewindKeys(uint64_t delivered) override {
    if (off_ != 0) HeadlessHost::RewindKeys(static_cast<uint64_t>(static_cast<int64_t>(delivered) + off_));
  }

 private:
  int64_t off_;  // 0: keeps its place, never going back
};

// A match in which F8 switches the sound off and on again.
std::vector<KeyEvent> Keys() {
  return {{TickStamp(2), scan::F2},  {TickStamp(4), scan::F2 | scan::kBreak},
          {TickStamp(60), scan::F8}, {TickStamp(62), scan::F8 | scan::kBreak},
          {TickStamp(80), scan::F8}, {TickStamp(82), scan::F8 | scan::kBreak}};
}

// A fault of the rollback shows as the tick at which a re-run first differs
// and what differs, and ends the run with status 1 there.
TEST(SyncTest, AFaultIsNamedByTickAndField) {
  struct Case {
    const char* fault;
    int64_t off;
    std::string mismatch;
  };
  const Case cases[] = {
      // The re-run never sees F2 go up again.
      {"the key stream is not rewound", 0,
       "sync test: tick 4, played again from tick 3: at the pass point gone back from: the key table differs"},
      // F2 goes down again after its release.
      {"the key stream is rewound a byte too far", -1,
       "sync test: tick 4, played again from tick 3: the key table differs"},
  };
  for (const Case& c : cases) {
    MisplacedHost host(Keys(), c.off);
    host.echoPrint = false;
    SyncTest sync(host, 5);
    Machine machine(sync, 0);
    machine.passesPerTick = 1;
    Game game(machine);
    sync.Attach(game);
    host.onTick = [](uint64_t tick) {
      if (tick == 300) throw ProgramEnd{0};
    };
    EXPECT_EQ(RunProgram(game), 1) << c.fault;
    EXPECT_EQ(sync.Mismatch(), c.mismatch) << c.fault;
  }
}

// Only the first run of a tick reaches the host inside: each tick once, in
// order, and the speaker's events once, in stamp order.
TEST(SyncTest, TheHostInsideSeesEachTickAndSoundOnce) {
  HeadlessHost host(Keys());
  host.echoPrint = false;
  host.keepSpeakerEvents = true;
  SyncTest sync(host, 15);
  Machine machine(sync, 0);
  Game game(machine);
  sync.Attach(game);
  std::vector<uint64_t> ticks;
  host.onTick = [&](uint64_t tick) {
    ticks.push_back(tick);
    if (tick == 300) throw ProgramEnd{0};
  };
  EXPECT_EQ(RunProgram(game), 0) << sync.Mismatch();
  ASSERT_EQ(ticks.size(), 300u);
  for (size_t i = 0; i < ticks.size(); ++i) ASSERT_EQ(ticks[i], i + 1);
  EXPECT_GT(sync.TicksRerun(), 15u * 250u);
  ASSERT_FALSE(host.speakerEvents.empty());
  for (size_t i = 1; i < host.speakerEvents.size(); ++i)
    ASSERT_LE(host.speakerEvents[i - 1].stamp, host.speakerEvents[i].stamp) << i;
}

}  // namespace
}  // namespace zv
