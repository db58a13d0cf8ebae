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
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "host/picture.h"
#include "host/virtual_clock.h"
#include "machine/machine.h"

namespace zv::live {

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
