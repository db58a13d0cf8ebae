// The one pseudo-random generator: a lagged add-with-carry over bytes,
// seeded from the time-of-day counter.
#pragma once

#include <cstdint>

#include "state/state.h"

namespace zv {

// One draw: the new byte is x(n-1) + x(n-4) + x(n-5) + 1 + carry; returns the
// previous byte in the high half and the new byte in the low half.
uint16_t Random(RandomState& rng);
// Rejection draws of a playfield column (8 to 631) and row (8 to 191).
uint16_t RandomX(RandomState& rng);
uint16_t RandomY(RandomState& rng);

// The same, each draw one step with respect to the tick.
uint16_t Random(Game& g);
uint16_t RandomX(Game& g);
uint16_t RandomY(Game& g);

void SeedRandom(Game& g);

}  // namespace zv
