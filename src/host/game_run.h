// A run of the game on a host: what every run shares, whoever hosts it
// (headless, the window, online play, the page): where it starts, the
// machine and the game, the program run on them with a look after every
// tick, and its key bytes as an input log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/host_tap.h"
#include "host/input_log.h"
#include "host/sync_test.h"
#include "machine/machine.h"
#include "program/snapshot.h"
#include "state/state.h"
#include "state/timing.h"

namespace zv {

// The longest run a command line or the page's address may ask for, in
// ticks: some 435 years of the game's time.
inline constexpr uint64_t kMaxTicks = 1'000'000'000'000;

// Where a run starts: the time-of-day counter, which seeds the random
// numbers, and the match loop's passes per tick.
struct RunStart {
  uint32_t timeOfDay = 0;
  int passesPerTick = kDefaultPassesPerTick;
};

// Each as given, else as the input log says, else the default: the
// caller's time of day (the real one in a window, 0 headless) and the
// default pass rate.
RunStart ChooseStart(std::optional<uint32_t> timeOfDay, std::optional<int> passesPerTick, const InputLog& log,
                     uint32_t defaultTimeOfDay);

// The input log of a run from `start` with these key bytes (none: its header).
InputLog LogOfRun(const RunStart& start, std::vector<KeyEvent> events = {});

// What may stand between the machine and the after-tick hook: a host over
// the hook's that also looks in at the match loop's pass points (online
// play's rollback, which hands on only the ticks it has confirmed).
class RunLayer : public ForwardingHost, public PassWatch {
 public:
  using ForwardingHost::ForwardingHost;
  // The game it looks in at (its pass watch from now on).
  virtual void Attach(Game& g) = 0;
};

// A machine and its game on `host` from `start`. `afterTick` is called
// right after every tick delivered, the game as the tick handler left it;
// with `syncTest` R (1 to kMaxSyncTestTicks) every pass point of every match
// goes back R ticks and plays them again, and `host` and `afterTick` see
// each tick's first run only.
class GameRun {
 public:
  using AfterTick = std::function<void(const Game& game, uint64_t tick)>;
  // `layer`, if given, makes the layer between the machine and the hook.
  using Layer = std::function<std::unique_ptr<RunLayer>(Host& below)>;
  GameRun(Host& host, const RunStart& start, AfterTick afterTick = {}, int syncTest = 0, const Layer& layer = {});
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // Runs the program from its start to its end; gives its exit status.
  int Run();

  Machine& machine() { return machine_; }
  const Machine& machine() const { return machine_; }
  Game& game() { return game_; }
  const Game& game() const { return game_; }
  const SyncTest* syncTest() const { return sync_.get(); }
  RunLayer* layer() { return layer_.get(); }
  // The run's start and the key bytes the machine recorded (recordKeys).
  InputLog Recorded() const;

 private:
  RunStart start_;
  AfterTick afterTick_;
  HostTap tap_;
  std::unique_ptr<RunLayer> layer_;
  std::unique_ptr<SyncTest> sync_;
  Machine machine_;
  Game game_;
};

}  // namespace zv
