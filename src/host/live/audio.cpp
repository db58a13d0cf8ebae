#include "host/live/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/live/diagnostic_logs.h"
#include "host/live/live_host.h"

namespace zv {

// ---- SpeakerQueue ----

void SpeakerQueue::Open(size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
}

void SpeakerQueue::Push(const SpeakerEvent& event) {
  std::lock_guard lock(mutex_);
  if (capacity_ == 0) return;
  if (events_.size() >= capacity_) {
    events_.pop_front();  // a consumer that fell behind loses the oldest
    dropped_.fetch_add(1, std::memory_order_relaxed);
  }
  events_.push_back(event);
}

void SpeakerQueue::Drain(std::vector<SpeakerEvent>& out) {
  std::lock_guard lock(mutex_);
  out.insert(out.end(), events_.begin(), events_.end());
  events_.clear();
}

namespace live {
namespace {

// Room for every speaker event of a few callbacks, even in an explosion's
// first frame (a click every 124 cycles, ~50 a callback).
constexpr size_t kQueueCapacity = 16384;

// The libraries under SDL write complaints of their own to standard error
// while a device is looked for (ALSA's, a dozen lines, on a computer with no
// sound card); the one line we print says it all. Only the main thread runs
// while the device is opened, before the simulation starts.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

// ---- LiveAudio ----

LiveAudio::LiveAudio(LiveHost& host, const AudioSettings& settings) : host_(host) {
  if (!settings.enabled) return;
  const int volume = std::clamp(settings.volume, 0, 100);
  fill_ = std::make_unique<AudioFill>(kAudioRate, kAudioFrames, SpeakerSynth::kDefaultGain * volume / kDefaultVolume);
  drained_.reserve(kQueueCapacity);

  SDL_AudioSpec have{};
  std::string why;
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
    } else {
      SDL_AudioSpec want{};
      want.freq = static_cast<int>(kAudioRate);
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = kAudioFrames;
      want.callback = &LiveAudio::Callback;
      want.userdata = this;
      // No changes allowed: SDL converts to whatever the device takes, so
      // the callback always sees 48 kHz mono in buffers of kAudioFrames.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device_ == 0) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    }
  }
  if (device_ == 0) {
    std::fprintf(stderr, "zorvanek: no sound: %s\n", why.empty() ? "no audio device" : why.c_str());
    return;
  }
  log_ = AudioLog::Open(kAudioRate, have.samples, kAudioLead);
  host_.speaker().Open(kQueueCapacity);
  SDL_PauseAudioDevice(device_, 0);
}

LiveAudio::~LiveAudio() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback in progress
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (log_ != nullptr)
    log_->Finish(fill_->Late(), fill_->Follower().Resyncs(), host_.speaker().Dropped(),
                 fill_->Follower().DriftPerCallback());
}

void LiveAudio::Callback(void* self, uint8_t* stream, int bytes) {
  static_cast<LiveAudio*>(self)->Fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 2);
}

void LiveAudio::Fill(int16_t* out, size_t count) {
  Cycle now = 0;
  // Until the game's clock runs there is nothing to follow: events (if any)
  // wait in the queue.
  if (!host_.VirtualNow(now)) return fill_->FillUnclocked(out, count);
  drained_.clear();
  host_.speaker().Drain(drained_);
  fill_->Fill(now, drained_, out, count, log_.get());
}

}  // namespace live
}  // namespace zv
