#include "host/live/controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "program/key_bindings.h"

namespace zv::live {
namespace {

using Bytes = std::vector<uint8_t>;

// A control moved on a pad: a button (down or up) or an axis (to a value).
struct Move {
  bool axis;
  int which;
  int value;
};
Move Btn(SDL_GameControllerButton b, bool down) { return {false, b, down ? 1 : 0}; }
Move Ax(SDL_GameControllerAxis a, int v) { return {true, a, v}; }

constexpr auto kLX = SDL_CONTROLLER_AXIS_LEFTX, kLY = SDL_CONTROLLER_AXIS_LEFTY, kRX = SDL_CONTROLLER_AXIS_RIGHTX,
               kLT = SDL_CONTROLLER_AXIS_TRIGGERLEFT, kRT = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;

void Apply(PadTranslator& pad, const std::vector<Move>& moves, Bytes& out) {
  for (const Move& m : moves) {
    if (m.axis)
      pad.Axis(static_cast<SDL_GameControllerAxis>(m.which), m.value, out);
    else
      pad.Button(static_cast<SDL_GameControllerButton>(m.which), m.value != 0, out);
  }
}

TEST(LivePad, ControlsBecomeThePlayersKeyBytes) {
  struct Case {
    const char* name;
    int player;
    std::vector<Move> moves;
    Bytes want;
  };
  // clang-format off
  const Case cases[] = {
      // Every bound control once, for each player: the game's own keys.
      {"left buttons", 0,
       {Btn(SDL_CONTROLLER_BUTTON_X, true), Btn(SDL_CONTROLLER_BUTTON_X, false),
        Btn(SDL_CONTROLLER_BUTTON_B, true), Btn(SDL_CONTROLLER_BUTTON_B, false),
        Btn(SDL_CONTROLLER_BUTTON_Y, true), Btn(SDL_CONTROLLER_BUTTON_Y, false),
        Btn(SDL_CONTROLLER_BUTTON_A, true), Btn(SDL_CONTROLLER_BUTTON_A, false),
        Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false),
        Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false),
        Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),
        Btn(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false),
        Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, false),
        Ax(kLT, 32767), Ax(kLT, 0), Ax(kRT, 32767), Ax(kRT, 0)},
       {0x10, 0x90, 0x12, 0x92, 0x11, 0x91, 0x1F, 0x9F, 0x2C, 0xAC, 0x2E, 0xAE, 0x1E, 0x9E, 0x20, 0xA0, 0x1F, 0x9F,
        0x2D, 0xAD, 0x1F, 0x9F}},
      {"right buttons", 1,
       {Btn(SDL_CONTROLLER_BUTTON_X, true), Btn(SDL_CONTROLLER_BUTTON_X, false),
        Btn(SDL_CONTROLLER_BUTTON_B, true), Btn(SDL_CONTROLLER_BUTTON_B, false),
        Btn(SDL_CONTROLLER_BUTTON_Y, true), Btn(SDL_CONTROLLER_BUTTON_Y, false),
        Btn(SDL_CONTROLLER_BUTTON_A, true), Btn(SDL_CONTROLLER_BUTTON_A, false),
        Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false),
        Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false),
        Ax(kLX, -32768), Ax(kLX, 32767), Ax(kLX, 0), Ax(kLY, -32768), Ax(kLY, 0), Ax(kLT, 32767), Ax(kLT, 0)},
       {0x47, 0xC7, 0x49, 0xC9, 0x48, 0xC8, 0x4C, 0xCC, 0x4F, 0xCF, 0x51, 0xD1, 0x4B, 0xCB, 0x4D, 0xCD, 0x4C, 0xCC,
        0x50, 0xD0}},
      // Back and Start are F1 and F2 for either pad; unbound controls, the
      // right stick and the stick pushed down give nothing.
      {"function keys", 1,
       {Btn(SDL_CONTROLLER_BUTTON_START, true), Btn(SDL_CONTROLLER_BUTTON_BACK, true),
        Btn(SDL_CONTROLLER_BUTTON_START, false), Btn(SDL_CONTROLLER_BUTTON_BACK, false)},
       {0x3C, 0x3B, 0xBC, 0xBB}},
      {"unbound", 0,
       {Btn(SDL_CONTROLLER_BUTTON_GUIDE, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true),
        Btn(SDL_CONTROLLER_BUTTON_LEFTSTICK, true), Ax(kRX, -32768), Ax(kLY, 32767),
        Btn(SDL_CONTROLLER_BUTTON_GUIDE, false)},
       {}},
      // A stick's dead zone, and its hysteresis on the way back.
      {"stick thresholds", 0,
       {Ax(kLX, -16383), Ax(kLX, -16384), Ax(kLX, -9831), Ax(kLX, -16384), Ax(kLX, -9830), Ax(kLX, -16383)},
       {0x1E, 0x9E}},
      {"drift at rest", 0, {Ax(kLX, 3000), Ax(kLX, -4000), Ax(kLY, 8000), Ax(kLY, -9000), Ax(kLX, 0), Ax(kLY, 0)}, {}},
      {"trigger thresholds", 0, {Ax(kRT, 13106), Ax(kRT, 13107), Ax(kRT, 6554), Ax(kRT, 6553), Ax(kRT, 6000)},
       {0x1F, 0x9F}},
      // Straight across in one event: the one side comes up as the other goes down.
      {"stick across", 0, {Ax(kLX, -32768), Ax(kLX, 32767), Ax(kLX, -32768)}, {0x1E, 0x9E, 0x20, 0xA0, 0x1E}},
      // Several controls on one action: a make for the first, a break after the last.
      {"shared action", 0,
       {Ax(kLY, -30000), Btn(SDL_CONTROLLER_BUTTON_A, true), Ax(kRT, 30000), Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, true),
        Ax(kLY, 0), Btn(SDL_CONTROLLER_BUTTON_A, false), Ax(kRT, 0), Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, false)},
       {0x1F, 0x9F}},
      {"d-pad and stick turning", 0,
       {Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Ax(kLX, -20000), Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),
        Ax(kLX, 0)},
       {0x1E, 0x9E}},
      // Diagonals: turning and thrusting at once.
      {"diagonal", 1, {Ax(kLX, 23170), Ax(kLY, -23170), Ax(kLY, 0), Ax(kLX, 0)}, {0x4D, 0x4C, 0xCC, 0xCD}},
      // A release of something never pressed sends nothing.
      {"stray release", 0, {Btn(SDL_CONTROLLER_BUTTON_X, false), Ax(kLT, 0)}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PadTranslator pad(KeyBindings, c.player);
    Bytes out;
    Apply(pad, c.moves, out);
    EXPECT_EQ(out, c.want);
  }
}

