// The live host's sound: the speaker events of the simulation, rendered
// inside the audio device's callback by the hosts' AudioFill
// (host/audio_fill.h), which also keeps the device's sample clock in step
// with the game's.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "host/audio_fill.h"
#include "machine/machine.h"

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
inline constexpr Cycle kAudioLead = AudioLead(kAudioRate, kAudioFrames);
static_assert(kAudioLead == kTimerHz / 100, "the window's sound is 10 ms behind the game");

class AudioLog;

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
  std::unique_ptr<AudioFill> fill_;
  std::vector<SpeakerEvent> drained_;
  std::unique_ptr<AudioLog> log_;  // host/live/diagnostic_logs.h
};

}  // namespace live
}  // namespace zv
