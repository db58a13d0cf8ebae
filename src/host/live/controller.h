// SDL's game controllers, fed to the pad map (host/pad_map.h), which says
// what each control does.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "program/key_bindings.h"
#include "host/pad_map.h"

namespace zv::live {

// One SDL pad's events turned into one player's key bytes, and F1 and F2 for
// Back and Start.
class PadTranslator {
 public:
  PadTranslator(const BindingTable& keys, int player) : keys_(&keys), player_(player) {}

  void Button(SDL_GameControllerButton button, bool down, std::vector<uint8_t>& out);
  void Axis(SDL_GameControllerAxis axis, int value, std::vector<uint8_t>& out);
  // Lets go of everything held (the pad was unplugged).
  void ReleaseAll(std::vector<uint8_t>& out);

 private:
  void Update(std::vector<uint8_t>& out);

  const BindingTable* keys_;
  int player_;
  PadState state_;
  PadMap map_;
  PadHeld held_;
};

// The connected pads, on the main thread. Starts SDL's game-controller
// subsystem; if that fails there are simply no pads.
class Controllers {
 public:
  explicit Controllers(const BindingTable& keys);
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

  const BindingTable& playerKeys_;
  bool started_ = false;
  std::array<Slot, 2> slots_;
};

}  // namespace zv::live
