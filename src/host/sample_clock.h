// Keeping a sound device's sample clock in step with the game's virtual
// clock, for the window's audio device and the page's Web Audio alike.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace zv {

// Keeps the rendering of the game's virtual time in step with the device's
// sample clock. Event stamps get the offset Update() gives added before the synthesiser
// sees them; the synthesiser's sample n lies at cycle n * kTimerHz / rate.
//
// The offset that would put rendering exactly `lead` behind the clock at
// this callback is measured each time. A callback's own timing jitters by
// up to milliseconds, so the offset follows that measure through a
// second-order loop: a proportional term and a learned drift per callback,
// critically damped. Its gain starts at 1 and settles to 1/32 (a time
// constant of about 30 callbacks, 0.2 s), so the first second finds the
// device's rate and later jitter is smoothed away. A device whose crystal
// is off by 100 ppm moves the offset by a sample every 0.2 s; one far off
// still gets its drift learned, so the mapping never lags behind. A jump
// of more than kResync (the device stalled, or the game's clock moved on
// after a stall) is taken at once.
class SampleClockFollower {
 public:
  static constexpr double kSettledGain = 1.0 / 32;
  static constexpr Cycle kResync = kTimerHz / 20;  // 50 ms

  SampleClockFollower(uint32_t sampleRate, Cycle lead) : rate_(sampleRate), lead_(lead) {}

  // A callback is about to render from sample `pos` with the game's clock at
  // `now`; gives the offset (in cycles) to add to the stamps it pushes.
  int64_t Update(uint64_t pos, Cycle now);

  double DriftPerCallback() const { return drift_; }
  uint64_t Resyncs() const { return resyncs_; }

 private:
  uint32_t rate_;
  Cycle lead_;
  uint64_t calls_ = 0;
  double offsetExact_ = 0;
  double drift_ = 0;
  int64_t offset_ = 0;
  uint64_t resyncs_ = 0;
};

}  // namespace zv
