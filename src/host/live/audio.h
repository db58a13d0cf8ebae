// The live host's sound: the speaker events of the simulation, rendered by
// one SpeakerSynth inside the audio device's callback.
//
// The device's callback pulls: each call drains the SpeakerQueue and renders
// the next buffer. An event of virtual time c is drawn at the sample that is
// handed to the device kAudioLead after the game's clock reached c. The
// device's sample clock runs at its own crystal, so the callback compares
// where rendering stands with the game's clock on every call and moves the
// mapping by a fraction of a sample per call to follow it
// (SampleClockFollower); the sound never changes pitch for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/live_settings.h"
#include "machine/machine.h"
#include "host/speaker_synth.h"

namespace zv {

class LiveHost;

namespace live {

inline constexpr uint32_t kAudioRate = 48000;
inline constexpr uint16_t kAudioFrames = 256;  // per callback: 5.3 ms
// How far rendering stands behind the game's clock when a callback starts:
// the buffer, the half step width the synthesiser looks ahead, and room for
// a callback that comes early or a speaker operation that comes late.
inline constexpr Cycle kAudioLead = kTimerHz / 100;  // 10 ms

// Keeps the rendering of the game's virtual time in step with the device's
// sample clock. Event stamps get `Offset()` added before the synthesiser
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

  int64_t Offset() const { return offset_; }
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


struct AudioSettings {
  bool enabled = true;
  int volume = kDefaultVolume;  // 0 to 100; 70 is the headless WAV's level
};

// The audio device, open for the life of the object. Opened on the main
// thread after the window; closed (the callback stopped) before the host
// goes. A device that cannot be had leaves the game silent and says so in
// one line on standard error.
class LiveAudio {
 public:
  LiveAudio(LiveHost& host, const AudioSettings& settings);
  ~LiveAudio();
  LiveAudio(const LiveAudio&) = delete;
  LiveAudio& operator=(const LiveAudio&) = delete;

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);
  void Fill(int16_t* out, size_t count);

  LiveHost& host_;
  uint32_t device_ = 0;

  // The callback's own (the audio thread's) from here on.
  std::unique_ptr<SpeakerSynth> synth_;
  SampleClockFollower follower_{kAudioRate, kAudioLead};
  std::vector<SpeakerEvent> drained_;
  // Events that came after the samples they belonged in had been drawn
  // (they sounded a little late); for the audio log.
  uint64_t late_ = 0;
  // ZORVANEK_AUDIO_LOG=FILE: the game's clock at each callback, for
  // measuring the latency against a capture of the device's samples.
  FILE* log_ = nullptr;
};

}  // namespace live
}  // namespace zv
