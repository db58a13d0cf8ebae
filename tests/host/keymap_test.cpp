/*
 * Checks how key places on the host keyboard become the scan code bytes a PC keyboard would send.
 * KeyDown and KeyUp append to a byte list, and KeyDown also returns an action for the host, such
 * as switching to full screen. The translator remembers which keys are held; repeats, releases,
 * Ctrl and Alt combinations and ReleaseAll all depend on that state, so the order of calls
 * matters.
 */
#include "host/keymap.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/key_names.h"
#include "host/key_places.h"

namespace zv {
namespace {

using Bytes = std::vector<uint8_t>;
using Action = KeyTranslator::HostAction;

TEST(KeyTranslator, EachPlaceSendsItsPcKeysMakeAndBreak) {
  struct Case {
    int place;
    bool laptop;
    Bytes downUp;
  };
  // Break is make + 0x80, and keys with an E0 prefix repeat it before the break: UP gives E0 48,
  // then E0 C8. PRINTSCREEN sends two such pairs and lets go of them in reverse order. With laptop
  // set, a block of letters and digits stands in for the number pad, so 7 sends 0x47 and not 0x08,
  // while 6 and M beside it keep their own codes.
  const Case cases[] = {
      {place::Q, true, {0x10, 0x90}},
      {place::A, true, {0x1E, 0x9E}},
      {place::Z, true, {0x2C, 0xAC}},
      {place::C, true, {0x2E, 0xAE}},
      {place::F2, true, {0x3C, 0xBC}},
      {place::ESCAPE, true, {0x01, 0x81}},
      {place::UP, true, {0xE0, 0x48, 0xE0, 0xC8}},
      {place::LEFT, true, {0xE0, 0x4B, 0xE0, 0xCB}},
      {place::RCTRL, true, {0xE0, 0x1D, 0xE0, 0x9D}},
      {place::RALT, true, {0xE0, 0x38, 0xE0, 0xB8}},
      {place::KP_ENTER, true, {0xE0, 0x1C, 0xE0, 0x9C}},
      {place::KP_DIVIDE, true, {0xE0, 0x35, 0xE0, 0xB5}},
      {place::DELETE, true, {0xE0, 0x53, 0xE0, 0xD3}},
      {place::PAGEDOWN, true, {0xE0, 0x51, 0xE0, 0xD1}},
      {place::LGUI, true, {0xE0, 0x5B, 0xE0, 0xDB}},
      {place::APPLICATION, true, {0xE0, 0x5D, 0xE0, 0xDD}},
      {place::KP_7, true, {0x47, 0xC7}},
      {place::KP_5, false, {0x4C, 0xCC}},
      {place::KP_0, true, {0x52, 0xD2}},
      {place::KP_PERIOD, true, {0x53, 0xD3}},
      {place::KP_MULTIPLY, true, {0x37, 0xB7}},
      {place::NONUSBACKSLASH, true, {0x56, 0xD6}},
      {place::PRINTSCREEN, true, {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
      {place::PAUSE, true, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      // The laptop block, and the same places as themselves without it.
      {place::DIGIT_7, true, {0x47, 0xC7}},
      {place::DIGIT_9, true, {0x49, 0xC9}},
      {place::U, true, {0x4B, 0xCB}},
      {place::I, true, {0x4C, 0xCC}},
      {place::O, true, {0x4D, 0xCD}},
      {place::J, true, {0x4F, 0xCF}},
      {place::L, true, {0x51, 0xD1}},
      {place::M, true, {0x32, 0xB2}},
      {place::DIGIT_6, true, {0x07, 0x87}},
      {place::DIGIT_7, false, {0x08, 0x88}},
      {place::K, false, {0x25, 0xA5}},
      // Keys the PC lacks send nothing.
      {262, true, {}},  // AudioMute
      {104, true, {}},  // F13
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << KeyNameAt(c.place) << (c.laptop ? "" : " (no laptop keys)"));
    // A new translator for each case, since the laptop setting is fixed at construction and no
    // held key may carry over.
    KeyTranslator keys(c.laptop);
    Bytes out;
    keys.KeyDown(c.place, false, out);
    keys.KeyUp(c.place, out);
    EXPECT_EQ(out, c.downUp);
  }
}

TEST(KeyTranslator, RepeatsSendTheMakeAgainAndOneBreakEndsThem) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(place::W, false, out);
  keys.KeyDown(place::W, true, out);
  keys.KeyDown(place::W, true, out);
  keys.KeyUp(place::W, out);
  keys.KeyUp(place::W, out);  // not held any more: nothing
  EXPECT_EQ(out, (Bytes{0x11, 0x11, 0x11, 0x91}));
}

TEST(KeyTranslator, FullScreenKeysAreTheHostsAndAltAloneIsTheGames) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(place::LALT, false, out);
  EXPECT_EQ(keys.KeyDown(place::RETURN, false, out), Action::ToggleFullscreen);
  // A held shortcut repeats like any other key; acting on the repeats would switch the screen back
  // and forth.
  EXPECT_EQ(keys.KeyDown(place::RETURN, true, out), Action::None);
  keys.KeyUp(place::RETURN, out);
  keys.KeyUp(place::LALT, out);
  EXPECT_EQ(keys.KeyDown(place::F11, false, out), Action::ToggleFullscreen);
  EXPECT_EQ(keys.KeyDown(place::F11, true, out), Action::None);
  keys.KeyUp(place::F11, out);
  // Enter alone is the game's.
  EXPECT_EQ(keys.KeyDown(place::RETURN, false, out), Action::None);
  keys.KeyUp(place::RETURN, out);
  // Alt went through as 38 and B8, but the Enter pressed with it left neither a make nor a break.
  // 1C and 9C come from the later Enter alone.
  EXPECT_EQ(out, (Bytes{0x38, 0xB8, 0x1C, 0x9C}));
}

TEST(KeyTranslator, CtrlAltDelReachesTheGameAndCtrlPauseIsBreak) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(place::LCTRL, false, out);
  keys.KeyDown(place::LALT, false, out);
  keys.KeyDown(place::DELETE, false, out);
  keys.KeyUp(place::DELETE, out);
  keys.KeyUp(place::LALT, out);
  keys.KeyDown(place::PAUSE, false, out);
  keys.KeyDown(place::PAUSE, true, out);
  keys.KeyUp(place::PAUSE, out);
  keys.KeyUp(place::LCTRL, out);
  // With Ctrl held, PAUSE sends E0 46 E0 C6 in place of its usual six bytes, and its repeat adds
  // nothing. Alt is let go first, hence B8 before it.
  EXPECT_EQ(out, (Bytes{0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}));
}

TEST(KeyTranslator, LosingTheKeyboardLetsGoOfEverythingHeldOnce) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(place::E, false, out);
  keys.KeyDown(place::RIGHT, false, out);
  keys.KeyDown(place::I, false, out);
  keys.KeyDown(place::F11, false, out);
  keys.KeyDown(place::D, false, out);
  keys.KeyUp(place::D, out);
  out.clear();
  keys.ReleaseAll(out);
  EXPECT_EQ(out, (Bytes{0x92, 0xCC, 0xE0, 0xCD}));
  out.clear();
  keys.ReleaseAll(out);
  // The real release may still arrive after the keyboard was lost; the key no longer counts as
  // held, so no second break is sent.
  keys.KeyUp(place::E, out);
  EXPECT_EQ(out, Bytes{});
  // The held shortcut was forgotten too: F11 works again at once.
  EXPECT_EQ(keys.KeyDown(place::F11, false, out), Action::ToggleFullscreen);
}

}  // namespace
}  // namespace zv
