/*
 * Checks how key presses and releases, named by SDL scancode, become the bytes a PC keyboard
 * sends, and how a few presses are kept back as commands to the host. A test feeds KeyDown and
 * KeyUp to one KeyTranslator, which appends to a byte vector, and then compares the whole stream.
 * The translator remembers what is held, so the order of calls matters: the same key can give
 * different bytes, or none, depending on what went down before it. The last test needs no
 * translator and compares the key name tables with SDL's.
 */
#include "host/live/keymap.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace zv::live {
namespace {

using Bytes = std::vector<uint8_t>;
using Action = KeyTranslator::HostAction;

TEST(LiveKeys, EachPlaceSendsItsPcKeysMakeAndBreak) {
  struct Case {
    SDL_Scancode place;
    // Passed to the constructor. When true, some letters and digits stand in for the numeric
    // keypad: 7 then sends 0x47 as keypad 7 does, and 0x08 when false.
    bool laptop;
    // The bytes of the press followed by those of the release. A break is the make with 0x80
    // added, and an 0xE0 prefix is sent again before it: Up is E0 48, then E0 C8. Joined like
    // this, a row does not show which of the two calls wrote a byte.
    Bytes downUp;
  };
  const Case cases[] = {
      {SDL_SCANCODE_Q, true, {0x10, 0x90}},
      {SDL_SCANCODE_A, true, {0x1E, 0x9E}},
      {SDL_SCANCODE_Z, true, {0x2C, 0xAC}},
      {SDL_SCANCODE_C, true, {0x2E, 0xAE}},
      {SDL_SCANCODE_F2, true, {0x3C, 0xBC}},
      {SDL_SCANCODE_ESCAPE, true, {0x01, 0x81}},
      {SDL_SCANCODE_UP, true, {0xE0, 0x48, 0xE0, 0xC8}},
      {SDL_SCANCODE_LEFT, true, {0xE0, 0x4B, 0xE0, 0xCB}},
      {SDL_SCANCODE_RCTRL, true, {0xE0, 0x1D, 0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, true, {0xE0, 0x38, 0xE0, 0xB8}},
      {SDL_SCANCODE_KP_ENTER, true, {0xE0, 0x1C, 0xE0, 0x9C}},
      {SDL_SCANCODE_KP_DIVIDE, true, {0xE0, 0x35, 0xE0, 0xB5}},
      {SDL_SCANCODE_DELETE, true, {0xE0, 0x53, 0xE0, 0xD3}},
      {SDL_SCANCODE_PAGEDOWN, true, {0xE0, 0x51, 0xE0, 0xD1}},
      {SDL_SCANCODE_LGUI, true, {0xE0, 0x5B, 0xE0, 0xDB}},
      {SDL_SCANCODE_APPLICATION, true, {0xE0, 0x5D, 0xE0, 0xDD}},
      {SDL_SCANCODE_KP_7, true, {0x47, 0xC7}},
      {SDL_SCANCODE_KP_5, false, {0x4C, 0xCC}},
      {SDL_SCANCODE_KP_0, true, {0x52, 0xD2}},
      {SDL_SCANCODE_KP_PERIOD, true, {0x53, 0xD3}},
      {SDL_SCANCODE_KP_MULTIPLY, true, {0x37, 0xB7}},
      {SDL_SCANCODE_NONUSBACKSLASH, true, {0x56, 0xD6}},
      {SDL_SCANCODE_PRINTSCREEN, true, {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
      {SDL_SCANCODE_PAUSE, true, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      // The laptop block, and the same places as themselves without it.
      {SDL_SCANCODE_7, true, {0x47, 0xC7}},
      {SDL_SCANCODE_9, true, {0x49, 0xC9}},
      {SDL_SCANCODE_U, true, {0x4B, 0xCB}},
      {SDL_SCANCODE_I, true, {0x4C, 0xCC}},
      {SDL_SCANCODE_O, true, {0x4D, 0xCD}},
      {SDL_SCANCODE_J, true, {0x4F, 0xCF}},
      {SDL_SCANCODE_L, true, {0x51, 0xD1}},
      {SDL_SCANCODE_M, true, {0x32, 0xB2}},
      {SDL_SCANCODE_6, true, {0x07, 0x87}},
      {SDL_SCANCODE_7, false, {0x08, 0x88}},
      {SDL_SCANCODE_K, false, {0x25, 0xA5}},
      // Keys the PC lacks send nothing.
      {SDL_SCANCODE_AUDIOMUTE, true, {}},
      {SDL_SCANCODE_F13, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << SDL_GetScancodeName(c.place)
                                    << (c.laptop ? "" : " (no laptop keys)"));
    // A new translator for each row, so that no key held in one row can change the bytes of the
    // next.
    KeyTranslator keys(c.laptop);
    Bytes out;
    keys.KeyDown(c.place, false, out);
    keys.KeyUp(c.place, out);
    EXPECT_EQ(out, c.downUp);
  }
}

// The third argument of KeyDown marks an auto-repeat. W gives 0x11 for the press and again for
// each of the two repeats, then a single 0x91.
TEST(LiveKeys, RepeatsSendTheMakeAgainAndOneBreakEndsThem) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(SDL_SCANCODE_W, false, out);
  keys.KeyDown(SDL_SCANCODE_W, true, out);
  keys.KeyDown(SDL_SCANCODE_W, true, out);
  keys.KeyUp(SDL_SCANCODE_W, out);
  keys.KeyUp(SDL_SCANCODE_W, out);  // not held any more: nothing
  EXPECT_EQ(out, (Bytes{0x11, 0x11, 0x11, 0x91}));
}

// A shortcut returns its action on the first press only, so holding the keys does not flip the
// screen back and forth. Its own bytes stay out of the stream, while Alt's do not: Alt went down
// before Enter could show that a shortcut was meant.
TEST(LiveKeys, FullScreenKeysAreTheHostsAndAltAloneIsTheGames) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(SDL_SCANCODE_LALT, false, out);
  EXPECT_EQ(keys.KeyDown(SDL_SCANCODE_RETURN, false, out), Action::ToggleFullscreen);
  EXPECT_EQ(keys.KeyDown(SDL_SCANCODE_RETURN, true, out), Action::None);
  // The release of a key taken as a shortcut must be swallowed too, or the game would get a break
  // (0x9C) for an Enter it never saw go down.
  keys.KeyUp(SDL_SCANCODE_RETURN, out);
  keys.KeyUp(SDL_SCANCODE_LALT, out);
  EXPECT_EQ(keys.KeyDown(SDL_SCANCODE_F11, false, out), Action::ToggleFullscreen);
  EXPECT_EQ(keys.KeyDown(SDL_SCANCODE_F11, true, out), Action::None);
  keys.KeyUp(SDL_SCANCODE_F11, out);
  // Enter alone is the game's.
  EXPECT_EQ(keys.KeyDown(SDL_SCANCODE_RETURN, false, out), Action::None);
  keys.KeyUp(SDL_SCANCODE_RETURN, out);
  EXPECT_EQ(out, (Bytes{0x38, 0xB8, 0x1C, 0x9C}));
}

// Held modifiers matter in one case here and not in the other. Delete sends its usual E0 53 under
// Ctrl and Alt, but Pause under Ctrl sends E0 46 and E0 C6 in place of its E1 sequence, and its
// repeat adds nothing.
TEST(LiveKeys, CtrlAltDelReachesTheGameAndCtrlPauseIsBreak) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(SDL_SCANCODE_LCTRL, false, out);
  keys.KeyDown(SDL_SCANCODE_LALT, false, out);
  keys.KeyDown(SDL_SCANCODE_DELETE, false, out);
  keys.KeyUp(SDL_SCANCODE_DELETE, out);
  keys.KeyUp(SDL_SCANCODE_LALT, out);
  keys.KeyDown(SDL_SCANCODE_PAUSE, false, out);
  keys.KeyDown(SDL_SCANCODE_PAUSE, true, out);
  keys.KeyUp(SDL_SCANCODE_PAUSE, out);
  keys.KeyUp(SDL_SCANCODE_LCTRL, out);
  EXPECT_EQ(out, (Bytes{0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}));
}

TEST(LiveKeys, LosingTheKeyboardLetsGoOfEverythingHeldOnce) {
  KeyTranslator keys(true);
  Bytes out;
  keys.KeyDown(SDL_SCANCODE_E, false, out);
  keys.KeyDown(SDL_SCANCODE_RIGHT, false, out);
  keys.KeyDown(SDL_SCANCODE_I, false, out);
  keys.KeyDown(SDL_SCANCODE_F11, false, out);
  keys.KeyDown(SDL_SCANCODE_D, false, out);
  keys.KeyUp(SDL_SCANCODE_D, out);
  // Drops the makes, and D's finished press, so that the next comparison sees only what ReleaseAll
  // writes.
  out.clear();
  keys.ReleaseAll(out);
  EXPECT_EQ(out, (Bytes{0x92, 0xCC, 0xE0, 0xCD}));
  out.clear();
  keys.ReleaseAll(out);
  // A release that arrives late, after ReleaseAll has already let go of the key, must not send a
  // second break.
  keys.KeyUp(SDL_SCANCODE_E, out);
  EXPECT_EQ(out, Bytes{});
  // The held shortcut was forgotten too: F11 works again at once.
  EXPECT_EQ(keys.KeyDown(SDL_SCANCODE_F11, false, out), Action::ToggleFullscreen);
}

// The key names the settings file is read with, kept without SDL, are SDL's:
// every place SDL names is found by its name in any case, and nothing else.
TEST(LiveKeys, KeyNamesAreSdlsOwn) {
  for (int place = 0; place < SDL_NUM_SCANCODES; ++place) {
    const std::string sdl = SDL_GetScancodeName(static_cast<SDL_Scancode>(place));
    EXPECT_EQ(std::string(KeyNameAt(place)), sdl) << place;
    // Places without a name were compared just above; there is no name to look up for them.
    if (sdl.empty()) continue;
    std::string lower = sdl, upper = sdl;
    // The cast to unsigned char comes first because tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {sdl, lower, upper})
      EXPECT_EQ(KeyPlaceByName(name), SDL_GetScancodeFromName(name.c_str())) << name;
  }
  // Near misses: a cut-off name, a trailing space, a number too high. The expected value is SDL's
  // own answer, so a text that does turn out to be a name is checked just as well.
  for (const char* unknown : {"", "Keypad", "Left ", "F25", "Lef", "\\"})
    EXPECT_EQ(KeyPlaceByName(unknown), SDL_GetScancodeFromName(unknown)) << unknown;
}

}  // namespace
}  // namespace zv::live
