// How the window host is asked to run.
#pragma once

#include <string>
#include <vector>

#include "host/keymap.h"
#include "machine/machine.h"
#include "program/key_bindings.h"

namespace zv {

struct LiveSettings {
  BindingTable playerKeys{};              // the game's key bindings, handed over by the program
  int scale = 0;                          // 0: fit the desktop; N: a window of 640N x 480N (640N x 200N square)
  bool fullscreen = false;                // start on the whole desktop
  bool squareAspect = false;              // square pixels (a 640 x 200 shape) instead of a 4:3 picture
  int palette = 0;                        // 0 white, 1 green, 2 amber, on black
  bool laptopKeys = true;                 // 7 8 9 / U I O / J K L stand for the keypad's 7 8 9 / 4 5 6 / 1 2 3
  KeyPlaces keyPlaces{};                  // keys moved by the settings file
  int windowWidth = 0, windowHeight = 0;  // the window's size at start, when no scale is given; 0: fit
  std::string screenshotDir;              // the screenshot-dir setting; empty: the pictures folder's zorvanek
  std::vector<KeyEvent> script;  // key events replayed at their own stamps, before any live key of a later stamp
};

}  // namespace zv
