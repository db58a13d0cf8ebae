/*
 * Plays an input log through a headless host and collects the outcome. The per-tick callback hands
 * the game to the watcher and then enforces the tick limit by throwing.
 */
#include "app/replay.h"

#include <optional>

#include "program/program.h"
#include "host/trace.h"
#include "host/game_run.h"
#include "host/headless_host.h"

namespace zv {

ReplayResult Replay(const InputLog& log, uint64_t tickLimit, const TickWatcher& watch, int syncTest) {
  // A setting the log leaves out takes the headless default.
  const RunStart start = ChooseStart(std::nullopt, std::nullopt, log, 0);
  HeadlessHost host(log.events);
  host.echoPrint = false;
  host.stopAt = log.end;
  bool limitReached = false;
  GameRun run(
      host, start,
      [&](const Game& game, uint64_t tick) {
        if (watch) watch(tick, game, game.machine.video);
        // Checked after the watcher, so the limit's own tick is still watched: with a limit of 3,
        // the watcher sees tick 3 before the run stops.
        if (tick >= tickLimit) {
          limitReached = true;
          throw ProgramEnd{0};
        }
      },
      syncTest);

  ReplayResult result;
  try {
    const int status = run.Run();
    // StopReplay skips this test and leaves `ended` false, but the counts below are still filled
    // in.
    if (!limitReached && !host.stopped) {
      result.ended = true;
      result.status = status;
    }
  } catch (const StopReplay&) {
  }
  result.ticks = run.machine().TicksDelivered();
  if (const SyncTest* sync = run.syncTest()) {
    result.mismatch = sync->Mismatch();
    result.rollbacks = sync->Rollbacks();
    result.ticksRerun = sync->TicksRerun();
  }
  result.printed = host.printed;
  return result;
}

}  // namespace zv
