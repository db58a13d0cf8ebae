/*
 * Does the work of one timer tick outside a match: it advances the clock and the planet picture at
 * fractions of the tick rate, serves the toggle keys, then looks for a key that leaves the mode.
 * Leaving comes last because a jump throws and nothing after it runs.
 */
#include <array>

#include "attract/attract.h"
#include "program/program.h"
#include "state/keys.h"
#include "gfx/screen.h"
#include "machine/scancodes.h"

namespace zv {

namespace {

// The six toggle keys in the order they are served.
struct ToggleKey {
  uint8_t key;
  uint8_t latch;
  uint8_t State::*flags;
  uint8_t flagBit;
  // When false, the row's label is only a filler and is not used.
  bool hasLabel;
  Label label;
};

constexpr std::array<ToggleKey, 6> kToggleKeys = {{
    {scan::F3, kF3Latch, &State::robotFlags, kLeftRobot, true, Label::RobotLeft},
    {scan::F4, kF4Latch, &State::robotFlags, kRightRobot, true, Label::RobotRight},
    {scan::F5, kF5Latch, &State::worldFlags, kPlanet, true, Label::Planet},
    {scan::F6, kF6Latch, &State::worldFlags, kGravity, true, Label::Gravity},
    {scan::F7, kF7Latch, &State::paused, 0x01, true, Label::Pause},
    {scan::F8, kF8Latch, &State::soundEnabled, 0x01, false, Label::Pause},
}};

inline constexpr uint16_t kCornerPlanetX = 592;
inline constexpr uint16_t kCornerPlanetY = 24;

}  // namespace

void AttractTick(Game& g) {
  Machine& m = g.machine;
  // Acknowledged first: this handler may leave by a jump instead of returning.
  m.AcknowledgeInterrupt();
  ++g.tickCount;
  // 72.8 ticks a second divided by 4 gives the 18.2 Hz the time-of-day counter expects.
  if (g.tickCount % 4 == 0) m.AdvanceTimeOfDay();
  if (g.tickCount % 16 == 0) {
    ++g.planetFrame;
    DrawPlanetFrame(ScreenOf(g), kCornerPlanetX, kCornerPlanetY, g.planetFrame);
  }
  for (const ToggleKey& t : kToggleKeys) {
    if (!LatchedPress(g, t.key, t.latch)) continue;
    if (t.hasLabel) ToggleLabelHighlight(g, t.label);
    // XOR flips this key's bit and leaves the others in the same field alone.
    g.*t.flags ^= t.flagBit;
  }
  // With F2 and F1 both down, F2 wins.
  if (KeyDown(g, scan::F2)) m.Jump(Entry::Match);
  if (KeyDown(g, scan::F1)) m.Jump(Entry::Shutdown);
}

}  // namespace zv
