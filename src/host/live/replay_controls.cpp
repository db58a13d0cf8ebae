/*
 * Turns key presses into pace changes, jumps and muting for a running replay, and builds its
 * status line. KeyDown changes its own copy of the pace and hands the whole of it to the host;
 * jumps and the line both go by the time last given to Shown.
 */
#include "host/live/replay_controls.h"

#include <algorithm>

#include "host/live/live_host.h"

namespace zv {

// Steps by place in kSpeeds, not by value, since 0 (fastest) comes last: 64 goes to 0, and 0
// stays.
ReplayPace ReplayPace::Faster() const {
  ReplayPace out = *this;
  const auto at = std::find(kSpeeds.begin(), kSpeeds.end(), quarters);
  if (at != kSpeeds.end() && at + 1 != kSpeeds.end()) out.quarters = *(at + 1);
  return out;
}

ReplayPace ReplayPace::Slower() const {
  ReplayPace out = *this;
  const auto at = std::find(kSpeeds.begin(), kSpeeds.end(), quarters);
  if (at != kSpeeds.end() && at != kSpeeds.begin()) out.quarters = *(at - 1);
  return out;
}

// 0 is tested first because it would divide below; 1 gives 4 / 1, "1/4x", and 32 gives "8x".
std::string ReplayPace::SpeedText() const {
  if (quarters == 0) return "fastest";
  if (quarters < kOwnSpeed) return "1/" + std::to_string(kOwnSpeed / quarters) + "x";
  return std::to_string(quarters / kOwnSpeed) + "x";
}

namespace live {

bool ReplayControls::KeyDown(SDL_Scancode key, bool repeat, WallTime now) {
  switch (key) {
    case SDL_SCANCODE_SPACE:
      // A held key would flip the pause over and over; it still counts as taken.
      if (repeat) return true;
      pace_.paused = !pace_.paused;
      host_.SetReplayPace(pace_);
      break;
    case SDL_SCANCODE_KP_PLUS:
    case SDL_SCANCODE_EQUALS:  // the key of + without Shift
      pace_ = pace_.Faster();
      host_.SetReplayPace(pace_);
      break;
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_MINUS:
      pace_ = pace_.Slower();
      host_.SetReplayPace(pace_);
      break;
    case SDL_SCANCODE_LEFT: host_.SeekReplay(shownAt_ > kReplayJump ? shownAt_ - kReplayJump : 0); break;
    case SDL_SCANCODE_RIGHT: host_.SeekReplay(shownAt_ + kReplayJump); break;
    case SDL_SCANCODE_F8:
      if (repeat) return true;
      muted_ = !muted_;
      host_.MuteSpeaker(muted_);
      host_.Announce(muted_ ? "sound off (this speaker)" : "sound on");
      // Leaves shownUntil_ alone, as Announce has its own message.
      return true;
    default: return false;
  }
  shownUntil_ = now + kNoteShown;
  return true;
}

std::optional<std::string> ReplayControls::Line(WallTime now) const {
  if (!pace_.paused && now >= shownUntil_) return std::nullopt;
  std::string line = "replay " + (pace_.paused ? std::string("paused") : pace_.SpeedText()) + " " + GameTime(shownAt_) +
                     " / " + GameTime(end_);
  return line;
}

}  // namespace live
}  // namespace zv
