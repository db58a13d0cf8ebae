#include "app/replay.h"

#include <optional>

#include "app/options.h"
#include "app/session.h"
#include "program/program.h"
#include "host/trace.h"
#include "host/headless_host.h"
#include "host/sync_test.h"

namespace zv {

ReplayResult Replay(const InputLog& log, uint64_t tickLimit, const TickWatcher& watch, int syncTest) {
  // The settings are settled as for a headless command line without options.
  Options options;
  options.headless = true;
  RunSettings settings;
  settings.log = log;
  std::string unused;
  ResolveSettings(options, settings, unused);  // reads no file, so it cannot fail

  HeadlessHost host(settings.log.events);
  host.echoPrint = false;
  std::optional<SyncTest> sync;
  if (syncTest > 0) sync.emplace(host, syncTest);
  Machine machine(sync ? static_cast<Host&>(*sync) : host, settings.timeOfDay);
  host.stopAt = settings.log.end;
  machine.passesPerTick = settings.passesPerTick;
  Game game(machine);
  if (sync) sync->Attach(game);

  bool limitReached = false;
  host.onTick = [&](uint64_t tick) {
    if (watch) watch(tick, game, machine.video);
    if (tick >= tickLimit) {
      limitReached = true;
      throw ProgramEnd{0};
    }
  };

  ReplayResult result;
  try {
    const int status = RunProgram(game);
    if (!limitReached && !host.stopped) {
      result.ended = true;
      result.status = status;
    }
  } catch (const StopReplay&) {
  }
  result.ticks = machine.TicksDelivered();
  if (sync) {
    result.mismatch = sync->Mismatch();
    result.rollbacks = sync->Rollbacks();
    result.ticksRerun = sync->TicksRerun();
  }
  result.printed = host.printed;
  return result;
}

}  // namespace zv
