// The window's keys: SDL names a key by its place with the same number as
// host/key_places.h, so an SDL_Scancode goes to the shared key map as it is.
#pragma once

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <string>
#include <string_view>

#include "host/key_places.h"
#include "host/keymap.h"

namespace zv::live {

using zv::KeyTranslator;
using zv::PcKey;
using zv::PcKeyAt;

// The place of a key by the name SDL gives it ("Left", "Keypad 4"), in any
// case; 0 for a name SDL does not know.
inline int KeyPlaceByName(std::string_view name) { return SDL_GetScancodeFromName(std::string(name).c_str()); }

static_assert(SDL_SCANCODE_A == place::A && SDL_SCANCODE_KP_7 == place::KP_7 && SDL_SCANCODE_RGUI == place::RGUI &&
              SDL_NUM_SCANCODES == place::kCount);

}  // namespace zv::live
