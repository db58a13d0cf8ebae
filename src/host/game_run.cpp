/*
 * Puts a run together from the bottom up: the tap over the caller's host, then the optional layer,
 * the optional sync test, the machine and the game. Calls from the machine go down the same stack.
 */
#include "host/game_run.h"

#include "program/program.h"

namespace zv {

RunStart ChooseStart(std::optional<uint32_t> timeOfDay, std::optional<int> passesPerTick, const InputLog& log,
                     uint32_t defaultTimeOfDay) {
  return {timeOfDay.value_or(log.timeOfDay.value_or(defaultTimeOfDay)),
          passesPerTick.value_or(log.passesPerTick.value_or(kDefaultPassesPerTick))};
}

InputLog LogOfRun(const RunStart& start, std::vector<KeyEvent> events) {
  InputLog log;
  log.timeOfDay = start.timeOfDay;
  log.passesPerTick = start.passesPerTick;
  log.events = std::move(events);
  return log;
}

// Each stage takes a reference to one built before it, so the order of the members in the class
// must stay as it is.
GameRun::GameRun(Host& host, const RunStart& start, AfterTick afterTick, int syncTest, const Layer& layer)
    : start_(start),
      afterTick_(std::move(afterTick)),
      tap_(host,
           [this](uint64_t tick) {
             if (afterTick_) afterTick_(game_, tick);
           }),
      layer_(layer ? layer(tap_) : nullptr),
      sync_(syncTest > 0 ? std::make_unique<SyncTest>(layer_ ? static_cast<Host&>(*layer_) : tap_, syncTest) : nullptr),
      machine_(sync_    ? static_cast<Host&>(*sync_)
               : layer_ ? static_cast<Host&>(*layer_)
                        : tap_,
               start.timeOfDay),
      game_(machine_) {
  machine_.passesPerTick = start.passesPerTick;
  // The game is built last, so both can be given it only now, and must be before Run.
  if (layer_) layer_->Attach(game_);
  if (sync_) sync_->Attach(game_);
}

int GameRun::Run() { return RunProgram(game_); }

InputLog GameRun::Recorded() const { return LogOfRun(start_, machine_.recorded); }

}  // namespace zv
