#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/replay.h"
#include "program/program.h"
#include "host/headless_host.h"
#include "machine/scancodes.h"

namespace zv {
namespace {

// Where a run goes back to its snapshot from.
enum class From { PassPoint, TickHandler, AfterTick };

// A robot match (F3 and F4 give both ships to the robots, F2 starts) with
// the left block's keys pressed all along: they land in the key table.
std::vector<KeyEvent> MatchKeys() {
  std::vector<KeyEvent> keys = {{TickStamp(1), scan::F3}, {TickStamp(3), scan::F3 | scan::kBreak},
                                {TickStamp(5), scan::F4}, {TickStamp(7), scan::F4 | scan::kBreak},
                                {TickStamp(9), scan::F2}, {TickStamp(11), scan::F2 | scan::kBreak}};
  for (uint64_t t = 100; t < 900; t += 37) {
    keys.push_back({TickStamp(t) + 11, scan::D});  // thrust
    keys.push_back({TickStamp(t + 9), scan::A});   // rotate
    keys.push_back({TickStamp(t + 20) + 3, scan::D | scan::kBreak});
    keys.push_back({TickStamp(t + 21), scan::A | scan::kBreak});
    keys.push_back({TickStamp(t + 25), scan::W});  // torpedo
    keys.push_back({TickStamp(t + 27), scan::W | scan::kBreak});
  }
  return keys;
}

// The host of the runs below: it can go back once, from `from`, at the
// first chance at or after tick `at`.
class GoingBackHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  From from = From::PassPoint;
  uint64_t at = 0;
  const MatchSnapshot* snapshot = nullptr;
  Machine* machine = nullptr;
  int wentBack = 0;

  bool Due() const { return at != 0 && wentBack == 0 && snapshot != nullptr && machine->TicksDelivered() >= at; }
  void GoBackNow() {
    ++wentBack;
    throw GoBack{snapshot};
  }
  void Speaker(const SpeakerEvent& event) override {
    HeadlessHost::Speaker(event);
    if (from == From::TickHandler && machine->InHandler() && Due()) GoBackNow();
  }
};

// Takes one snapshot at the first pass point at or after tick `at`.
class SnapshotOnce : public PassWatch {
 public:
  SnapshotOnce(GoingBackHost& host, uint64_t at) : host_(host), at_(at) {}
  void AtPassPoint(Game& g, MatchPoint point) override {
    if (host_.snapshot == nullptr && g.machine.TicksDelivered() >= at_) {
      TakeSnapshot(g, point, snapshot_);
      host_.snapshot = &snapshot_;
    }
    if (host_.from == From::PassPoint && host_.Due()) host_.GoBackNow();
  }

 private:
  GoingBackHost& host_;
  uint64_t at_;
  MatchSnapshot snapshot_;
};

struct RunResult {
  std::map<uint64_t, uint64_t> digests;  // by tick: the trace's, the last time the tick ran
  std::vector<KeyEvent> recorded;
  Machine::Registers end;
  int wentBack = 0;
};

uint64_t FirstDifference(const std::map<uint64_t, uint64_t>& a, const std::map<uint64_t, uint64_t>& b) {
  for (const auto& [tick, digest] : a)
    if (auto it = b.find(tick); it == b.end() || it->second != digest) return tick;
  return a.size() == b.size() ? 0 : a.size() + 1;
}

RunResult RunMatch(From from, uint64_t snapshotAt, uint64_t backAt) {
  GoingBackHost host(MatchKeys());
  host.echoPrint = false;
  Machine machine(host, 777);
  machine.passesPerTick = 2;
  machine.recordKeys = true;
  Game game(machine);
  host.machine = &machine;
  host.from = from;
  host.at = backAt;
  SnapshotOnce watch(host, snapshotAt);
  game.passWatch = &watch;
  RunResult run;
  host.onTick = [&](uint64_t tick) {
    run.digests[tick] = TraceDigest(game, tick) ^ PictureDigest(machine.video);
    if (from == From::AfterTick && host.Due()) host.GoBackNow();
    if (tick == 1200) throw ProgramEnd{0};
  };
  EXPECT_EQ(RunProgram(game), 0);
  run.recorded = machine.recorded;
  run.end = machine.registers();
  run.end.tickContext = run.end.keyContext = nullptr;  // this run's own game: another in each run
  run.wentBack = host.wentBack;
  return run;
}

// Going back to a snapshot from anywhere (the pass point itself, inside a
// tick handler, after a tick) and playing on gives the straight run: every
// tick's trace and picture, the record (cut back, then filled again), and
// the machine's registers at the end, its place in the key stream too.
TEST(Snapshot, GoingBackFromAnywhereReplaysTheStraightRun) {
  const RunResult straight = RunMatch(From::PassPoint, 0, 0);
  ASSERT_EQ(straight.digests.size(), 1200u);
  ASSERT_GT(straight.recorded.size(), 100u);
  for (const From from : {From::PassPoint, From::TickHandler, From::AfterTick}) {
    SCOPED_TRACE(static_cast<int>(from));
    const RunResult back = RunMatch(from, 120, 330);  // over some thirty key bytes
    EXPECT_EQ(back.wentBack, 1);
    EXPECT_EQ(FirstDifference(back.digests, straight.digests), 0u) << "the first tick that differs";
    EXPECT_EQ(back.recorded, straight.recorded);
    EXPECT_EQ(back.end, straight.end);
  }
}

}  // namespace
}  // namespace zv
