// How the window host is asked to run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace zv {

// The sound's loudness, 0 to 100, unless --volume says otherwise; also the
// level the headless WAV is written at.
inline constexpr int kDefaultVolume = 70;

// Each player's nine key make codes, in the game's binding order (rotate
// cw, rotate ccw, shield energy, weapon energy, phasers, photons, impulse,
// cloak, hyperspace): what a controller's controls send.
using PlayerKeys = std::array<std::array<uint8_t, 9>, 2>;

struct LiveSettings {
  PlayerKeys playerKeys{};    // the game's key bindings, handed over by the program
  int scale = 0;              // 0: fit the desktop; N: a window of 640N x 480N (640N x 200N square)
  bool fullscreen = false;    // start on the whole desktop
  bool squareAspect = false;  // square pixels (a 640 x 200 shape) instead of a 4:3 picture
  int palette = 0;            // 0 white, 1 green, 2 amber, on black
  bool laptopKeys = true;     // 7 8 9 / U I O / J K L stand for the keypad's 7 8 9 / 4 5 6 / 1 2 3
  std::vector<KeyEvent> script;  // key events replayed at their own stamps, before any live key of a later stamp
};

}  // namespace zv
