// Keys of the host keyboard, by their place (host/key_places.h), as the
// bytes a PC keyboard sends in scan-code set 1.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/key_places.h"
#include "program/key_bindings.h"

namespace zv {

// The keys a settings file's [keys] section can move to other places: each
// player's nine in the binding order, then the host's full-screen and
// screenshot keys.
inline constexpr auto kMovableKeyNames = std::to_array<std::string_view>({
    "left-rotate-cw",   "left-rotate-ccw",     "left-shield-energy",  "left-weapon-energy", "left-phasers",
    "left-photons",     "left-impulse",        "left-cloak",          "left-hyperspace",    "right-rotate-cw",
    "right-rotate-ccw", "right-shield-energy", "right-weapon-energy", "right-phasers",      "right-photons",
    "right-impulse",    "right-cloak",         "right-hyperspace",    "fullscreen",         "screenshot",
});
inline constexpr size_t kFullscreenKey = 18, kScreenshotKey = 19;
static_assert(kFullscreenKey == 2 * kBindings);
// The place (an SDL scancode) each movable key is moved to; 0: its own.
using KeyPlaces = std::array<int, kMovableKeyNames.size()>;

// The PC key at a place of the host keyboard: its make code, and whether the
// keyboard sends 0xE0 before it.
struct PcKey {
  uint8_t make = 0;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};

// The PC key at `place`; with `laptopKeys`, the block 7 8 9 / U I O / J K L
// stands for the keypad's 7 8 9 / 4 5 6 / 1 2 3. Pause and Print Screen,
// which send sequences of their own, and keys the PC lacks give nothing.
std::optional<PcKey> PcKeyAt(int place, bool laptopKeys);

// Turns key downs and ups into key bytes, keeping the set of keys the game
// believes held so that they can all be let go at once.
class KeyTranslator {
 public:
  explicit KeyTranslator(bool laptopKeys) : KeyTranslator(laptopKeys, {}, {}) {}
  // With keys moved: the key at `moved[i]` acts as movable key i (of
  // kMovableKeyNames; a player's key is found by its make code in
  // `playerKeys`), and the key's own place does nothing unless another key
  // is moved there.
  KeyTranslator(bool laptopKeys, const BindingTable& playerKeys, const KeyPlaces& moved);

  enum class HostAction { None, ToggleFullscreen, Screenshot };

  // A key went down, or the system repeats it (`repeat`): appends its bytes.
  // Alt+Enter and F11 (full screen) and F12 (a screenshot) belong to the
  // host: they append nothing, and their repeats and ups append nothing either.
  HostAction KeyDown(int place, bool repeat, std::vector<uint8_t>& out);
  // A key came up: appends its break bytes if the key was held.
  void KeyUp(int place, std::vector<uint8_t>& out);
  // Lets go of every held key (the window lost the keyboard).
  void ReleaseAll(std::vector<uint8_t>& out);


 private:
  void Release(int place, std::vector<uint8_t>& out);  // `place` as it acts

  bool laptopKeys_;
  std::array<int, place::kCount> acts_{};  // the place each place acts as
  std::bitset<place::kCount> held_;
  std::bitset<place::kCount> taken_;  // went down as a host shortcut
};

}  // namespace zv
