/*
 * Copies game state, registers and display memory out to a snapshot and back.
 */
#include "program/snapshot.h"

namespace zv {

void TakeSnapshot(const Game& g, MatchPoint at, MatchSnapshot& out) {
  out.state = g;
  out.machine = g.machine.registers();
  out.video = g.machine.video;
  out.at = at;
}

void PutBack(Game& g, const MatchSnapshot& s) {
  // Assigns only the State base, so g keeps its own machine and passWatch.
  static_cast<State&>(g) = s.state;
  g.machine.video = s.video;
  g.machine.Restore(s.machine);
}

}  // namespace zv
