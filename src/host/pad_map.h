// Game controllers as two more keyboards: the first controller connected
// flies the left ship, the second the right. A pad's controls, read as a
// neutral state (the standard layout's buttons, sticks and triggers), become
// its player's key bytes, make when a control goes down and break when it
// comes up, the same bytes the keyboard sends (so --record and replay see
// them like any key). The window (SDL) and the page (the Gamepad API) each
// fill a PadState and hand it here.
//
//   left stick or d-pad left / right      rotate counter-clockwise / clockwise
//   left stick or d-pad up, A, right trigger   impulse engines
//   X  phasers          B  photon torpedo
//   Y  cloak            left trigger  hyperspace
//   left shoulder  weapon energy (shield to weapons)
//   right shoulder shield energy (weapons to shield)
//   Back  F1            Start  F2
//
// Everything else (the right stick, the d-pad's down, Guide) does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "program/key_bindings.h"

namespace zv {

// A pad's buttons, in the order of the Gamepad API's standard mapping (A is
// the bottom face button, B the right, X the left, Y the top).
enum class PadButton : uint8_t {
  A,
  B,
  X,
  Y,
  LeftShoulder,
  RightShoulder,
  LeftTriggerButton,
  RightTriggerButton,
  Back,
  Start,
  LeftStick,
  RightStick,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Guide,
};
inline constexpr int kPadButtons = 17;

// A pad's axes: the sticks from -1 to 1 (left and up are minus), the
// triggers from 0 (let go) to 1.
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
inline constexpr int kPadAxes = 6;

struct PadState {
  std::array<bool, kPadButtons> buttons{};
  std::array<float, kPadAxes> axes{};
};

// What a pad holds: bit i for binding i (program/key_bindings.h), and the
// function keys (bit 0 F1, bit 1 F2).
struct PadHeld {
  uint16_t bindings = 0;
  uint8_t functions = 0;
  bool operator==(const PadHeld&) const = default;
};
inline constexpr std::array<uint8_t, 2> kPadFunctionKeys = {scan::F1, scan::F2};

// A stick counts as pushed from half its travel and stays pushed until it
// falls back to 30 %; a trigger from 40 % until 20 %. A stick at rest, or a
// worn one that drifts, holds nothing.
struct PadLimits {
  float press, release;
};
inline constexpr PadLimits kStickLimits{0.5f, 0.3f}, kTriggerLimits{0.4f, 0.2f};

// One pad's state read as what it holds. Several controls can hold one
// binding (the stick and the d-pad both turn): it is held while any is.
class PadMap {
 public:
  static constexpr int kAxisSides = 5;  // the sides of axes that hold something
  PadHeld Read(const PadState& state);
  void Reset() { pushed_ = {}; }  // the pad was unplugged

 private:
  std::array<bool, kAxisSides> pushed_{};  // each side of an axis in use: past its limits
};

// The key bytes of player 0's (left) or 1's (right) bindings in `keys` that
// changed from `was` to `now`: the breaks first, then the makes (a stick
// thrown from one side to the other never holds both). The function keys'
// bytes too when `functionKeys`.
void PadKeyBytes(const BindingTable& keys, int player, PadHeld was, PadHeld now, bool functionKeys,
                 std::vector<uint8_t>& out);

}  // namespace zv
