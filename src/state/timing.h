// The spans of virtual time that the foreground spends where the program
// used to spend processor time: busy delays and the steps of the particle
// and title flights. All in timer-input cycles, so their speed is the same
// on every computer.
#pragma once

#include "machine/machine.h"

namespace zv {

// A screen of the attract sequence held still (a busy count of 524,288 steps).
inline constexpr Cycle kScreenPauseSpan = 2 * Cycle{kTimerHz};
// The delay after a ship's explosion (eight count-downs of 65,536).
inline constexpr Cycle kExplosionDelaySpan = 2 * Cycle{kTimerHz};
// One particle's step of an explosion: 128 frames of 90 particles last 1.2 s.
inline constexpr Cycle kExplosionParticleSpan = 124;
// One glyph's step of the title flight: 30 steps of 90 glyphs last 0.8 s.
inline constexpr Cycle kTitleGlyphStepSpan = 350;
// One turn of a loop that waits for the pause to end.
inline constexpr Cycle kPausePollSpan = kTickCycles / 4;

// Match-loop passes between two ticks unless the command line or an input
// log says otherwise.
inline constexpr int kDefaultPassesPerTick = 2;

}  // namespace zv
