/*
 * Writes three optional text logs to paths taken from environment variables; an unset or empty
 * variable, or a file that cannot be opened, leaves that log off. The audio and frame logs write a
 * line per call. The timing log gathers its key times first: SDL's event watch stamps input events
 * as they are queued, QueuedAt finds a stamp again, and KeysTaken and KeyRead fill a table under
 * the same mutex. Finish writes that table and closes the file, so it comes last.
 */
#include "host/live/diagnostic_logs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace zv::live {
namespace {

bool Timed(uint32_t type) {
  switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: return true;
    default: return false;
  }
}

long long WallNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double Micros(Nanos n) { return static_cast<double>(n.count()) / 1e3; }

}  // namespace

// ---- AudioLog ----

std::unique_ptr<AudioLog> AudioLog::Open(uint32_t rate, uint32_t frames, Cycle lead) {
  const char* path = std::getenv("ZORVANEK_AUDIO_LOG");
  if (path == nullptr || *path == '\0') return nullptr;
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) return nullptr;
  std::fprintf(file, "# rate %u frames %u lead %llu\n# pos now offset\n", rate, frames,
               static_cast<unsigned long long>(lead));
  return std::unique_ptr<AudioLog>(new AudioLog(file));
}

AudioLog::~AudioLog() { std::fclose(file_); }

void AudioLog::Placed(Cycle stamp, Cycle at, bool late) {
  std::fprintf(file_, "# event %llu %llu %d\n", static_cast<unsigned long long>(stamp),
               static_cast<unsigned long long>(at), late ? 1 : 0);
}

void AudioLog::Filled(uint64_t pos, Cycle now, int64_t offset) {
  std::fprintf(file_, "%llu %llu %lld\n", static_cast<unsigned long long>(pos), static_cast<unsigned long long>(now),
               static_cast<long long>(offset));
}

void AudioLog::Finish(uint64_t late, uint64_t resyncs, uint64_t dropped, double drift) {
  std::fprintf(file_, "# late %llu resyncs %llu dropped %llu drift %.3f\n", static_cast<unsigned long long>(late),
               static_cast<unsigned long long>(resyncs), static_cast<unsigned long long>(dropped), drift);
}

// ---- FrameLog ----

FrameLog::FrameLog() {
  if (const char* path = std::getenv("ZORVANEK_FRAME_LOG"); path != nullptr && *path != '\0')
    file_ = std::fopen(path, "w");
}

FrameLog::~FrameLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void FrameLog::Shown(Cycle at) {
  if (file_ == nullptr) return;
  // With `at` two whole ticks and 5 cycles, the line reads 2+5.
  std::fprintf(file_, "%llu+%llu\n", static_cast<unsigned long long>(at / kTickCycles),
               static_cast<unsigned long long>(at % kTickCycles));
  std::fflush(file_);
}

// ---- TimingLog ----

TimingLog* TimingLog::Active() {
  // A static is initialised once even if two threads get here together, so the environment is
  // read, and the file truncated, a single time.
  static TimingLog* const log = []() -> TimingLog* {
    const char* path = std::getenv("ZORVANEK_TIMING_LOG");
    if (path == nullptr || *path == '\0') return nullptr;
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return nullptr;
    return new TimingLog(file);  // lives as long as the program
  }();
  return log;
}

void TimingLog::Line(const char* what) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "%s %lld\n", what, WallNanos());
  std::fflush(file_);
}

void TimingLog::Start() {
  Line("window-open");
  SDL_AddEventWatch(&TimingLog::Watch, this);
}

int TimingLog::Watch(void* self, SDL_Event* event) {
  if (!Timed(event->type)) return 0;
  auto* log = static_cast<TimingLog*>(self);
  std::lock_guard lock(log->mutex_);
  log->queued_.push_back({event->type, event->common.timestamp, SteadyClock::now()});
  // Drops the oldest stamp past 4096, so that events nobody asks QueuedAt about cannot grow the
  // queue without end.
  if (log->queued_.size() > 4096) log->queued_.pop_front();
  return 0;
}

WallTime TimingLog::QueuedAt(const SDL_Event& event) {
  std::lock_guard lock(mutex_);
  // Stamps ahead of the match are thrown away, so events must be asked about in the order SDL
  // queued them: with A, B and C queued, asking for B drops A and leaves C. Without a match the
  // queue ends up empty.
  while (!queued_.empty()) {
    const Queued q = queued_.front();
    queued_.pop_front();
    if (q.type == event.type && q.timestamp == event.common.timestamp) return q.at;
  }
  return SteadyClock::now();
}

void TimingLog::KeysTaken(std::span<const uint8_t> bytes, WallTime queued, WallTime taken) {
  std::lock_guard lock(mutex_);
  for (uint8_t b : bytes) keys_.push_back({b, queued, taken, {}});
}

void TimingLog::KeyRead(WallTime read) {
  std::lock_guard lock(mutex_);
  // Bytes are read in the order taken, so the count read so far is also the index of the next one;
  // a read with none outstanding is ignored.
  if (readCount_ < keys_.size()) keys_[readCount_++].read = read;
}

void TimingLog::Drawn(const Picture& picture) {
  if (!drawn_) {
    drawn_ = true;
    Line("first-picture");
  }
  // Testing the flag first spares the scan once a lit picture has been seen. If the very first
  // picture is lit, one call writes both lines.
  if (!drawnLit_ && std::any_of(picture.begin(), picture.end(), [](uint8_t b) { return b != 0; })) {
    drawnLit_ = true;
    Line("first-lit-picture");
  }
}

void TimingLog::Finish(uint64_t ticks, double tickRate) {
  SDL_DelEventWatch(&TimingLog::Watch, this);
  std::lock_guard lock(mutex_);
  std::fprintf(file_, "ticks %llu rate %.6f\n", static_cast<unsigned long long>(ticks), tickRate);
  // key BYTE: microseconds from SDL's event to the host taking the byte, and
  // from there to the game reading it.
  for (size_t i = 0; i < readCount_; ++i) {
    const Key& k = keys_[i];
    std::fprintf(file_, "key %02X %.1f %.1f\n", k.byte, Micros(k.taken - k.queued), Micros(k.read - k.taken));
  }
  std::fclose(file_);
  // Line tests for null, so a first picture drawn after this writes nothing.
  file_ = nullptr;
}

}  // namespace zv::live
