// The key table as the game reads it: a key is down while bit 7 of its
// entry is clear.
#pragma once

#include <cstdint>

#include "state/state.h"

namespace zv {

// Whether a key's entry in the key table says it is down.
inline bool KeyDown(const State& s, uint8_t make) { return (s.keyStateTable[make & 0x7F] & 0x80) == 0; }

// A latched key (its bit in keyLatches): true once per press, when first
// seen down; the latch lets go when the key is seen up.
inline bool LatchedPress(State& s, uint8_t key, uint8_t latch) {
  if (!KeyDown(s, key)) {
    s.keyLatches &= static_cast<uint8_t>(~latch);
    return false;
  }
  if (s.keyLatches & latch) return false;
  s.keyLatches |= latch;
  return true;
}

}  // namespace zv
