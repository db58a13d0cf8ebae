// Which key runs which action of a player (Binding). Left on letters, right on the numeric keypad. The hosts
// are handed this table to turn controllers and other key blocks into the
// same bytes.
#pragma once

#include <array>
#include <cstdint>

#include "machine/scancodes.h"

namespace zv {

// A player's controls, in the order of the bindings.
enum class Binding : uint8_t {
  RotateCw,
  RotateCcw,
  ShieldEnergy,
  WeaponEnergy,
  Phasers,
  Photons,
  Impulse,
  Cloak,
  Hyperspace,
};
inline constexpr int kBindings = 9;
using BindingTable = std::array<std::array<uint8_t, kBindings>, 2>;
inline constexpr BindingTable KeyBindings = {{
    {scan::D, scan::A, scan::C, scan::Z, scan::Q, scan::E, scan::S, scan::W, scan::X},
    {scan::KP6, scan::KP4, scan::KP3, scan::KP1, scan::KP7, scan::KP9, scan::KP5, scan::KP8, scan::KP2},
}};

}  // namespace zv
