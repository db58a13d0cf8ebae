// The window's keys: SDL names a key by its place with the same number as
// host/key_places.h, so an SDL_Scancode goes to the shared key map as it is.
#pragma once

#include <SDL_scancode.h>

#include "host/key_names.h"
#include "host/key_places.h"
#include "host/keymap.h"

namespace zv::live {

using zv::KeyTranslator;
using zv::PcKey;
using zv::PcKeyAt;
// The settings file's key names are SDL's own (tests/host/live/keymap_test.cpp
// compares them with SDL's for every place).
using zv::KeyPlaceByName;

static_assert(SDL_SCANCODE_A == place::A && SDL_SCANCODE_KP_7 == place::KP_7 && SDL_SCANCODE_RGUI == place::RGUI &&
              SDL_NUM_SCANCODES == place::kCount);

}  // namespace zv::live
