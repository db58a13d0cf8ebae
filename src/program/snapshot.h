// Snapshots of a run at the match loop's pass points, and the way back to one.
//
// The foreground is a call stack that cannot be copied, but at a pass point
// of the match loop the stack is the loop's own frame and nothing else: the
// game's memory, display memory and the machine's registers are then the
// whole run, and the loop can be entered again there. A snapshot is a copy
// of the three; going back to one unwinds to the program's top-level loop,
// as a mode jump does, which puts it back and resumes the loop at its point.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "state/state.h"

namespace zv {

// Where in its loop the match was: at the start of a pass, or at the
// function-key poll of a paused match.
enum class MatchPoint : uint8_t { Pass, PausedPoll };

struct MatchSnapshot {
  State state;
  Machine::Registers machine;
  std::array<uint8_t, kVideoBytes> video;
  MatchPoint at = MatchPoint::Pass;
};
static_assert(std::is_trivially_copyable_v<MatchSnapshot>);

// Copies the run into `out`; only at a pass point (PassWatch::AtPassPoint).
void TakeSnapshot(const Game& g, MatchPoint at, MatchSnapshot& out);

// Puts the run back as `s` has it. The program's top-level loop calls it
// after unwinding; the snapshot is copied before anything else runs.
void PutBack(Game& g, const MatchSnapshot& s);

// Thrown to go back to a snapshot from anywhere (a tick handler, a long
// wait, a pass point); the snapshot must outlive the unwinding.
struct GoBack {
  const MatchSnapshot* snapshot;
};

// What looks in at every pass point of the match loop: the rollback of
// online play, the sync test. It may take a snapshot there, or go back to
// one by throwing GoBack.
class PassWatch {
 public:
  virtual ~PassWatch() = default;
  virtual void AtPassPoint(Game& g, MatchPoint at) = 0;
};

}  // namespace zv
