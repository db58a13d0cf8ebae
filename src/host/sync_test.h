// The sync test: a run that goes back at every pass point of every match to
// the snapshot of `ticksBack` ticks before and plays those ticks again with
// the same key bytes. Whatever a re-run gives must be what the first run
// gave, tick for tick: the game's memory and display memory after every tick
// played again, and the whole snapshot (the machine's registers too) on
// coming back to the pass point it went back from. Only the first run of a
// tick reaches the host inside (its trace, dumps, record, speaker), so the
// outputs are those of a run without rollback if rollback is faithful.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/forwarding_host.h"
#include "machine/machine.h"
#include "program/snapshot.h"

namespace zv {

inline constexpr int kMaxSyncTestTicks = 64;

class SyncTest : public ForwardingHost, public PassWatch {
 public:
  // `ticksBack` from 1 to kMaxSyncTestTicks.
  SyncTest(Host& inner, int ticksBack);

  // The game whose pass points this test looks in at.
  void Attach(Game& g);
  // Empty while every re-run has given the first run's state; otherwise
  // where and how the first re-run that differed differs. The run is ended
  // (status 1) at once.
  const std::string& Mismatch() const { return mismatch_; }
  uint64_t Rollbacks() const { return rollbacks_; }
  uint64_t TicksRerun() const { return ticksRerun_; }

  void AtPassPoint(Game& g, MatchPoint at) override;

  void AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override {
    if (!rerunning_) inner_.AtSpendPoint(video, now);
  }
  void AfterHandler(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override {
    if (!rerunning_) inner_.AfterHandler(video, now);
  }
  // A re-run is muted: the speaker heard the first run already.
  void Speaker(const SpeakerEvent& event) override {
    if (!rerunning_) inner_.Speaker(event);
  }
  void AfterTick(uint64_t tick) override;

 private:
  // The newest snapshot of one tick (its last pass point so far).
  struct Kept {
    bool valid = false;
    MatchSnapshot snapshot;
  };
  // The game right after the first run of a tick.
  struct FirstRun {
    uint64_t tick = 0;
    State state;
    std::array<uint8_t, kVideoBytes> video;
  };

  [[noreturn]] void Differs(const std::string& what);

  int ticksBack_;
  Game* game_ = nullptr;
  std::vector<Kept> kept_;           // by tick, modulo its size
  std::vector<FirstRun> firstRuns_;  // by tick, modulo its size
  bool inMatch_ = false;
  bool rerunning_ = false;
  uint64_t rerunFrom_ = 0;  // the tick of the snapshot gone back to
  MatchSnapshot origin_;    // the pass point gone back from, as the first run left it
  uint64_t lastTick_ = 0;   // the newest tick delivered
  uint64_t rollbacks_ = 0;
  uint64_t ticksRerun_ = 0;
  std::string mismatch_;
};

}  // namespace zv
