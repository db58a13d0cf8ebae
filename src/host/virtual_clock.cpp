/*
 * Formats game time as text and sums up how late waits woke. Add files each wake under a step, and
 * Quantile and Rate work from those totals alone, giving zero when there is too little to measure.
 */
#include "host/virtual_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zv {

std::string GameTime(Cycle c) {
  const uint64_t s = c / kTimerHz;
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  return text;
}

void LatenessRecord::Add(Nanos late, WallTime woke) {
  if (late < Nanos(0)) late = Nanos(0);
  const auto step = static_cast<size_t>(late.count() / kStepNanos);
  // The extra last slot takes everything from 250 ms up.
  ++steps_[std::min(step, kSteps)];
  worst_ = std::max(worst_, late);
  if (count_ == 0) first_ = woke;
  last_ = woke;
  ++count_;
}

Nanos LatenessRecord::Quantile(double q) const {
  if (count_ == 0) return Nanos(0);
  q = std::clamp(q, 0.0, 1.0);
  // With 5 wakes, q = 0.5 gives rank 3; the floor of 1 keeps q = 0 from matching an empty step.
  const auto rank = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(q * static_cast<double>(count_))));
  uint64_t seen = 0;
  for (size_t step = 0; step <= kSteps; ++step) {
    seen += steps_[step];
    if (seen >= rank && step == kSteps) return worst_;
    if (seen >= rank) return std::min(worst_, Nanos(static_cast<int64_t>(step + 1) * kStepNanos));
  }
  return worst_;
}

double LatenessRecord::Rate() const {
  if (count_ < 2) return 0.0;
  const double seconds = std::chrono::duration<double>(last_ - first_).count();
  // Wakes are one more than the intervals between them.
  return seconds > 0 ? static_cast<double>(count_ - 1) / seconds : 0.0;
}

}  // namespace zv
