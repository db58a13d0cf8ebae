// One run of the program as the command line sets it up: the settings that
// decide the run, and the headless host's outputs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/options.h"
#include "state/state.h"
#include "host/game_run.h"
#include "host/input_log.h"
#include "host/line_file.h"
#include "machine/machine.h"

namespace zv {

// What decides a run: the seed and the pass rate (its start) and the key bytes.
struct RunSettings : RunStart {
  InputLog log;
  // A headless run's log is only checked here, its events kept out of
  // memory: the run reads them from the file as they come.
  bool streamed = false;
  std::optional<Cycle> lastKey;  // the log's last key byte's stamp
  // Lines for standard error: a command-line value that overrides the log's.
  std::vector<std::string> warnings;
};

// Reads the input log, if any, and settles the seed and the pass rate: the
// command line first, then the log's own settings, then the defaults (the
// real time of day in a window, 0 headless). A command-line value that
// differs from the log's own wins, with a warning naming both.
bool ResolveSettings(const Options& options, RunSettings& settings, std::string& error);

// Refuses, before anything runs, an output file that is also an input (the
// input log, the settings file) or another output: the files themselves are
// compared (device and inode; a file not there yet by its folder and name),
// whatever names they are given by. Devices and pipes may be named twice.
bool CheckRunFiles(const Options& options, std::string& error);

// The folder of the window runs' records (the `records` setting):
// $XDG_DATA_HOME/zorvanek/records, else ~/.local/share/zorvanek/records;
// empty with neither set.
std::string RecordsFolder(const char* xdgDataHome, const char* home);
// A new record's path in `folder`, named after the local date and time
// (zorvanek-2026-12-24-131500.log, with -2, -3... when taken), the folder
// created; empty, with `error` set, when it cannot be.
std::string NewRecordPath(const std::string& folder, std::string& error);

// The time-of-day counter of the real clock: 18.2 counts a second since midnight.
uint32_t TimeOfDayNow();

// The per-tick outputs of a run, headless or in a window: the input log of
// --record, written as it grows and ended with the stamp where the run
// ended, the trace lines and the pictures asked for with --dump. Every
// write is checked; errors are lines "zorvanek: PATH: cannot write: REASON".
class TickOutputs {
 public:
  // Creates the record (its header written) and the trace before the game
  // starts, so that a file that cannot be written is known at once.
  bool Open(const Options& options, const RunSettings& settings, std::string& error);
  // Writes what is due right after tick `tick`: the key bytes delivered
  // since the last call, the trace line, the pictures. False when a write
  // failed.
  bool AfterTick(const Game& game, uint64_t tick, std::string& error);
  // Writes the key bytes not yet written and the record's end, and closes
  // the files. A --dump whose tick the run never reached is an error too,
  // unless the run was ended by an error of its own.
  bool Close(const Machine& machine, std::string& error);
  bool Recording() const { return record_.IsOpen(); }

 private:
  bool AppendRecord(const Machine& machine, std::string& error);

  InputLogWriter record_;
  size_t recordWritten_ = 0;  // how many of the machine's recorded key bytes are in the file
  LineFile trace_;
  std::multimap<uint64_t, std::string> dumps_;
  bool failed_ = false;
};

// Adds a line to a message of one or more lines.
void AddLine(std::string& lines, const std::string& line);

// Runs headless; returns the exit status: 2 when an output file cannot be
// created. `error` gets a line for standard error.
int RunHeadless(const Options& options, const RunSettings& settings, std::string& error);

// How long a headless run without --ticks goes on after its input log's
// last key byte before it is stopped: ten minutes of game time.
inline constexpr uint64_t kHeadlessGraceTicks = 600ull * kTimerHz / kTickCycles;

// Where a run the player does not end stops: right after tick --ticks
// (status 0), at the input log's end (status 0; the host stops there), or,
// headless without either, kHeadlessGraceTicks after the input log's last
// key byte (status 1: the log did not end the program).
class RunLimit {
 public:
  // `lastKey`: the log's last key byte's stamp, when its events are not in `log`.
  RunLimit(const Options& options, const InputLog& log, bool headless, std::optional<Cycle> lastKey = std::nullopt);
  // Right after tick `tick`: ends the program when its time has come.
  void AfterTick(uint64_t tick);
  // The line for standard error when the log did not end the program; empty otherwise.
  std::string Unended(const Machine& machine) const;
  // The last tick the run can reach, when it is known before it starts.
  std::optional<uint64_t> LastTick() const;

 private:
  std::optional<uint64_t> ticks_;
  std::optional<uint64_t> graceEnd_;
  std::optional<uint64_t> endTick_;
  bool unended_ = false;
};

}  // namespace zv
