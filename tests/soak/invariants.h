// What must hold right after every tick of any run, whatever the keys: the
// soak runs and the key-stream fuzzer check it on every tick.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/state.h"

namespace zv::proof {

class InvariantChecker {
 public:
  // Checks the game right after tick `tick`. Gives false at the first fault,
  // and Fault() says what it was.
  bool Check(uint64_t tick, const Game& g);
  const std::string& Fault() const { return fault_; }
  uint64_t MatchesStarted() const { return matches_; }

 private:
  bool Fail(uint64_t tick, const std::string& what);

  std::string fault_;
  bool seen_ = false;
  uint64_t lastTick_ = 0;
  uint64_t matches_ = 0;
  TickMode mode_ = TickMode::None;
  uint16_t leftScore_ = 0, rightScore_ = 0;
  unsigned matchScores_ = 0;  // both scores together when this match began
  uint64_t passes_ = 0;
  uint64_t lastPassTick_ = 0;  // the last tick at which passes had advanced, in a match
  uint8_t tickCount_ = 0;
  std::array<int8_t, 2> shield_{}, energy_{};
  std::array<uint8_t, 2> hyperCounter_{};
};

}  // namespace zv::proof
