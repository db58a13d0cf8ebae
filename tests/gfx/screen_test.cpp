/*
 * Draws pixels, sprites, planet frames and stars into a test rig's display memory and checks which
 * pixels end up lit. Pixels, sprites and stars are XORed, so drawing the same thing twice must
 * give back an empty buffer, while a planet frame overwrites its square. Comparing the whole
 * buffer also covers bytes that belong to no visible pixel.
 */
#include <gtest/gtest.h>

#include <array>

#include "gfx/screen.h"
#include "support/rig.h"
#include "state/random.h"

namespace zv {
namespace {

constexpr std::array<uint16_t, 16> kFullSquare = [] {
  std::array<uint16_t, 16> rows{};
  rows.fill(0xFFFF);
  return rows;
}();

TEST(Screen, XorPixelFlipsTheBitOfItsBank) {
  struct Case {
    uint16_t x, y;
    size_t byte;
    uint8_t bit;
  };
  // Even rows lie in the first 8192 bytes and odd rows after them, 80 bytes to a row. For (639,
  // 199) that gives 8192 + 99 * 80 + 79 = 16191, and 639 % 8 = 7 picks the lowest bit, 0x01.
  const Case cases[] = {{639, 199, 16191, 0x01}, {0, 1, 8192, 0x80}, {9, 2, 81, 0x40}, {0, 0, 0, 0x80}};
  for (const Case& c : cases) {
    test::Rig rig;
    XorPixel(rig.screen(), c.x, c.y);
    EXPECT_EQ(rig.video()[c.byte], c.bit) << c.x << "," << c.y;
    XorPixel(rig.screen(), c.x, c.y);
    EXPECT_EQ(rig.video()[c.byte], 0);
  }
}

TEST(Screen, SpritesArePlacedByHalfTheirRows) {
  test::Rig rig;
  XorSprite(rig.screen(), 8, 8, 16, kFullSquare.data());
  EXPECT_TRUE(PixelLit(rig.video(), 0, 0));
  EXPECT_TRUE(PixelLit(rig.video(), 15, 15));
  EXPECT_FALSE(PixelLit(rig.video(), 16, 15));
  EXPECT_FALSE(PixelLit(rig.video(), 15, 16));
  XorSprite(rig.screen(), 8, 8, 16, kFullSquare.data());
  EXPECT_EQ(rig.video(), (std::array<uint8_t, kVideoBytes>{}));

  // Half the row count, here 4, comes off x as well as y, though the image stays 16 pixels wide:
  // it covers x 0 to 15 and y 0 to 7.
  XorSprite(rig.screen(), 4, 4, 8, kFullSquare.data());
  EXPECT_TRUE(PixelLit(rig.video(), 0, 0));
  EXPECT_TRUE(PixelLit(rig.video(), 15, 7));
  EXPECT_FALSE(PixelLit(rig.video(), 0, 8));
}

TEST(Screen, AnImageAtTheRightEdgeLightsNothingBeyondIt) {
  test::Rig rig;
  std::array<uint16_t, 8> left8{};
  // Only the high byte is set, so pixels 627 to 634 light up while the 16-pixel cell runs on to
  // 642, past the last column.
  left8.fill(0xFF00);
  XorSprite(rig.screen(), 631, 100, 8, left8.data());  // cell from pixel 627: byte 78, shift 3
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) lit += PixelLit(rig.video(), x, y);
  }
  // 8 rows of 8 pixels. A bit carried over into the start of another row would raise the count.
  EXPECT_EQ(lit, 64);
  for (int y = 96; y < 104; ++y) EXPECT_TRUE(PixelLit(rig.video(), 634, y) && PixelLit(rig.video(), 627, y));
}

// The display memory repeats every 16 KB: a sprite whose rows run past the
// end of the buffer wraps to its start instead of writing outside it.
TEST(Screen, ASpriteNearTheTopWrapsInsideTheBuffer) {
  test::Rig rig;
  XorSprite(rig.screen(), 100, 6, 16, kFullSquare.data());  // starts at row 198
  EXPECT_TRUE(PixelLit(rig.video(), 92, 198));
  EXPECT_TRUE(PixelLit(rig.video(), 92, 199));
  XorSprite(rig.screen(), 100, 6, 16, kFullSquare.data());
  EXPECT_EQ(rig.video(), (std::array<uint8_t, kVideoBytes>{}));
}

TEST(Screen, PlanetFramesReplaceTheirSquare) {
  struct Case {
    uint16_t x, y;
    int left, top;
  };
  // The left edge is x - 16 rounded down to a whole byte: 319 - 16 = 303 becomes 296. The top is
  // just y - 16, so 99 gives 83.
  for (const Case& c : {Case{319, 99, 296, 83}, Case{592, 24, 576, 8}}) {
    test::Rig rig;
    // On a lit background an XORed frame would leave its blank row 0 lit, so this tells replacing
    // from XORing.
    rig.video().fill(0xFF);
    DrawPlanetFrame(rig.screen(), c.x, c.y, 3);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= c.left && x < c.left + 32 && y >= c.top && y < c.top + 32;
        if (!inside) {
          ASSERT_TRUE(PixelLit(rig.video(), x, y)) << x << "," << y;
        }
      }
    }
    for (int x = c.left; x < c.left + 32; ++x) EXPECT_FALSE(PixelLit(rig.video(), x, c.top)) << "row 0 is blank";
    auto once = rig.video();
    DrawPlanetFrame(rig.screen(), c.x, c.y, 19);  // 19 and 3 are the same frame
    EXPECT_EQ(rig.video(), once);
  }
}

TEST(Screen, TwoStarFieldsFromOneStateCancel) {
  test::Rig rig;
  const RandomState start = rig.game.rng;
  DrawStars(rig.game);
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (!PixelLit(rig.video(), x, y)) continue;
      ++lit;
      ASSERT_TRUE(x >= 8 && x <= 631 && y >= 8 && y <= 191);
    }
  }
  EXPECT_GT(lit, 400);
  // Two stars on one pixel cancel each other, so fewer than 512 may stay lit.
  EXPECT_LE(lit, 512);
  rig.game.rng = start;
  DrawStars(rig.game);
  EXPECT_EQ(rig.video(), (std::array<uint8_t, kVideoBytes>{}));
}

}  // namespace
}  // namespace zv
