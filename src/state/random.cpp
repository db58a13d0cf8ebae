/*
 * Draws pseudo-random numbers from bytes that shift one place per draw. The RandomState versions
 * do the arithmetic; the Game versions call them under an interrupt guard.
 */
#include "state/random.h"

namespace zv {

uint16_t Random(RandomState& rng) {
  auto& s = rng.s;
  // With s[1] = 200, s[4] = 100 and s[5] = 10, t is 301, so its low byte 45 plus 10 plus carry 1
  // makes the new byte 56.
  const unsigned t = s[1] + s[4] + 1u;
  const unsigned carry = t >> 8;
  s[0] = static_cast<uint8_t>((t & 0xFF) + s[5] + carry);  // the second carry is dropped
  s[5] = s[4];
  s[4] = s[3];
  s[3] = s[2];
  s[2] = s[1];
  s[1] = s[0];
  return static_cast<uint16_t>(s[2] << 8 | s[1]);
}

uint16_t RandomX(RandomState& rng) {
  for (;;) {
    const uint16_t v = Random(rng) & 0x3FF;
    if (v >= kFieldLeft && v < kFieldLeft + kFieldWidth) return v;
  }
}

uint16_t RandomY(RandomState& rng) {
  for (;;) {
    const uint16_t v = Random(rng) & 0x1FF;
    if (v >= kFieldTop && v < kFieldTop + kFieldHeight) return v;
  }
}

// The foreground and the match tick both draw; a draw is never split.
uint16_t Random(Game& g) {
  Machine::InterruptGuard guard(g.machine);
  return Random(g.rng);
}

uint16_t RandomX(Game& g) {
  Machine::InterruptGuard guard(g.machine);
  return RandomX(g.rng);
}

uint16_t RandomY(Game& g) {
  Machine::InterruptGuard guard(g.machine);
  return RandomY(g.rng);
}

void SeedRandom(Game& g) {
  const uint32_t t = g.machine.ReadTimeOfDay();
  // s[0] needs no seed, because each draw writes it before reading it; s[5] keeps the value it
  // had.
  g.rng.s[1] = static_cast<uint8_t>(t);
  g.rng.s[2] = static_cast<uint8_t>(t >> 8);
  g.rng.s[3] = static_cast<uint8_t>(t >> 16);
  g.rng.s[4] = static_cast<uint8_t>(t >> 24);
}

}  // namespace zv
