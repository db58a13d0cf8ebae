/*
 * Moves the offset on by the learned drift, then corrects both by the measured error, which must
 * be taken against that prediction.
 */
#include "host/sample_clock.h"

#include <algorithm>
#include <cmath>

#include "host/speaker_synth.h"

namespace zv {

int64_t SampleClockFollower::Update(uint64_t pos, Cycle now) {
  const double target = double(SpeakerSynth::CycleOfSample(pos, rate_)) + double(lead_) - double(now);
  if (calls_ == 0) {
    offsetExact_ = target;
  } else {
    offsetExact_ += drift_;
    const double error = target - offsetExact_;
    if (std::abs(error) > double(kResync)) {
      offsetExact_ = target;
      ++resyncs_;
    } else {
      // Gain 4 / (n + 4): the first calls average quickly, then it settles.
      const double gain = std::max(kSettledGain, 4.0 / double(calls_ + 4));
      // At the second call calls_ is 1 and the gain 0.8, so the drift takes 0.16 of the error and
      // the offset 0.8.
      drift_ += gain * gain / 4 * error;
      offsetExact_ += gain * error;
    }
  }
  ++calls_;
  offset_ = std::llround(offsetExact_);
  return offset_;
}

}  // namespace zv
