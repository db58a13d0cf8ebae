// The PC speaker as a sound source: port 0x61 bits 0 (timer channel-2 gate)
// and 1 (speaker data) and channel 2 in mode 3, turned into 16-bit samples.
//
// The speaker input is a 0/1 signal, (bit 1) AND (bit 0 ? square wave : 1),
// so every sound is a train of steps at exact cycle times. Each step is drawn
// band-limited at its exact sub-sample position, then a gentle high-pass
// takes the running DC level away as the cone would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "machine/machine.h"

namespace zv {

// The sound's loudness, 0 to 100, unless --volume says otherwise; also the
// level the headless WAV is written at.
inline constexpr int kDefaultVolume = 70;

class SpeakerSynth {
 public:
  static constexpr uint32_t kDefaultRate = 48000;
  // A full 0-to-1 step of the speaker input: about -12 dBFS.
  static constexpr double kDefaultGain = 8000.0;
  static constexpr double kDefaultDcBlockHz = 30.0;

  // `dcBlockHz` 0 leaves the DC level in (the raw band-limited input).
  explicit SpeakerSynth(uint32_t sampleRate = kDefaultRate, double gain = kDefaultGain,
                        double dcBlockHz = kDefaultDcBlockHz);

  // An event stamped c sounds at c + latency (a live host's fixed delay).
  void SetLatency(Cycle latency) { latency_ = latency; }

  // Events come in non-decreasing stamp order. One that comes too late to
  // be drawn whole (its time is already inside what was rendered, or less
  // than half a step width after it) sounds at the earliest time that can
  // still be drawn whole; so does one stamped before its predecessor.
  // Not thread-safe: a live host serialises Push and Render.
  void Push(const SpeakerEvent& event);

  // The next `count` samples; sample n lies at cycle n * kTimerHz / rate.
  void Render(int16_t* out, size_t count);

  uint64_t SamplesRendered() const { return pos_; }

  // How many samples lie before cycle `end`.
  static uint64_t SamplesBefore(Cycle end, uint32_t sampleRate);
  // The first cycle at or after sample n (exact: the whole seconds are split
  // off before multiplying).
  static constexpr Cycle CycleOfSample(uint64_t n, uint32_t sampleRate) {
    return (n / sampleRate) * kTimerHz + ((n % sampleRate) * kTimerHz + sampleRate - 1) / sampleRate;
  }

  // Width of a step in samples (zero crossings of its sinc).
  static constexpr int kStepWidth = 32;

 private:
  static constexpr size_t kChunk = 1024;
  static constexpr size_t kRing = 2048;  // > kChunk + kStepWidth
  static constexpr size_t kRingMask = kRing - 1;

  void Advance(Cycle limit);
  void RunEdges(Cycle limit);
  void Apply(const SpeakerEvent& event, Cycle at);
  void SetInput(Cycle at, double input);
  void AddStep(Cycle at, double height);

  uint32_t rate_;
  double gain_;
  double dcPole_;  // 0: no DC blocker
  Cycle latency_ = 0;

  std::deque<SpeakerEvent> queue_;
  Cycle placed_ = 0;  // every step before this cycle is drawn

  // Port 0x61 and channel 2.
  bool gate_ = false;
  bool data_ = false;
  bool toneHigh_ = false;  // channel-2 output while the wave runs
  bool toneFlat_ = false;  // the wave is above Nyquist: only its mean is heard
  double toneMean_ = 0;
  Cycle toneStart_ = 0;
  uint32_t divisor_ = 0;
  uint64_t edgeIndex_ = 0;
  Cycle nextEdge_ = 0;
  double input_ = 0;  // the speaker input after the last step drawn

  // Step i contributes its jump to level from its first sample on, and the
  // difference between the band-limited and the plain step to `ripple_`.
  uint64_t pos_ = 0;
  double level_ = 0;
  std::vector<double> jump_;
  std::vector<double> ripple_;
  double prevIn_ = 0;
  double prevOut_ = 0;
};

// Renders `events` (in stamp order) from cycle 0 up to cycle `end`.
std::vector<int16_t> RenderSpeaker(std::span<const SpeakerEvent> events, Cycle end,
                                   uint32_t sampleRate = SpeakerSynth::kDefaultRate,
                                   double gain = SpeakerSynth::kDefaultGain);

}  // namespace zv
