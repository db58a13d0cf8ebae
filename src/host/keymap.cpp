/*
 * Turns presses and releases of host keys into scan-code set 1 bytes for the game, and picks out
 * the host's own shortcuts. A key's place first goes through acts_, which the constructor fills
 * from the moved keys; after that, held_ and taken_ included, everything is indexed by the place
 * the key acts as. KeyDown appends make bytes and marks the place held, or marks it taken when it
 * is a shortcut. Release undoes whichever mark it finds and appends break bytes for a held key,
 * using the same lookup as KeyDown so that a break matches its make.
 */
#include "host/keymap.h"

#include <array>

#include "machine/scancodes.h"

namespace zv {
namespace {

struct Place {
  int place;
  PcKey key;
};

constexpr PcKey Plain(uint8_t make) { return {make, false}; }
constexpr PcKey Ext(uint8_t make) { return {make, true}; }

// A PC/AT keyboard (101/102 keys) laid over the host's key places.
// clang-format off
constexpr auto kPlaces = std::to_array<Place>({
    {place::ESCAPE, Plain(0x01)},
    {place::DIGIT_1, Plain(0x02)}, {place::DIGIT_2, Plain(0x03)}, {place::DIGIT_3, Plain(0x04)},
    {place::DIGIT_4, Plain(0x05)}, {place::DIGIT_5, Plain(0x06)}, {place::DIGIT_6, Plain(0x07)},
    {place::DIGIT_7, Plain(0x08)}, {place::DIGIT_8, Plain(0x09)}, {place::DIGIT_9, Plain(0x0A)},
    {place::DIGIT_0, Plain(0x0B)}, {place::MINUS, Plain(0x0C)},
    {place::EQUALS, Plain(0x0D)}, {place::BACKSPACE, Plain(0x0E)},
    {place::TAB, Plain(0x0F)},
    {place::Q, Plain(0x10)}, {place::W, Plain(0x11)}, {place::E, Plain(0x12)},
    {place::R, Plain(0x13)}, {place::T, Plain(0x14)}, {place::Y, Plain(0x15)},
    {place::U, Plain(0x16)}, {place::I, Plain(0x17)}, {place::O, Plain(0x18)},
    {place::P, Plain(0x19)}, {place::LEFTBRACKET, Plain(0x1A)},
    {place::RIGHTBRACKET, Plain(0x1B)}, {place::RETURN, Plain(0x1C)},
    {place::LCTRL, Plain(0x1D)},
    {place::A, Plain(0x1E)}, {place::S, Plain(0x1F)}, {place::D, Plain(0x20)},
    {place::F, Plain(0x21)}, {place::G, Plain(0x22)}, {place::H, Plain(0x23)},
    {place::J, Plain(0x24)}, {place::K, Plain(0x25)}, {place::L, Plain(0x26)},
    {place::SEMICOLON, Plain(0x27)}, {place::APOSTROPHE, Plain(0x28)},
    {place::GRAVE, Plain(0x29)}, {place::LSHIFT, Plain(0x2A)},
    {place::BACKSLASH, Plain(0x2B)}, {place::NONUSHASH, Plain(0x2B)},
    {place::Z, Plain(0x2C)}, {place::X, Plain(0x2D)}, {place::C, Plain(0x2E)},
    {place::V, Plain(0x2F)}, {place::B, Plain(0x30)}, {place::N, Plain(0x31)},
    {place::M, Plain(0x32)}, {place::COMMA, Plain(0x33)},
    {place::PERIOD, Plain(0x34)}, {place::SLASH, Plain(0x35)},
    {place::RSHIFT, Plain(0x36)}, {place::KP_MULTIPLY, Plain(0x37)},
    {place::LALT, Plain(0x38)}, {place::SPACE, Plain(0x39)},
    {place::CAPSLOCK, Plain(0x3A)},
    {place::F1, Plain(0x3B)}, {place::F2, Plain(0x3C)}, {place::F3, Plain(0x3D)},
    {place::F4, Plain(0x3E)}, {place::F5, Plain(0x3F)}, {place::F6, Plain(0x40)},
    {place::F7, Plain(0x41)}, {place::F8, Plain(0x42)}, {place::F9, Plain(0x43)},
    {place::F10, Plain(0x44)}, {place::NUMLOCKCLEAR, Plain(0x45)},
    {place::SCROLLLOCK, Plain(0x46)},
    {place::KP_7, Plain(0x47)}, {place::KP_8, Plain(0x48)},
    {place::KP_9, Plain(0x49)}, {place::KP_MINUS, Plain(0x4A)},
    {place::KP_4, Plain(0x4B)}, {place::KP_5, Plain(0x4C)},
    {place::KP_6, Plain(0x4D)}, {place::KP_PLUS, Plain(0x4E)},
    {place::KP_1, Plain(0x4F)}, {place::KP_2, Plain(0x50)},
    {place::KP_3, Plain(0x51)}, {place::KP_0, Plain(0x52)},
    {place::KP_PERIOD, Plain(0x53)}, {place::SYSREQ, Plain(0x54)},
    {place::NONUSBACKSLASH, Plain(0x56)},
    {place::F11, Plain(0x57)}, {place::F12, Plain(0x58)},
    // Keys of Japanese and Brazilian keyboards.
    {place::INTERNATIONAL2, Plain(0x70)}, {place::INTERNATIONAL1, Plain(0x73)},
    {place::INTERNATIONAL4, Plain(0x79)}, {place::INTERNATIONAL5, Plain(0x7B)},
    {place::INTERNATIONAL3, Plain(0x7D)},
    // The keys added by the enhanced keyboard, which send 0xE0 first.
    {place::KP_ENTER, Ext(0x1C)}, {place::RCTRL, Ext(0x1D)},
    {place::KP_DIVIDE, Ext(0x35)}, {place::RALT, Ext(0x38)},
    {place::HOME, Ext(0x47)}, {place::UP, Ext(0x48)},
    {place::PAGEUP, Ext(0x49)}, {place::LEFT, Ext(0x4B)},
    {place::RIGHT, Ext(0x4D)}, {place::END, Ext(0x4F)},
    {place::DOWN, Ext(0x50)}, {place::PAGEDOWN, Ext(0x51)},
    {place::INSERT, Ext(0x52)}, {place::DELETE, Ext(0x53)},
    {place::LGUI, Ext(0x5B)}, {place::RGUI, Ext(0x5C)},
    {place::APPLICATION, Ext(0x5D)},
});
// clang-format on

constexpr auto kPcKeys = [] {
  // Places that kPlaces leaves out keep make 0, which PcKeyAt reads as no key.
  std::array<PcKey, place::kCount> keys{};
  for (const Place& p : kPlaces) keys[p.place] = p.key;
  return keys;
}();

// The block by the right hand that stands in for a keypad on a laptop.
// clang-format off
constexpr auto kLaptopBlock = std::to_array<Place>({
    {place::DIGIT_7, Plain(scan::KP7)}, {place::DIGIT_8, Plain(scan::KP8)}, {place::DIGIT_9, Plain(scan::KP9)},
    {place::U, Plain(scan::KP4)}, {place::I, Plain(scan::KP5)}, {place::O, Plain(scan::KP6)},
    {place::J, Plain(scan::KP1)}, {place::K, Plain(scan::KP2)}, {place::L, Plain(scan::KP3)},
});
// clang-format on

constexpr uint8_t kPauseMake[] = {scan::kPause, 0x1D, 0x45, scan::kPause, 0x9D, 0xC5};
// Holds the make and the break together (0xC6 is 0x46 with the top bit set), so nothing is owed
// when the key comes up.
constexpr uint8_t kBreakMake[] = {0xE0, 0x46, 0xE0, 0xC6};  // Ctrl+Pause
constexpr uint8_t kPrintMake[] = {0xE0, 0x2A, 0xE0, 0x37};
// The make sequence let go in reverse order: 0x37, then 0x2A, each with the top bit set.
constexpr uint8_t kPrintBreak[] = {0xE0, 0xB7, 0xE0, 0xAA};

template <size_t N>
void Append(std::vector<uint8_t>& out, const uint8_t (&bytes)[N]) {
  out.insert(out.end(), bytes, bytes + N);
}

// The prefix goes before make and break alike: Left (0x4B, extended) gives E0 4B going down and E0
// CB coming up.
void AppendKey(std::vector<uint8_t>& out, PcKey key, bool up) {
  if (key.extended) out.push_back(scan::kExtended);
  out.push_back(static_cast<uint8_t>(up ? key.make | scan::kBreak : key.make));
}

// Must be asked before a place from outside indexes the tables or bit sets.
bool InRange(int place) { return place > place::UNKNOWN && place < place::kCount; }

// The place of the plain key `make` on the PC keyboard.
int PlaceOfMake(uint8_t make) {
  // The lowest place wins when two share a code, as BACKSLASH and NONUSHASH share 0x2B. Extended
  // keys are passed over because keypad 4 and Left are both 0x4B and differ only in the prefix.
  for (int place = 0; place < place::kCount; ++place)
    if (kPcKeys[place].make == make && !kPcKeys[place].extended) return place;
  return place::UNKNOWN;
}

}  // namespace

KeyTranslator::KeyTranslator(bool laptopKeys, const BindingTable& playerKeys, const KeyPlaces& moved)
    : laptopKeys_(laptopKeys) {
  for (int place = 0; place < place::kCount; ++place) acts_[place] = place;
  // Finds where movable key i sits when it is not moved. Below 18, i runs through the left
  // player's nine keys and then the right's: i = 11 gives row 1, column 2, the right player's
  // shield-energy key.
  auto ownPlace = [&](size_t i) {
    if (i == kFullscreenKey) return place::F11;
    if (i == kScreenshotKey) return place::F12;
    return PlaceOfMake(playerKeys[i / playerKeys[0].size()][i % playerKeys[0].size()]);
  };
  // All the old places are cleared before any new one is set, so that two keys can swap. In a
  // single pass, clearing the second key's old place would wipe out the first key, just moved
  // there.
  for (size_t i = 0; i < moved.size(); ++i)
    if (moved[i] != 0) acts_[ownPlace(i)] = place::UNKNOWN;
  for (size_t i = 0; i < moved.size(); ++i)
    if (InRange(moved[i])) acts_[moved[i]] = ownPlace(i);
}

std::optional<PcKey> PcKeyAt(int place, bool laptopKeys) {
  if (!InRange(place)) return std::nullopt;
  // The block is searched first, so with laptop keys DIGIT_7 gives the keypad's 7 and not 0x08.
  if (laptopKeys)
    for (const Place& p : kLaptopBlock)
      if (p.place == place) return p.key;
  const PcKey key = kPcKeys[place];
  if (key.make == 0) return std::nullopt;
  return key;
}

KeyTranslator::HostAction KeyTranslator::KeyDown(int place, bool repeat, std::vector<uint8_t>& out) {
  if (!InRange(place)) return HostAction::None;
  // From here on `place` is what the key acts as, so a shortcut that was moved works from its new
  // place.
  place = acts_[place];
  if (place == place::UNKNOWN) return HostAction::None;
  // Tested before Alt is looked at: if Alt comes up first, the repeats of a taken Enter still send
  // nothing.
  if (taken_[place]) return HostAction::None;  // a repeat of a shortcut
  const bool altHeld = held_[place::LALT] || held_[place::RALT];
  const bool enter = place == place::RETURN || place == place::KP_ENTER;
  // An Enter that was already down when Alt was pressed stays an ordinary key. This also keeps a
  // place from being held and taken at once, which Release depends on: it tests taken_ first and
  // would leave the game's key down.
  if (place == place::F11 || (enter && altHeld && !held_[place])) {
    taken_[place] = true;
    return HostAction::ToggleFullscreen;
  }
  if (place == place::F12) {
    taken_[place] = true;
    return HostAction::Screenshot;
  }
  if (place == place::PAUSE) {
    // Pause sends everything on the way down, nothing on the way up, and
    // does not repeat; with Ctrl it is Break.
    if (repeat) return HostAction::None;
    if (held_[place::LCTRL] || held_[place::RCTRL])
      Append(out, kBreakMake);
    else
      Append(out, kPauseMake);
    // held_ is left clear, so the key up finds nothing to release.
    return HostAction::None;
  }
  if (place == place::PRINTSCREEN) {
    Append(out, kPrintMake);
    held_[place] = true;
    return HostAction::None;
  }
  const auto key = PcKeyAt(place, laptopKeys_);
  if (!key) return HostAction::None;
  // A repeat appends the make code again; setting held_ a second time changes nothing.
  AppendKey(out, *key, false);
  held_[place] = true;
  return HostAction::None;
}

void KeyTranslator::KeyUp(int place, std::vector<uint8_t>& out) {
  if (!InRange(place)) return;
  place = acts_[place];
  if (place != place::UNKNOWN) Release(place, out);
}

// Takes the acting place because ReleaseAll walks held_, which is indexed that way; going through
// acts_ a second time could pick another key.
void KeyTranslator::Release(int place, std::vector<uint8_t>& out) {
  if (taken_[place]) {
    taken_[place] = false;
    return;
  }
  // An up without a down the game saw, such as one arriving after ReleaseAll, appends nothing.
  if (!held_[place]) return;
  held_[place] = false;
  if (place == place::PRINTSCREEN) {
    Append(out, kPrintBreak);
    return;
  }
  if (const auto key = PcKeyAt(place, laptopKeys_)) AppendKey(out, *key, true);
}

void KeyTranslator::ReleaseAll(std::vector<uint8_t>& out) {
  for (int place = 0; place < place::kCount; ++place)
    if (held_[place]) Release(place, out);
  // Shortcuts sent no make bytes, so their marks are dropped without any break.
  taken_.reset();
}

}  // namespace zv
