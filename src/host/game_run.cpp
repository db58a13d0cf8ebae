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

GameRun::GameRun(Host& host, const RunStart& start, AfterTick afterTick, int syncTest)
    : start_(start),
      afterTick_(std::move(afterTick)),
      tap_(host,
           [this](uint64_t tick) {
             if (afterTick_) afterTick_(game_, tick);
           }),
      sync_(syncTest > 0 ? std::make_unique<SyncTest>(tap_, syncTest) : nullptr),
      machine_(sync_ ? static_cast<Host&>(*sync_) : tap_, start.timeOfDay),
      game_(machine_) {
  machine_.passesPerTick = start.passesPerTick;
  if (sync_) sync_->Attach(game_);
}

int GameRun::Run() { return RunProgram(game_); }

InputLog GameRun::Recorded() const { return LogOfRun(start_, machine_.recorded); }

}  // namespace zv
