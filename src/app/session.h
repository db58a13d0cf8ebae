// One run of the program as the command line sets it up: the settings that
// decide the run, and the headless host's outputs.
#pragma once

#include <cstdint>
#include <string>

#include "app/options.h"
#include "platform/input_log.h"
#include "platform/machine.h"

namespace zv {

// What decides a run: the seed, the pass rate and the key bytes.
struct RunSettings {
  uint32_t timeOfDay = 0;
  int passesPerTick = 1;
  InputLog log;
};

// Reads the input log, if any, and settles the seed and the pass rate: the
// command line first, then the log's own settings, then the defaults (the
// real time of day in a window, 0 headless).
bool ResolveSettings(const Options& options, RunSettings& settings, std::string& error);

// The time-of-day counter of the real clock: 18.2 counts a second since midnight.
uint32_t TimeOfDayNow();

// Writes the key bytes a machine delivered as an input log with the run's settings.
bool WriteRecord(const std::string& path, const Machine& machine, const RunSettings& settings, std::string& error);

// Runs headless; returns the exit status. `error` gets a line for standard error.
int RunHeadless(const Options& options, const RunSettings& settings, std::string& error);

// How long a headless run without --ticks goes on after its input log's
// last key byte before it is stopped: ten minutes of game time.
inline constexpr uint64_t kHeadlessGraceTicks = 600ull * kTimerHz / kTickCycles;

}  // namespace zv
