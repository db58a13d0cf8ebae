// What the window says over its picture, and for how long: the host's notes
// (paused, a screenshot, a controller), the connection's status and a
// replay's line. The overlay (host/live/overlay.h) draws what Lines gives.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/virtual_clock.h"

namespace zv::live {

// How long a note stays over the picture and in the window's title.
inline constexpr std::chrono::seconds kNoteShown{4};

class HostMessages {
 public:
  static constexpr std::chrono::seconds kShown = kNoteShown;
  static constexpr size_t kNotesAtOnce = 3;

  // A note, shown for kShown; the newest kNotesAtOnce at once.
  void Note(std::string text, WallTime now);
  // The connection's status, shown for kShown whenever it changes in more
  // than its figures (a new round trip only updates a status being shown),
  // and all the while it waits for someone.
  void Status(std::string text, WallTime now);
  // The lines to show at `now`, the status first and `pinned` (a replay's
  // line) after it, then the notes.
  std::vector<std::string> Lines(WallTime now, const std::optional<std::string>& pinned);

 private:
  struct Shown {
    std::string text;
    WallTime until;
  };
  std::deque<Shown> notes_;
  std::string status_;
  WallTime statusUntil_{};
};

}  // namespace zv::live
