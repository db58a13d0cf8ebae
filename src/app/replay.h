// One headless run of the program from an input log, exactly as
// `zorvanek --headless --input LOG --ticks N` runs it, with a look at the
// game and the picture right after every delivered tick. The golden replays,
// their tool, the fuzzers and the soak runs are all built on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "state/state.h"
#include "host/input_log.h"
#include "host/trace.h"

namespace zv {

using VideoMemory = std::array<uint8_t, kVideoBytes>;

// Called right after tick `tick` has been delivered (the state as the tick
// handler left it, before anything else runs). To end the run early, throw
// StopReplay.
using TickWatcher = std::function<void(uint64_t tick, const Game& game, const VideoMemory& video)>;

struct StopReplay {};

struct ReplayResult {
  uint64_t ticks = 0;       // ticks delivered
  bool ended = false;       // the program ended by itself (F1 in attract, a failed start), not at a limit
  int status = 0;           // its exit status when it ended; 0 otherwise
  std::string printed;      // the DOS text it printed, a line each
  std::string mismatch;     // with a sync test: where a re-run first differed
  uint64_t rollbacks = 0;   // with a sync test: how often it went back
  uint64_t ticksRerun = 0;  // and how many ticks it played again
};

// Runs the program with the log's key bytes and settings (a setting the log
// leaves out takes the headless default: time of day 0, the default pass
// rate) until it ends, `tickLimit` ticks have been delivered, the log's end
// is reached, or the watcher stops it. `tickLimit` must be at least 1. With
// `syncTest` R (1 to kMaxSyncTestTicks) every pass point of every match goes
// back R ticks and plays them again (SyncTest); the watcher sees each tick's
// first run only.
ReplayResult Replay(const InputLog& log, uint64_t tickLimit, const TickWatcher& watch, int syncTest = 0);

}  // namespace zv
