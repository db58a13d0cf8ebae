/*
 * Translates between key-cap names and make codes in both directions by a linear search of one
 * constant table. A name may also be given as a hex number, which skips the table, so a code
 * without a name can still be used. Where two names share a code, a flag in the table settles
 * which one is written back.
 */
#include "machine/scancodes.h"

#include <array>
#include "util/text.h"

namespace zv::scan {
namespace {

struct KeyName {
  std::string_view name;
  uint8_t make;
  // Exactly one row of a shared code may set this, or the row order would decide the name.
  bool canonical;  // the name written for this make code
};

// The PC/AT keyboard in scan-code set 1. Delete sends 0xE0 0x53; without the
// prefix it is the keypad's dot, and "DEL" is the name we write for 0x53.
constexpr std::array kKeys = std::to_array<KeyName>({
    {"ESC", 0x01, true},       {"1", 0x02, true},          {"2", 0x03, true},         {"3", 0x04, true},
    {"4", 0x05, true},         {"5", 0x06, true},          {"6", 0x07, true},         {"7", 0x08, true},
    {"8", 0x09, true},         {"9", 0x0A, true},          {"0", 0x0B, true},         {"MINUS", 0x0C, true},
    {"EQUALS", 0x0D, true},    {"BACKSPACE", 0x0E, true},  {"TAB", 0x0F, true},       {"Q", 0x10, true},
    {"W", 0x11, true},         {"E", 0x12, true},          {"R", 0x13, true},         {"T", 0x14, true},
    {"Y", 0x15, true},         {"U", 0x16, true},          {"I", 0x17, true},         {"O", 0x18, true},
    {"P", 0x19, true},         {"LBRACKET", 0x1A, true},   {"RBRACKET", 0x1B, true},  {"ENTER", 0x1C, true},
    {"LCTRL", 0x1D, true},     {"A", 0x1E, true},          {"S", 0x1F, true},         {"D", 0x20, true},
    {"F", 0x21, true},         {"G", 0x22, true},          {"H", 0x23, true},         {"J", 0x24, true},
    {"K", 0x25, true},         {"L", 0x26, true},          {"SEMICOLON", 0x27, true}, {"APOSTROPHE", 0x28, true},
    {"BACKQUOTE", 0x29, true}, {"LSHIFT", 0x2A, true},     {"BACKSLASH", 0x2B, true}, {"Z", 0x2C, true},
    {"X", 0x2D, true},         {"C", 0x2E, true},          {"V", 0x2F, true},         {"B", 0x30, true},
    {"N", 0x31, true},         {"M", 0x32, true},          {"COMMA", 0x33, true},     {"PERIOD", 0x34, true},
    {"SLASH", 0x35, true},     {"RSHIFT", 0x36, true},     {"KPSTAR", 0x37, true},    {"LALT", 0x38, true},
    {"SPACE", 0x39, true},     {"CAPSLOCK", 0x3A, true},   {"F1", 0x3B, true},        {"F2", 0x3C, true},
    {"F3", 0x3D, true},        {"F4", 0x3E, true},         {"F5", 0x3F, true},        {"F6", 0x40, true},
    {"F7", 0x41, true},        {"F8", 0x42, true},         {"F9", 0x43, true},        {"F10", 0x44, true},
    {"NUMLOCK", 0x45, true},   {"SCROLLLOCK", 0x46, true}, {"KP7", 0x47, true},       {"KP8", 0x48, true},
    {"KP9", 0x49, true},       {"KPMINUS", 0x4A, true},    {"KP4", 0x4B, true},       {"KP5", 0x4C, true},
    {"KP6", 0x4D, true},       {"KPPLUS", 0x4E, true},     {"KP1", 0x4F, true},       {"KP2", 0x50, true},
    {"KP3", 0x51, true},       {"KP0", 0x52, true},        {"KPDOT", 0x53, false},    {"DEL", 0x53, true},
    {"F11", 0x57, true},       {"F12", 0x58, true},
});

}  // namespace

std::optional<uint8_t> MakeCodeByName(std::string_view name) {
  // Only a lower-case x marks a number: "0X1E" is looked up as a name and finds nothing.
  if (name.size() == 4 && name[0] == '0' && name[1] == 'x') {
    const auto code = ParseHexByte(name);
    // From 0x80 up the byte would mean a key coming up: "0x9E" is the release of 0x1E, so it is
    // refused.
    if (!code || *code < 0x01 || *code > 0x7F) return std::nullopt;
    return code;
  }
  // The match is exact and in upper case, so "esc" fails. Names that are not canonical count too:
  // "KPDOT" and "DEL" both give 0x53.
  for (const KeyName& key : kKeys)
    if (key.name == name) return key.make;
  return std::nullopt;
}

std::string_view NameOfMakeCode(uint8_t make) {
  // For 0x53 the search passes over KPDOT, which comes first, and returns "DEL".
  for (const KeyName& key : kKeys)
    if (key.make == make && key.canonical) return key.name;
  // Codes with no row, such as 0x54, end here.
  return {};
}

}  // namespace zv::scan
