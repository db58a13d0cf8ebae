/*
 * Turns presses and releases of host keys into the bytes a PC keyboard sends, and picks out the
 * window's own shortcuts. KeyDown and KeyUp first pass the key's place through acts_, the player's
 * rearrangement, and from there on work with the place it acts as. KeyDown either takes the key as
 * a shortcut or appends its make bytes and marks it held; Release undoes whichever mark it finds.
 * PcKeyAt supplies the code, from the laptop block if that is on, else from the full table.
 */
#include "host/live/keymap.h"

#include <SDL_keyboard.h>

#include <array>
#include <string>

#include "machine/scancodes.h"

namespace zv::live {
namespace {

struct Place {
  SDL_Scancode place;
  PcKey key;
};

constexpr PcKey Plain(uint8_t make) { return {make, false}; }
constexpr PcKey Ext(uint8_t make) { return {make, true}; }

// A PC/AT keyboard (101/102 keys) laid over the host's key places.
constexpr auto kPlaces = std::to_array<Place>({
    {SDL_SCANCODE_ESCAPE, Plain(0x01)},
    {SDL_SCANCODE_1, Plain(0x02)}, {SDL_SCANCODE_2, Plain(0x03)}, {SDL_SCANCODE_3, Plain(0x04)},
    {SDL_SCANCODE_4, Plain(0x05)}, {SDL_SCANCODE_5, Plain(0x06)}, {SDL_SCANCODE_6, Plain(0x07)},
    {SDL_SCANCODE_7, Plain(0x08)}, {SDL_SCANCODE_8, Plain(0x09)}, {SDL_SCANCODE_9, Plain(0x0A)},
    {SDL_SCANCODE_0, Plain(0x0B)}, {SDL_SCANCODE_MINUS, Plain(0x0C)},
    {SDL_SCANCODE_EQUALS, Plain(0x0D)}, {SDL_SCANCODE_BACKSPACE, Plain(0x0E)},
    {SDL_SCANCODE_TAB, Plain(0x0F)},
    {SDL_SCANCODE_Q, Plain(0x10)}, {SDL_SCANCODE_W, Plain(0x11)}, {SDL_SCANCODE_E, Plain(0x12)},
    {SDL_SCANCODE_R, Plain(0x13)}, {SDL_SCANCODE_T, Plain(0x14)}, {SDL_SCANCODE_Y, Plain(0x15)},
    {SDL_SCANCODE_U, Plain(0x16)}, {SDL_SCANCODE_I, Plain(0x17)}, {SDL_SCANCODE_O, Plain(0x18)},
    {SDL_SCANCODE_P, Plain(0x19)}, {SDL_SCANCODE_LEFTBRACKET, Plain(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, Plain(0x1B)}, {SDL_SCANCODE_RETURN, Plain(0x1C)},
    {SDL_SCANCODE_LCTRL, Plain(0x1D)},
    {SDL_SCANCODE_A, Plain(0x1E)}, {SDL_SCANCODE_S, Plain(0x1F)}, {SDL_SCANCODE_D, Plain(0x20)},
    {SDL_SCANCODE_F, Plain(0x21)}, {SDL_SCANCODE_G, Plain(0x22)}, {SDL_SCANCODE_H, Plain(0x23)},
    {SDL_SCANCODE_J, Plain(0x24)}, {SDL_SCANCODE_K, Plain(0x25)}, {SDL_SCANCODE_L, Plain(0x26)},
    {SDL_SCANCODE_SEMICOLON, Plain(0x27)}, {SDL_SCANCODE_APOSTROPHE, Plain(0x28)},
    {SDL_SCANCODE_GRAVE, Plain(0x29)}, {SDL_SCANCODE_LSHIFT, Plain(0x2A)},
    {SDL_SCANCODE_BACKSLASH, Plain(0x2B)}, {SDL_SCANCODE_NONUSHASH, Plain(0x2B)},
    {SDL_SCANCODE_Z, Plain(0x2C)}, {SDL_SCANCODE_X, Plain(0x2D)}, {SDL_SCANCODE_C, Plain(0x2E)},
    {SDL_SCANCODE_V, Plain(0x2F)}, {SDL_SCANCODE_B, Plain(0x30)}, {SDL_SCANCODE_N, Plain(0x31)},
    {SDL_SCANCODE_M, Plain(0x32)}, {SDL_SCANCODE_COMMA, Plain(0x33)},
    {SDL_SCANCODE_PERIOD, Plain(0x34)}, {SDL_SCANCODE_SLASH, Plain(0x35)},
    {SDL_SCANCODE_RSHIFT, Plain(0x36)}, {SDL_SCANCODE_KP_MULTIPLY, Plain(0x37)},
    {SDL_SCANCODE_LALT, Plain(0x38)}, {SDL_SCANCODE_SPACE, Plain(0x39)},
    {SDL_SCANCODE_CAPSLOCK, Plain(0x3A)},
    {SDL_SCANCODE_F1, Plain(0x3B)}, {SDL_SCANCODE_F2, Plain(0x3C)}, {SDL_SCANCODE_F3, Plain(0x3D)},
    {SDL_SCANCODE_F4, Plain(0x3E)}, {SDL_SCANCODE_F5, Plain(0x3F)}, {SDL_SCANCODE_F6, Plain(0x40)},
    {SDL_SCANCODE_F7, Plain(0x41)}, {SDL_SCANCODE_F8, Plain(0x42)}, {SDL_SCANCODE_F9, Plain(0x43)},
    {SDL_SCANCODE_F10, Plain(0x44)}, {SDL_SCANCODE_NUMLOCKCLEAR, Plain(0x45)},
    {SDL_SCANCODE_SCROLLLOCK, Plain(0x46)},
    {SDL_SCANCODE_KP_7, Plain(0x47)}, {SDL_SCANCODE_KP_8, Plain(0x48)},
    {SDL_SCANCODE_KP_9, Plain(0x49)}, {SDL_SCANCODE_KP_MINUS, Plain(0x4A)},
    {SDL_SCANCODE_KP_4, Plain(0x4B)}, {SDL_SCANCODE_KP_5, Plain(0x4C)},
    {SDL_SCANCODE_KP_6, Plain(0x4D)}, {SDL_SCANCODE_KP_PLUS, Plain(0x4E)},
    {SDL_SCANCODE_KP_1, Plain(0x4F)}, {SDL_SCANCODE_KP_2, Plain(0x50)},
    {SDL_SCANCODE_KP_3, Plain(0x51)}, {SDL_SCANCODE_KP_0, Plain(0x52)},
    {SDL_SCANCODE_KP_PERIOD, Plain(0x53)}, {SDL_SCANCODE_SYSREQ, Plain(0x54)},
    {SDL_SCANCODE_NONUSBACKSLASH, Plain(0x56)},
    {SDL_SCANCODE_F11, Plain(0x57)}, {SDL_SCANCODE_F12, Plain(0x58)},
    // Keys of Japanese and Brazilian keyboards.
    {SDL_SCANCODE_INTERNATIONAL2, Plain(0x70)}, {SDL_SCANCODE_INTERNATIONAL1, Plain(0x73)},
    {SDL_SCANCODE_INTERNATIONAL4, Plain(0x79)}, {SDL_SCANCODE_INTERNATIONAL5, Plain(0x7B)},
    {SDL_SCANCODE_INTERNATIONAL3, Plain(0x7D)},
    // The keys added by the enhanced keyboard, which send 0xE0 first.
    {SDL_SCANCODE_KP_ENTER, Ext(0x1C)}, {SDL_SCANCODE_RCTRL, Ext(0x1D)},
    {SDL_SCANCODE_KP_DIVIDE, Ext(0x35)}, {SDL_SCANCODE_RALT, Ext(0x38)},
    {SDL_SCANCODE_HOME, Ext(0x47)}, {SDL_SCANCODE_UP, Ext(0x48)},
    {SDL_SCANCODE_PAGEUP, Ext(0x49)}, {SDL_SCANCODE_LEFT, Ext(0x4B)},
    {SDL_SCANCODE_RIGHT, Ext(0x4D)}, {SDL_SCANCODE_END, Ext(0x4F)},
    {SDL_SCANCODE_DOWN, Ext(0x50)}, {SDL_SCANCODE_PAGEDOWN, Ext(0x51)},
    {SDL_SCANCODE_INSERT, Ext(0x52)}, {SDL_SCANCODE_DELETE, Ext(0x53)},
    {SDL_SCANCODE_LGUI, Ext(0x5B)}, {SDL_SCANCODE_RGUI, Ext(0x5C)},
    {SDL_SCANCODE_APPLICATION, Ext(0x5D)},
});

// The list above, indexed by scancode at compile time. Places not listed keep make code 0, which
// PcKeyAt takes to mean no key.
constexpr auto kPcKeys = [] {
  std::array<PcKey, SDL_NUM_SCANCODES> keys{};
  for (const Place& p : kPlaces) keys[p.place] = p.key;
  return keys;
}();

// The block by the right hand that stands in for a keypad on a laptop.
constexpr auto kLaptopBlock = std::to_array<Place>({
    {SDL_SCANCODE_7, Plain(scan::KP7)}, {SDL_SCANCODE_8, Plain(scan::KP8)}, {SDL_SCANCODE_9, Plain(scan::KP9)},
    {SDL_SCANCODE_U, Plain(scan::KP4)}, {SDL_SCANCODE_I, Plain(scan::KP5)}, {SDL_SCANCODE_O, Plain(scan::KP6)},
    {SDL_SCANCODE_J, Plain(scan::KP1)}, {SDL_SCANCODE_K, Plain(scan::KP2)}, {SDL_SCANCODE_L, Plain(scan::KP3)},
});

// Press and release in one: the second half repeats the first with bit 0x80 set, 0x1D becoming
// 0x9D and 0x45 becoming 0xC5.
constexpr uint8_t kPauseMake[] = {scan::kPause, 0x1D, 0x45, scan::kPause, 0x9D, 0xC5};
constexpr uint8_t kBreakMake[] = {0xE0, 0x46, 0xE0, 0xC6};  // Ctrl+Pause
constexpr uint8_t kPrintMake[] = {0xE0, 0x2A, 0xE0, 0x37};
// Undoes kPrintMake in reverse order: 0x37 is released first as 0xB7, then 0x2A as 0xAA.
constexpr uint8_t kPrintBreak[] = {0xE0, 0xB7, 0xE0, 0xAA};

template <size_t N>
void Append(std::vector<uint8_t>& out, const uint8_t (&bytes)[N]) {
  out.insert(out.end(), bytes, bytes + N);
}

// The prefix goes out on release too: Ext(0x48) sends it with 0x48 going down, and again with 0x48
// | scan::kBreak coming up.
void AppendKey(std::vector<uint8_t>& out, PcKey key, bool up) {
  if (key.extended) out.push_back(scan::kExtended);
  out.push_back(static_cast<uint8_t>(up ? key.make | scan::kBreak : key.make));
}

bool InRange(SDL_Scancode place) { return place > SDL_SCANCODE_UNKNOWN && place < SDL_NUM_SCANCODES; }

// The place of the plain key `make` on the PC keyboard.
SDL_Scancode PlaceOfMake(uint8_t make) {
  // The first match wins, so 0x2B gives the backslash place and not NONUSHASH. Extended keys do
  // not match: 0x48 gives keypad 8, not the up arrow.
  for (const Place& p : kPlaces)
    if (p.key == Plain(make)) return p.place;
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace

// The copy is there because a string_view need not end in a zero byte, which SDL's function needs.
// An unknown name gives SDL_SCANCODE_UNKNOWN, 0.
int KeyPlaceByName(std::string_view name) { return SDL_GetScancodeFromName(std::string(name).c_str()); }

KeyTranslator::KeyTranslator(bool laptopKeys, const PlayerKeys& playerKeys, const KeyPlaces& moved)
    : laptopKeys_(laptopKeys) {
  for (int place = 0; place < SDL_NUM_SCANCODES; ++place) acts_[place] = static_cast<SDL_Scancode>(place);
  // Numbers the movable keys in one row, player after player; the two shortcuts are tested first
  // because they have no entry in playerKeys.
  auto ownPlace = [&](size_t i) {
    if (i == kFullscreenKey) return SDL_SCANCODE_F11;
    if (i == kScreenshotKey) return SDL_SCANCODE_F12;
    return PlaceOfMake(playerKeys[i / playerKeys[0].size()][i % playerKeys[0].size()]);
  };
  // All the old places are cleared before any new one is set. In a single pass, swapping A and B
  // would go wrong: A's move sets B, then B's move clears it again. A moved value of 0 leaves the
  // key where it is; if two keys move to one place, the later one gets it.
  for (size_t i = 0; i < moved.size(); ++i)
    if (moved[i] != 0) acts_[ownPlace(i)] = SDL_SCANCODE_UNKNOWN;
  for (size_t i = 0; i < moved.size(); ++i)
    if (InRange(static_cast<SDL_Scancode>(moved[i]))) acts_[moved[i]] = ownPlace(i);
}

std::optional<PcKey> PcKeyAt(SDL_Scancode place, bool laptopKeys) {
  if (!InRange(place)) return std::nullopt;
  // The block goes before the full table: with laptop keys on, the 7 key gives scan::KP7 instead
  // of 0x08.
  if (laptopKeys)
    for (const Place& p : kLaptopBlock)
      if (p.place == place) return p.key;
  const PcKey key = kPcKeys[place];
  if (key.make == 0) return std::nullopt;
  return key;
}

KeyTranslator::HostAction KeyTranslator::KeyDown(SDL_Scancode place, bool repeat,
                                                 std::vector<uint8_t>& out) {
  if (!InRange(place)) return HostAction::None;
  // held_ and taken_ are indexed by this mapped place, so a moved Ctrl or Alt counts as a modifier
  // in its new place.
  place = acts_[place];
  if (place == SDL_SCANCODE_UNKNOWN) return HostAction::None;
  if (taken_[place]) return HostAction::None;  // a repeat of a shortcut
  const bool altHeld = held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT];
  const bool enter = place == SDL_SCANCODE_RETURN || place == SDL_SCANCODE_KP_ENTER;
  // An Enter already held when Alt goes down stays a game key, so its repeats do not toggle the
  // window.
  if (place == SDL_SCANCODE_F11 || (enter && altHeld && !held_[place])) {
    taken_[place] = true;
    return HostAction::ToggleFullscreen;
  }
  if (place == SDL_SCANCODE_F12) {
    taken_[place] = true;
    return HostAction::Screenshot;
  }
  if (place == SDL_SCANCODE_PAUSE) {
    // Pause sends everything on the way down, nothing on the way up, and
    // does not repeat; with Ctrl it is Break.
    if (repeat) return HostAction::None;
    if (held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL])
      Append(out, kBreakMake);
    else
      Append(out, kPauseMake);
    return HostAction::None;
  }
  // Not in the key table, as its sequences are longer than one code; marking it held lets Release
  // send the matching break.
  if (place == SDL_SCANCODE_PRINTSCREEN) {
    Append(out, kPrintMake);
    held_[place] = true;
    return HostAction::None;
  }
  const auto key = PcKeyAt(place, laptopKeys_);
  if (!key) return HostAction::None;
  AppendKey(out, *key, false);
  held_[place] = true;
  return HostAction::None;
}

void KeyTranslator::KeyUp(SDL_Scancode place, std::vector<uint8_t>& out) {
  if (!InRange(place)) return;
  place = acts_[place];
  if (place != SDL_SCANCODE_UNKNOWN) Release(place, out);
}

void KeyTranslator::Release(SDL_Scancode place, std::vector<uint8_t>& out) {
  // The game never got this press, so its release is swallowed as well.
  if (taken_[place]) {
    taken_[place] = false;
    return;
  }
  // Drops a release whose press sent nothing to the game, or which ReleaseAll has already sent.
  if (!held_[place]) return;
  held_[place] = false;
  if (place == SDL_SCANCODE_PRINTSCREEN) {
    Append(out, kPrintBreak);
    return;
  }
  if (const auto key = PcKeyAt(place, laptopKeys_)) AppendKey(out, *key, true);
}

// Calls Release and not KeyUp because held_ already holds mapped places; KeyUp would map them a
// second time and could release the wrong key. The breaks go out in scancode order, not in the
// order of pressing.
void KeyTranslator::ReleaseAll(std::vector<uint8_t>& out) {
  for (int place = 0; place < SDL_NUM_SCANCODES; ++place)
    if (held_[place]) Release(static_cast<SDL_Scancode>(place), out);
  // A shortcut still down is forgotten too; its later key-up finds no mark and sends nothing.
  taken_.reset();
}

}  // namespace zv::live
