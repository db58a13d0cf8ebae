/*
 * Checks how characters, strings and numbers are drawn and where the pen stands afterwards. Glyphs
 * are XORed, so a second drawing erases the first, and the status letters toggle in the same way.
 */
#include <gtest/gtest.h>

#include <string>

#include "gfx/gfx.h"
#include "support/rig.h"

namespace zv {
namespace {

// The bounds are inclusive. An empty rectangle such as 0 to -1 leaves every pixel outside, which
// turns the call into a test for anything lit at all.
bool LitOutside(const std::array<uint8_t, kVideoBytes>& v, int x0, int x1, int y0, int y1) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if ((x < x0 || x > x1 || y < y0 || y > y1) && PixelLit(v, x, y)) return true;
    }
  }
  return false;
}

TEST(Text, ALetterStaysInItsCellAndErasesItself) {
  test::Rig rig;
  const Pen end = DrawChar(rig.screen(), 'A', {10, 8});
  EXPECT_EQ(end, (Pen{20, 8}));
  EXPECT_FALSE(LitOutside(rig.video(), 7, 14, 4, 10));
  EXPECT_TRUE(LitOutside(rig.video(), 0, -1, 0, -1));  // something is lit
  DrawChar(rig.screen(), 'A', {10, 8});
  EXPECT_EQ(rig.video(), (std::array<uint8_t, kVideoBytes>{}));
}

TEST(Text, PenMovesAndWraps) {
  struct Case {
    Pen start;
    std::string text;
    Pen end;
  };
  const std::string sixtyFour(64, 'x');
  // A letter moves the pen 10 and a line is 8 high. 64 letters make 640, which wraps to x 0 one
  // line down, and y 200 wraps to 0. From 635 the pen goes to 645, so x 5. The literal after \x1F
  // is split because the a would otherwise be read as another hex digit.
  const Case cases[] = {
      {{0, 184}, sixtyFour, {0, 192}},
      {{0, 192}, sixtyFour, {0, 0}},
      {{10, 32}, "ab\r\ncde", {40, 40}},
      {{100, 50}, "", {100, 50}},
      {{100, 50},
       "\x1F"
       "a",
       {115, 50}},
      {{635, 50}, "a", {5, 58}},
  };
  for (const Case& c : cases) {
    test::Rig rig;
    EXPECT_EQ(DrawText(rig.screen(), c.start, c.text.c_str()), c.end) << c.text;
  }
}

TEST(Text, NumbersInDecimalWithoutLeadingZeros) {
  struct Case {
    uint16_t value;
    const char* digits;
  };
  for (const Case& c : {Case{0, "0"}, Case{10, "10"}, Case{65535, "65535"}, Case{907, "907"}}) {
    test::Rig number, text;
    const Pen a = DrawNumber(number.screen(), {50, 50}, c.value);
    const Pen b = DrawText(text.screen(), {50, 50}, c.digits);
    EXPECT_EQ(a, b) << c.value;
    EXPECT_EQ(number.video(), text.video()) << c.value;
  }
}

TEST(Text, StatusLettersToggleTheirBitsAndPictures) {
  test::Rig rig;
  ToggleIndicator(rig.game, Indicator::RightE);
  EXPECT_EQ(rig.game.indicatorBits, 0x08);
  EXPECT_FALSE(LitOutside(rig.video(), 627, 634, 188, 194));
  ToggleIndicator(rig.game, Indicator::RightE);
  EXPECT_EQ(rig.game.indicatorBits, 0);
  EXPECT_EQ(rig.video(), (std::array<uint8_t, kVideoBytes>{}));
}

}  // namespace
}  // namespace zv
