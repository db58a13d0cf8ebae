// Virtual time held to the wall clock, and the record of how late ticks ran.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace zv {

using SteadyClock = std::chrono::steady_clock;
using WallTime = SteadyClock::time_point;
using Nanos = std::chrono::nanoseconds;

// The first whole nanosecond at or after cycle `c` (counted from cycle 0);
// exact for any cycle count (the whole seconds are split off before
// multiplying).
constexpr int64_t CyclesToNanos(Cycle c) {
  return static_cast<int64_t>((c / kTimerHz) * 1'000'000'000ULL +
                              ((c % kTimerHz) * 1'000'000'000ULL + kTimerHz - 1) / kTimerHz);
}

// The last cycle due at or before `ns` nanoseconds after cycle 0 (0 for
// times before it): NanosToCycles(CyclesToNanos(c)) is c.
constexpr Cycle NanosToCycles(int64_t ns) {
  if (ns <= 0) return 0;
  const auto n = static_cast<uint64_t>(ns);
  return (n / 1'000'000'000ULL) * kTimerHz + (n % 1'000'000'000ULL) * kTimerHz / 1'000'000'000ULL;
}

// "m:ss" of the game's time at cycle `c`, "h:mm:ss" from an hour.
std::string GameTime(Cycle c);

// Cycle c falls due at origin + c / kTimerHz seconds: every deadline is
// reckoned from the origin, so no error builds up from one wait to the next.
class VirtualClock {
 public:
  bool Started() const { return started_; }
  // Starts the clock so that cycle `now` falls due at `wall`.
  void Start(Cycle now, WallTime wall) {
    origin_ = wall - Nanos(CyclesToNanos(now));
    started_ = true;
  }
  WallTime Deadline(Cycle c) const { return origin_ + Nanos(CyclesToNanos(c)); }
  Cycle CycleAt(WallTime t) const { return NanosToCycles((t - origin_).count()); }
  // Moves every later deadline back by `by` (after the program was stopped),
  // or earlier for a negative `by` (a clock catching up).
  void Delay(Nanos by) { origin_ += by; }

 private:
  WallTime origin_{};
  bool started_ = false;
};

// How late each tick's wait woke after its deadline: a histogram of 10 us
// steps up to 250 ms, so that a run of any length takes the same memory.
class LatenessRecord {
 public:
  void Add(Nanos late, WallTime woke);

  uint64_t Count() const { return count_; }
  // The lateness that a fraction `q` (0 to 1) of the ticks did not exceed,
  // to the step above; never more than the worst.
  Nanos Quantile(double q) const;
  Nanos Worst() const { return worst_; }
  // Ticks per second of wall time between the first tick and the last.
  double Rate() const;

 private:
  static constexpr int64_t kStepNanos = 10'000;
  static constexpr size_t kSteps = 25'000;
  std::vector<uint64_t> steps_ = std::vector<uint64_t>(kSteps + 1);
  uint64_t count_ = 0;
  Nanos worst_{0};
  WallTime first_{}, last_{};
};

}  // namespace zv
