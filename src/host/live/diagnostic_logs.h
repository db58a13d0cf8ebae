// The window host's diagnostic logs, each written to the file its variable
// names and off (costing nothing) without it.
//
// ZORVANEK_TIMING_LOG=FILE: what the timing bench measures from inside the
// window host: when the window opened and the first pictures were drawn
// (wall-clock nanoseconds since 1970, to set against the moment the program
// was started), and for every key byte from the keyboard or a pad the time
// from SDL's event to the host taking it and from there to the game reading
// it into its key table.
//
// ZORVANEK_FRAME_LOG=FILE: one line per picture shown, the virtual time it
// shows ("TICK+CYCLES"), so that a screenshot can be matched to a tick.
//
// ZORVANEK_AUDIO_LOG=FILE: the game's clock at each audio callback ("POS
// NOW OFFSET"), and each speaker event as drawn ("# event STAMP AT LATE":
// the cycle of the samples it went to, 1 if those were drawn already), for
// measuring the sound against a capture of the device's samples.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "host/audio_fill.h"
#include "host/picture.h"
#include "host/virtual_clock.h"
#include "machine/machine.h"

namespace zv::live {

class AudioLog : public AudioFillWatch {
 public:
  // The log asked for by the environment, or nullptr.
  static std::unique_ptr<AudioLog> Open(uint32_t rate, uint32_t frames, Cycle lead);
  ~AudioLog() override;
  AudioLog(const AudioLog&) = delete;
  AudioLog& operator=(const AudioLog&) = delete;
  void Placed(Cycle stamp, Cycle at, bool late) override;
  void Filled(uint64_t pos, Cycle now, int64_t offset) override;
  // The sound has stopped: what went wrong how often, and the drift learned.
  void Finish(uint64_t late, uint64_t resyncs, uint64_t dropped, double drift);

 private:
  explicit AudioLog(FILE* file) : file_(file) {}
  FILE* file_;
};

class FrameLog {
 public:
  FrameLog();
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  void Shown(Cycle at);

 private:
  FILE* file_ = nullptr;
};

class TimingLog {
 public:
  // The log asked for by the environment, or nullptr.
  static TimingLog* Active();

  // Main thread. Starts watching SDL's events as they are queued.
  void Start();
  // The steady-clock time at which SDL queued `event` (its timestamp, to the
  // microsecond); now if the watch did not see it.
  WallTime QueuedAt(const SDL_Event& event);
  void KeysTaken(std::span<const uint8_t> bytes, WallTime queued, WallTime taken);
  void Drawn(const Picture& picture);
  // After the simulation has ended: writes the tick count and rate (to more
  // places than --stats shows) and the key lines, and closes the file.
  void Finish(uint64_t ticks, double tickRate);

  // Simulation thread: the oldest key byte taken has reached the game.
  void KeyRead(WallTime read);

 private:
  explicit TimingLog(FILE* file) : file_(file) {}
  static int Watch(void* self, SDL_Event* event);
  void Line(const char* what);

  struct Queued {
    uint32_t type, timestamp;
    WallTime at;
  };
  struct Key {
    uint8_t byte;
    WallTime queued, taken, read;
  };
  FILE* file_;
  std::mutex mutex_;
  std::deque<Queued> queued_;  // events seen by the watch, not yet handled
  std::deque<Key> keys_;       // taken, in the order the game reads them
  size_t readCount_ = 0;       // keys_[0, readCount_) have been read
  bool drawn_ = false, drawnLit_ = false;
};

}  // namespace zv::live
