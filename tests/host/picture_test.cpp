/*
 * Checks the steps that take a 640 x 200 one-bit picture to the screen: where it sits in the
 * output, how often its pixels are repeated beforehand, and what the enlarged buffer holds. The
 * first two are tables of sizes with exact answers. The expansion runs on a real buffer and
 * compares each visible pixel.
 */
#include "host/picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv {
namespace {

TEST(Picture, ThePictureIsTheLargestFittingRectangleCentred) {
  struct Case {
    Size out;
    bool square;
    Rect want;
  };
  // Without `square` the shape is 4:3, and an odd margin rounds down: 1001 - 800 leaves 201, so x
  // is 100.
  const Case cases[] = {
      {{1280, 960}, false, {0, 0, 1280, 960}},
      {{1920, 1080}, false, {240, 0, 1440, 1080}},  // pillarbox
      {{1000, 1000}, false, {0, 125, 1000, 750}},   // letterbox
      {{1001, 600}, false, {100, 0, 800, 600}},
      {{1920, 1080}, true, {0, 240, 1920, 600}},   // 3 x 640 x 200
      {{1279, 1000}, true, {319, 400, 640, 200}},  // whole multiples only
      {{320, 480}, true, {0, 190, 320, 100}},      // smaller than one: fit the shape
      {{0, 0}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out.w << "x" << c.out.h << (c.square ? " square" : ""));
    const Rect got = PictureRect(c.out, c.square);
    EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.w << "x" << got.h;
  }
}

TEST(Picture, PrescaleIsTheWholePartOfTheScaleWithinTheTextureLimit) {
  struct Case {
    Rect rect;
    Size maxTexture, want;
  };
  // Each axis has its own factor: 1440 / 640 = 2.25 gives 2, and 1080 / 200 = 5.4 gives 5. For
  // 5760 x 4320 the quotients 9 and 21 are held to 3 and 8, though the texture has room for more.
  const Case cases[] = {
      {{0, 0, 1440, 1080}, {16384, 16384}, {2, 5}},
      {{0, 0, 320, 240}, {16384, 16384}, {1, 1}},
      {{0, 0, 5760, 4320}, {16384, 16384}, {3, 8}},
      {{0, 0, 2880, 2160}, {2048, 1024}, {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.w << "x" << c.rect.h << " within " << c.maxTexture.w << "x"
                                    << c.maxTexture.h);
    const Size got = Prescale(c.rect, c.maxTexture);
    EXPECT_EQ(got, c.want) << got.w << "x" << got.h;
  }
}

TEST(Picture, ExpandDrawsEachLitPixelAsABlockAndLeavesTheRowsSlack) {
  // Even rows start at 0 and odd rows at 0x2000, 80 bytes each, top bit leftmost: 0x40 in byte 81
  // is row 2, x = 8 + 1.
  Picture video{};
  video[0] = 0x80;                      // (0,0)
  video[0x2000] = 0x01;                 // (7,1)
  video[0x2000 + 80 * 99 + 79] = 0x01;  // (639,199)
  video[80 + 1] = 0x40;                 // (9,2)
  const Size pre{2, 3};
  const int pitch = 640 * pre.w + 6;
  // The pitch counts pixels, not bytes: 1286 a row, of which 1280 are drawn.
  std::vector<uint32_t> px(static_cast<size_t>(pitch) * 200 * pre.h, 0x12345678);
  ExpandPicture(video, pre, LitColour(1), px.data(), pitch);
  int lit = 0, wrong = 0;
  for (int y = 0; y < 200 * pre.h; ++y)
    for (int x = 0; x < 640 * pre.w; ++x) {
      const uint32_t p = px[static_cast<size_t>(y) * pitch + x];
      const int sx = x / pre.w, sy = y / pre.h;
      const bool want =
          (sx == 0 && sy == 0) || (sx == 7 && sy == 1) || (sx == 639 && sy == 199) || (sx == 9 && sy == 2);
      if (p != (want ? 0xFF33FF33u : kDark) && ++wrong <= 20) ADD_FAILURE() << "pixel (" << x << "," << y << ")";
      lit += want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(lit, 4 * pre.w * pre.h);
  EXPECT_EQ(px[640 * pre.w], 0x12345678u);
}

TEST(Picture, PaletteColours) {
  EXPECT_EQ(LitColour(0), 0xFFFFFFFFu);  // white
  EXPECT_EQ(LitColour(2), 0xFFFFB000u);  // amber
  EXPECT_EQ(LitColour(9), 0xFFFFFFFFu);  // out of range: white
}

}  // namespace
}  // namespace zv
