// Game controllers as two more keyboards: the first controller connected
// flies the left ship, the second the right. Each control of a pad stands for
// one of its player's nine controls and reaches the game as that player's key
// bytes, make when it goes down and break when it comes up, by the same way
// as the keyboard's bytes (so --record and replay see them like any key).
//
//   left stick or d-pad left / right      rotate counter-clockwise / clockwise
//   left stick or d-pad up, A, right trigger   impulse engines
//   X  phasers          B  photon torpedo
//   Y  cloak            left trigger  hyperspace
//   left shoulder  weapon energy (shield to weapons)
//   right shoulder shield energy (weapons to shield)
//
// Everything else (the right stick, Back, Start, Guide) does nothing: the
// function keys stay on the keyboard.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/live_settings.h"

namespace zv::live {

// A player's controls, in the order of the game's key bindings.
enum class PadAction : uint8_t {
  RotateCw, RotateCcw, ShieldEnergy, WeaponEnergy, Phasers, Photons, Impulse, Cloak, Hyperspace,
};
inline constexpr int kPadActions = 9;

// The make code of `action` for player 0 (left) or 1 (right).
inline uint8_t PadActionKey(const PlayerKeys& keys, int player, PadAction action) {
  return keys[player == 0 ? 0 : 1][static_cast<size_t>(action)];
}

// A stick must pass kStickPress of its travel to count as pushed, and stays
// pushed until it falls back within kStickRelease; likewise the triggers. A
// stick at rest, or a worn one that drifts, sends nothing.
inline constexpr int kStickPress = 16384, kStickRelease = 9830;      // 50 %, 30 %
inline constexpr int kTriggerPress = 13107, kTriggerRelease = 6554;  // 40 %, 20 %

// One pad's controls turned into one player's key bytes. Several controls can
// hold the same action (the stick and the d-pad both turn): the make code goes
// when the first of them goes down, the break when the last comes up.
class PadTranslator {
 public:
  PadTranslator(const PlayerKeys& keys, int player) : keys_(&keys), player_(player) {}

  void Button(SDL_GameControllerButton button, bool down, std::vector<uint8_t>& out);
  void Axis(SDL_GameControllerAxis axis, int value, std::vector<uint8_t>& out);
  // Lets go of every held action (the pad was unplugged).
  void ReleaseAll(std::vector<uint8_t>& out);


 private:
  // A bit for each button and for each side of each axis.
  static constexpr int kAxisBits = SDL_CONTROLLER_BUTTON_MAX;
  void Hold(PadAction action, int bit, bool on, std::vector<uint8_t>& out);

  const PlayerKeys* keys_;
  int player_;
  std::array<uint64_t, kPadActions> holders_{};
  std::array<bool, 2 * SDL_CONTROLLER_AXIS_MAX> pushed_{};  // axis a: 2a toward minus, 2a + 1 toward plus
};

// The connected pads, on the main thread. Starts SDL's game-controller
// subsystem; if that fails there are simply no pads.
class Controllers {
 public:
  explicit Controllers(const PlayerKeys& keys);
  ~Controllers();
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;

  // Takes a controller event (anything else is left alone and gives false):
  // appends the key bytes it gives to `out`, and a line for the player
  // ("controller NAME: left ship") to `notes` when a pad comes or goes.
  bool Handle(const SDL_Event& event, std::vector<uint8_t>& out, std::vector<std::string>& notes);

 private:
  struct Slot {
    SDL_GameController* pad = nullptr;
    SDL_JoystickID id = -1;
    PadTranslator keys;
  };
  void Attach(int deviceIndex, std::vector<std::string>& notes);
  void Detach(SDL_JoystickID id, std::vector<uint8_t>& out, std::vector<std::string>& notes);
  Slot* Find(SDL_JoystickID id);

  const PlayerKeys& playerKeys_;
  bool started_ = false;
  std::array<Slot, 2> slots_;
};

}  // namespace zv::live
