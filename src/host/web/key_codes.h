// The browser names a key by its place (KeyboardEvent.code, "KeyA",
// "Numpad7"); the key map numbers places as USB keyboards do.
#pragma once

#include <string_view>

namespace zv::web {

// The place of the key `code` names; place::UNKNOWN for a name this
// program does not know.
int PlaceOfCode(std::string_view code);

}  // namespace zv::web
