/*
 * Translates a browser's name for a key into the place number the key map uses. The names sit in a
 * constant table that is built and checked for order at compile time, and PlaceOfCode searches it
 * by halves, so a lookup allocates nothing and changes no state. A new key goes in at its sorted
 * position; anywhere else the static_assert stops the build.
 */
#include "host/web/key_codes.h"

#include <algorithm>
#include <array>

#include "host/key_places.h"

namespace zv::web {
namespace {

// One row of the table. Rows are ordered by the characters of the name, not by number, so "F10",
// "F11" and "F12" come before "F2". The order check lets equal neighbours through: a name entered
// twice would still compile, and the search would find only its first row.
struct Code {
  std::string_view name;
  int place;
};

// The browsers' KeyboardEvent.code names (W3C UI Events) for the keys of a PC/AT
// keyboard, in name order for a binary search.
// clang-format off
constexpr auto kCodes = std::to_array<Code>({
    {"AltLeft", place::LALT}, {"AltRight", place::RALT}, {"ArrowDown", place::DOWN},
    {"ArrowLeft", place::LEFT}, {"ArrowRight", place::RIGHT}, {"ArrowUp", place::UP},
    {"Backquote", place::GRAVE}, {"Backslash", place::BACKSLASH}, {"Backspace", place::BACKSPACE},
    {"BracketLeft", place::LEFTBRACKET}, {"BracketRight", place::RIGHTBRACKET}, {"CapsLock", place::CAPSLOCK},
    {"Comma", place::COMMA}, {"ContextMenu", place::APPLICATION}, {"ControlLeft", place::LCTRL},
    {"ControlRight", place::RCTRL}, {"Convert", place::INTERNATIONAL4}, {"Delete", place::DELETE},
    {"Digit0", place::DIGIT_0}, {"Digit1", place::DIGIT_1}, {"Digit2", place::DIGIT_2},
    {"Digit3", place::DIGIT_3}, {"Digit4", place::DIGIT_4}, {"Digit5", place::DIGIT_5},
    {"Digit6", place::DIGIT_6}, {"Digit7", place::DIGIT_7}, {"Digit8", place::DIGIT_8},
    {"Digit9", place::DIGIT_9}, {"End", place::END}, {"Enter", place::RETURN}, {"Equal", place::EQUALS},
    {"Escape", place::ESCAPE}, {"F1", place::F1}, {"F10", place::F10}, {"F11", place::F11},
    {"F12", place::F12}, {"F2", place::F2}, {"F3", place::F3}, {"F4", place::F4}, {"F5", place::F5},
    {"F6", place::F6}, {"F7", place::F7}, {"F8", place::F8}, {"F9", place::F9}, {"Home", place::HOME},
    {"Insert", place::INSERT}, {"IntlBackslash", place::NONUSBACKSLASH}, {"IntlRo", place::INTERNATIONAL1},
    {"IntlYen", place::INTERNATIONAL3}, {"KanaMode", place::INTERNATIONAL2}, {"KeyA", place::A},
    {"KeyB", place::B}, {"KeyC", place::C}, {"KeyD", place::D}, {"KeyE", place::E}, {"KeyF", place::F},
    {"KeyG", place::G}, {"KeyH", place::H}, {"KeyI", place::I}, {"KeyJ", place::J}, {"KeyK", place::K},
    {"KeyL", place::L}, {"KeyM", place::M}, {"KeyN", place::N}, {"KeyO", place::O}, {"KeyP", place::P},
    {"KeyQ", place::Q}, {"KeyR", place::R}, {"KeyS", place::S}, {"KeyT", place::T}, {"KeyU", place::U},
    {"KeyV", place::V}, {"KeyW", place::W}, {"KeyX", place::X}, {"KeyY", place::Y}, {"KeyZ", place::Z},
    {"MetaLeft", place::LGUI}, {"MetaRight", place::RGUI}, {"Minus", place::MINUS},
    {"NonConvert", place::INTERNATIONAL5}, {"NumLock", place::NUMLOCKCLEAR}, {"Numpad0", place::KP_0},
    {"Numpad1", place::KP_1}, {"Numpad2", place::KP_2}, {"Numpad3", place::KP_3}, {"Numpad4", place::KP_4},
    {"Numpad5", place::KP_5}, {"Numpad6", place::KP_6}, {"Numpad7", place::KP_7}, {"Numpad8", place::KP_8},
    {"Numpad9", place::KP_9}, {"NumpadAdd", place::KP_PLUS}, {"NumpadDecimal", place::KP_PERIOD},
    {"NumpadDivide", place::KP_DIVIDE}, {"NumpadEnter", place::KP_ENTER},
    {"NumpadMultiply", place::KP_MULTIPLY}, {"NumpadSubtract", place::KP_MINUS},
    {"PageDown", place::PAGEDOWN}, {"PageUp", place::PAGEUP}, {"Pause", place::PAUSE},
    {"Period", place::PERIOD}, {"PrintScreen", place::PRINTSCREEN}, {"Quote", place::APOSTROPHE},
    {"ScrollLock", place::SCROLLLOCK}, {"Semicolon", place::SEMICOLON}, {"ShiftLeft", place::LSHIFT},
    {"ShiftRight", place::RSHIFT}, {"Slash", place::SLASH}, {"Space", place::SPACE}, {"Tab", place::TAB},
});
// clang-format on

static_assert(std::is_sorted(kCodes.begin(), kCodes.end(),
                             [](const Code& a, const Code& b) { return a.name < b.name; }));

}  // namespace

// The match is exact and depends on case: "KeyA" is found, "keya" is not.
int PlaceOfCode(std::string_view code) {
  // Finds the first row whose name is not less than `code`, which need not be a match: "F13" lands
  // on the row of "F2".
  const auto it = std::lower_bound(kCodes.begin(), kCodes.end(), code,
                                   [](const Code& c, std::string_view name) { return c.name < name; });
  // The end test must come first, because a name sorting after "Tab", the last row, leaves no row
  // to look at. The name test then turns a near miss such as "F13" into UNKNOWN.
  return it != kCodes.end() && it->name == code ? it->place : place::UNKNOWN;
}

}  // namespace zv::web
