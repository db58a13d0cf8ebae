// A sound device's buffers filled from the game's speaker events, for the
// window's audio device and the page's Web Audio alike.
//
// The device pulls: each fill places the events that came since the last
// one and renders the next buffer. An event of virtual time c is drawn at
// the sample that is handed to the device Lead() after the game's clock
// reached c. The device's sample clock runs at its own crystal, so each fill
// compares where rendering stands with the game's clock and moves the
// mapping by a fraction of a sample to follow it (SampleClockFollower); the
// sound never changes pitch for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/sample_clock.h"
#include "host/speaker_synth.h"
#include "machine/machine.h"

namespace zv {

// How far rendering stands behind the game's clock when a buffer of
// `bufferFrames` is asked for: the buffer, the half step width the
// synthesiser looks ahead, and `room` (at least) for a buffer asked for
// early or a speaker operation that comes late; 10 ms in all where that is
// enough. The page's buffers are filled on its busy main thread, and it asks
// for more room (kPageAudioRoom).
inline constexpr Cycle kAudioRoom = kTimerHz / 250;      // 4 ms
inline constexpr Cycle kPageAudioRoom = kTimerHz / 100;  // 10 ms
constexpr Cycle AudioLead(uint32_t rate, uint32_t bufferFrames, Cycle room = kAudioRoom) {
  return std::max<Cycle>(kTimerHz / 100,
                         SpeakerSynth::CycleOfSample(bufferFrames + SpeakerSynth::kStepWidth / 2, rate) + room);
}

// What a fill did, for a log of the sound's timing.
class AudioFillWatch {
 public:
  virtual ~AudioFillWatch() = default;
  // An event of cycle `stamp` went to the samples of cycle `at`; `late`:
  // those had been drawn already, and it sounds a little late.
  virtual void Placed(Cycle stamp, Cycle at, bool late) = 0;
  // The buffer from sample `pos` was rendered with the game's clock at
  // `now`, the events' stamps moved by `offset`.
  virtual void Filled(uint64_t pos, Cycle now, int64_t offset) = 0;
};

class AudioFill {
 public:
  AudioFill(uint32_t rate, uint32_t bufferFrames, double gain = SpeakerSynth::kDefaultGain, Cycle room = kAudioRoom)
      : lead_(AudioLead(rate, bufferFrames, room)), rate_(rate), synth_(rate, gain), follower_(rate, lead_) {}

  // Renders the next `count` samples with the game's clock at `now`, after
  // placing `events` (the speaker's since the last fill, in order).
  void Fill(Cycle now, std::span<const SpeakerEvent> events, int16_t* out, size_t count,
            AudioFillWatch* watch = nullptr);
  // Before the game's clock runs there is nothing to follow: events wait
  // with the caller, and the device plays silence.
  void FillUnclocked(int16_t* out, size_t count) { synth_.Render(out, count); }

  Cycle Lead() const { return lead_; }
  // Events that came after the samples they belonged in had been drawn.
  uint64_t Late() const { return late_; }
  const SampleClockFollower& Follower() const { return follower_; }

 private:
  Cycle lead_;
  uint32_t rate_;
  SpeakerSynth synth_;
  SampleClockFollower follower_;
  uint64_t late_ = 0;
};

}  // namespace zv
