// A replay in the window: the keyboard steers the replay, never the game.
// Esc ends it, Space pauses it, + and - change its speed (1/4x to 16x, and
// as fast as the machine goes), Left and Right jump 10 s back or forward, F8
// silences this speaker. Going back runs the replay again from its start at
// full speed: the run is the same, bit for bit, so the picture is too.
#pragma once

#include <SDL_scancode.h>

#include <array>
#include <optional>
#include <string>

#include "host/virtual_clock.h"
#include "machine/machine.h"

namespace zv {

class LiveHost;

// How fast a replay goes.
struct ReplayPace {
  // In quarters of the game's own speed; 0: as fast as the machine goes.
  static constexpr std::array<int, 8> kSpeeds{1, 2, 4, 8, 16, 32, 64, 0};
  static constexpr int kOwnSpeed = 4;
  int quarters = kOwnSpeed;
  bool paused = false;

  bool Own() const { return quarters == kOwnSpeed && !paused; }
  ReplayPace Faster() const;
  ReplayPace Slower() const;
  // "1/4x", "1/2x", "1x", "2x" ... "16x", "fastest"
  std::string SpeedText() const;
  bool operator==(const ReplayPace&) const = default;
};

inline constexpr Cycle kReplayJump = 10 * kTimerHz;

namespace live {

// The main thread's side: the replay's keys, and its line over the picture.
class ReplayControls {
 public:
  // `end`: the stamp of the replay's last key.
  ReplayControls(LiveHost& host, Cycle end) : host_(host), end_(end) {}
  // A key went down: true when it is one of the replay's own (acted on).
  bool KeyDown(SDL_Scancode key, bool repeat, WallTime now);
  // The time of the picture being shown.
  void Shown(Cycle at) { shownAt_ = at; }
  // The replay's line: "replay 2x 0:42 / 3:10", while it is to be shown
  // (a few seconds after each of its keys, and all the while it is paused);
  // otherwise nothing.
  std::optional<std::string> Line(WallTime now) const;

 private:
  LiveHost& host_;
  Cycle end_;
  Cycle shownAt_ = 0;
  ReplayPace pace_;
  bool muted_ = false;
  WallTime shownUntil_{};
};

}  // namespace live
}  // namespace zv
