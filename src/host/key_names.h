// Keyboard keys by name, as the settings file's [keys] section names them:
// the names SDL gives the places of host/key_places.h ("Left", "Keypad 4").
// Kept here rather than asked of SDL, so that a run without a window reads
// the settings file without loading SDL.
#pragma once

#include <string_view>

namespace zv {

// The place of the key named `name`, in any case of ASCII letters; 0 for a
// name no key has. Where two places share a name the lower is given.
int KeyPlaceByName(std::string_view name);

// The name of the key at `place`; empty for a place without one.
std::string_view KeyNameAt(int place);

}  // namespace zv
