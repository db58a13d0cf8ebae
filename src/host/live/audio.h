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

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "machine/machine.h"
#include "host/sample_clock.h"
#include "host/speaker_synth.h"

namespace zv {

class LiveHost;

// Speaker events on their way to the audio thread; until the audio opens the
// queue (never, with no device or --no-audio) they are discarded.
class SpeakerQueue {
 public:
  void Open(size_t capacity);
  void Push(const SpeakerEvent& event);
  // Moves every queued event to the end of `out`.
  void Drain(std::vector<SpeakerEvent>& out);
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::deque<SpeakerEvent> events_;
  size_t capacity_ = 0;  // 0: closed
  std::atomic<uint64_t> dropped_{0};
};

namespace live {

inline constexpr uint32_t kAudioRate = 48000;
inline constexpr uint16_t kAudioFrames = 256;  // per callback: 5.3 ms
// How far rendering stands behind the game's clock when a callback starts:
// the buffer, the half step width the synthesiser looks ahead, and room for
// a callback that comes early or a speaker operation that comes late.
inline constexpr Cycle kAudioLead = kTimerHz / 100;  // 10 ms

// SampleClockFollower, shared with the page: host/sample_clock.h.
using zv::SampleClockFollower;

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
  // ZORVANEK_AUDIO_LOG=FILE: the game's clock at each callback ("POS NOW
  // OFFSET"), and each speaker event as drawn ("# event STAMP AT LATE": the
  // cycle of the samples it went to, 1 if those were drawn already), for
  // measuring the sound against a capture of the device's samples.
  FILE* log_ = nullptr;
};

}  // namespace live
}  // namespace zv
