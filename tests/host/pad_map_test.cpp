#include "host/pad_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zv {
namespace {

using Bytes = std::vector<uint8_t>;

// A pad moved step by step, as the window or the page would see it.
struct Step {
  int button = -1;  // a button to set to `down`, or -1 for an axis
  bool down = false;
  PadAxis axis = PadAxis::LeftX;
  float value = 0;
};
Step Press(PadButton b, bool down) { return {static_cast<int>(b), down}; }
Step Move(PadAxis a, float v) { return {-1, false, a, v}; }

Bytes Drive(const std::vector<Step>& steps, int player, bool functionKeys) {
  PadState state;
  PadMap map;
  PadHeld held;
  Bytes out;
  for (const Step& s : steps) {
    if (s.button >= 0)
      state.buttons[static_cast<size_t>(s.button)] = s.down;
    else
      state.axes[static_cast<size_t>(s.axis)] = s.value;
    const PadHeld now = map.Read(state);
    PadKeyBytes(KeyBindings, player, held, now, functionKeys, out);
    held = now;
  }
  return out;
}

TEST(PadMap, StatesBecomeThePlayersKeyBytes) {
  constexpr auto LX = PadAxis::LeftX, LY = PadAxis::LeftY, RY = PadAxis::RightY, LT = PadAxis::LeftTrigger,
                 RT = PadAxis::RightTrigger;
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    int player;
    bool functionKeys;
    std::vector<Step> steps;
    Bytes want;
  };
  const Case cases[] = {
      {"buttons",
       1,
       false,
       {Press(PadButton::X, true), Press(PadButton::B, true), Press(PadButton::Y, true), Press(PadButton::X, false),
        Press(PadButton::B, false), Press(PadButton::Y, false)},
       {0x47, 0x49, 0x48, 0xC7, 0xC9, 0xC8}},
      // A stick counts from half its travel and lets go at 30 %, exactly.
      {"stick edges", 0, false, {Move(LX, -0.49f), Move(LX, -0.5f), Move(LX, -0.31f), Move(LX, -0.3f)}, {0x1E, 0x9E}},
      {"trigger edges", 0, false, {Move(LT, 0.39f), Move(LT, 0.4f), Move(LT, 0.21f), Move(LT, 0.2f)}, {0x2D, 0xAD}},
      // Thrown across at once: the one side lets go before the other pushes.
      {"across", 0, false, {Move(LX, -1), Move(LX, 1)}, {0x1E, 0x9E, 0x20}},
      {"shared impulse",
       0,
       false,
       {Move(LY, -1), Press(PadButton::A, true), Move(RT, 1), Move(LY, 0), Press(PadButton::A, false), Move(RT, 0)},
       {0x1F, 0x9F}},
      // Back and Start are F1 and F2 only where the host asks for them.
      {"function keys",
       0,
       true,
       {Press(PadButton::Back, true), Press(PadButton::Start, true), Press(PadButton::Back, false)},
       {0x3B, 0x3C, 0xBB}},
      {"function keys left to the host", 0, false, {Press(PadButton::Back, true), Press(PadButton::Start, true)}, {}},
      // Controls with no use, and values no pad should give.
      {"nothing",
       0,
       true,
       {Press(PadButton::Guide, true), Press(PadButton::DpadDown, true), Press(PadButton::RightTriggerButton, true),
        Move(RY, -1), Move(LY, 1), Move(LX, nan), Move(LT, -1), Move(RT, nan)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Drive(c.steps, c.player, c.functionKeys), c.want);
  }
}

TEST(PadMap, ResetLetsTheSticksStartAgainFromTheMiddle) {
  PadMap map;
  PadState state;
  state.axes[static_cast<size_t>(PadAxis::LeftX)] = 0.4f;
  EXPECT_EQ(map.Read(state), PadHeld{});
  state.axes[static_cast<size_t>(PadAxis::LeftX)] = 1;
  EXPECT_EQ(map.Read(state).bindings, 1u << static_cast<int>(Binding::RotateCw));
  map.Reset();
  state.axes[static_cast<size_t>(PadAxis::LeftX)] = 0.4f;
  EXPECT_EQ(map.Read(state), PadHeld{}) << "held on across the reset";
}

}  // namespace
}  // namespace zv
