// How the window host is asked to run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

// The keys a settings file's [keys] section can move to other places: each
// player's nine in the binding order, then the host's full-screen and
// screenshot keys.
inline constexpr auto kMovableKeyNames = std::to_array<std::string_view>({
    "left-rotate-cw", "left-rotate-ccw", "left-shield-energy", "left-weapon-energy", "left-phasers",
    "left-photons", "left-impulse", "left-cloak", "left-hyperspace",
    "right-rotate-cw", "right-rotate-ccw", "right-shield-energy", "right-weapon-energy", "right-phasers",
    "right-photons", "right-impulse", "right-cloak", "right-hyperspace",
    "fullscreen", "screenshot",
});
inline constexpr size_t kFullscreenKey = 18, kScreenshotKey = 19;
// The place (an SDL scancode) each movable key is moved to; 0: its own.
using KeyPlaces = std::array<int, kMovableKeyNames.size()>;

struct LiveSettings {
  PlayerKeys playerKeys{};    // the game's key bindings, handed over by the program
  int scale = 0;              // 0: fit the desktop; N: a window of 640N x 480N (640N x 200N square)
  bool fullscreen = false;    // start on the whole desktop
  bool squareAspect = false;  // square pixels (a 640 x 200 shape) instead of a 4:3 picture
  int palette = 0;            // 0 white, 1 green, 2 amber, on black
  bool laptopKeys = true;     // 7 8 9 / U I O / J K L stand for the keypad's 7 8 9 / 4 5 6 / 1 2 3
  KeyPlaces keyPlaces{};      // keys moved by the settings file
  int windowWidth = 0, windowHeight = 0;  // the window's size at start, when no scale is given; 0: fit
  std::string screenshotDir;   // the screenshot-dir setting; empty: the pictures folder's zorvanek
  std::vector<KeyEvent> script;  // key events replayed at their own stamps, before any live key of a later stamp
};

}  // namespace zv