// The bytes are those of the table the host was handed, not of the game's
// own bindings.
TEST(LivePad, ControlsSendTheBindingsHandedToTheHost) {
  BindingTable keys = KeyBindings;
  keys[1][static_cast<size_t>(Binding::Phasers)] = 0x39;
  PadTranslator pad(keys, 1);
  Bytes out;
  Apply(pad, {Btn(SDL_CONTROLLER_BUTTON_X, true), Btn(SDL_CONTROLLER_BUTTON_X, false)}, out);
  EXPECT_EQ(out, (Bytes{0x39, 0xB9}));
}

TEST(LivePad, UnpluggedWhileHoldingLetsGoOfEachHeldActionOnce) {
  PadTranslator pad(KeyBindings, 1);
  Bytes out;
  Apply(pad,
        {Ax(kLX, 32767), Btn(SDL_CONTROLLER_BUTTON_A, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, true),
         Btn(SDL_CONTROLLER_BUTTON_Y, true)},
        out);
  out.clear();
  pad.ReleaseAll(out);
  EXPECT_EQ(out, (Bytes{0xCD, 0xCC, 0xC8}));
  out.clear();
  pad.ReleaseAll(out);
  Apply(pad, {Btn(SDL_CONTROLLER_BUTTON_A, false), Ax(kLX, 0)}, out);
  EXPECT_EQ(out, Bytes{}) << "after the release";
  pad.Axis(kLX, 32767, out);  // the stick is pushed again from the middle
  EXPECT_EQ(out, Bytes{0x4D});
}

}  // namespace
}  // namespace zv::live
