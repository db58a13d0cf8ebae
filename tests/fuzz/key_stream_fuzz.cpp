// Fuzz target: bytes as key strokes fed into a running game, the invariants
// checked on every tick.
//
// Byte 0 sets the run up: bit 0 left robot (F3), bit 1 right robot (F4),
// bit 2 planet (F5), bit 3 gravity (F6), bit 4 start a match (F2), bits 5
// and 6 the pass rate (1 to 4 passes a tick). The rest are pairs: a time step
// (below 0xC0: that many 85-cycle steps, within about one tick; from 0xC0:
// 8 to 512 ticks) and a key byte delivered as it stands.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/replay.h"
#include "machine/scancodes.h"
#include "soak/invariants.h"

namespace {

using namespace zv;

// Each input is a game from the start, and nearly all of its time is the
// ticks it runs: 1,500 (20 s of game time, a match with its hits,
// explosions and jumps) are enough for what keys can do, and the soak runs
// play the long matches. After the last key the game runs on long enough
// for an explosion and the pause after it (2 s each).
constexpr uint64_t kMaxTicks = 1500;
constexpr uint64_t kTicksAfterLastKey = 300;

InputLog LogOf(const uint8_t* data, size_t size) {
  InputLog log;
  const uint8_t setup = size > 0 ? data[0] : 0;
  log.timeOfDay = 0;
  log.passesPerTick = 1 + ((setup >> 5) & 3);
  uint64_t tick = 2;
  for (const auto& [bit, key] : {std::pair{0, scan::F3}, {1, scan::F4}, {2, scan::F5}, {3, scan::F6}}) {
    if (setup & (1 << bit)) {
      log.events.push_back({TickStamp(tick), key});
      log.events.push_back({TickStamp(tick + 1), static_cast<uint8_t>(key | scan::kBreak)});
    }
    tick += 2;
  }
  if (setup & 0x10) {
    log.events.push_back({TickStamp(12), scan::F2});
    log.events.push_back({TickStamp(13), static_cast<uint8_t>(scan::F2 | scan::kBreak)});
  }
  Cycle stamp = TickStamp(20);
  for (size_t i = 1; i + 1 < size; i += 2) {
    const uint8_t step = data[i];
    stamp += step < 0xC0 ? Cycle{step} * 85 : Cycle{step - 0xBFu} * 8 * kTickCycles;
    if (stamp > TickStamp(kMaxTicks)) break;
    log.events.push_back({stamp, data[i + 1]});
  }
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputLog log = LogOf(data, size);
  const uint64_t limit =
      std::min(kMaxTicks, log.events.empty() ? 100 : log.events.back().stamp / kTickCycles + kTicksAfterLastKey);
  proof::InvariantChecker checker;
  Replay(log, limit, [&](uint64_t tick, const Game& g, const VideoMemory&) {
    if (!checker.Check(tick, g)) {
      std::fprintf(stderr, "key_stream_fuzz: %s\nthe run as an input log:\n%s", checker.Fault().c_str(),
                   FormatInputLog(log).c_str());
      std::abort();
    }
  });
  return 0;
}
