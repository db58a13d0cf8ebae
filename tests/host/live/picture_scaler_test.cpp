#include "host/live/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv::live {
namespace {

// A picture of pseudo-random bits.
Picture NoisePicture() {
  Picture video{};
  uint32_t seed = 12345;
  for (uint8_t& b : video) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return video;
}

// Pixel values that are the shade itself, 0 to kFullShade.
ShadeRamp IdentityShades() {
  ShadeRamp identity{};
  for (int k = 0; k <= kFullShade; ++k) identity[static_cast<size_t>(k)] = static_cast<uint32_t>(k);
  return identity;
}

int Lit(const Picture& video, int x, int y) {
  return (video[VideoRowOffset(y) + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

// Where output pixel i of `out` samples `count` picture pixels of `pre`
// texels each: the two picture pixels and the second's share.
struct Sample {
  int first, second;
  double share;
};
Sample SampleAt(int i, int out, int count, int pre) {
  const double texels = static_cast<double>(count) * pre;
  const double u = std::clamp((i + 0.5) * texels / out - 0.5, 0.0, texels - 1);
  const int t0 = static_cast<int>(u);
  const int t1 = std::min(t0 + 1, static_cast<int>(texels) - 1);
  return {t0 / pre, t1 / pre, u - t0};
}

// The scaler against linear filtering worked out in floating point, for
// enlargements, an exact size and a reduction.
TEST(LivePictureScaler, MatchesLinearFilteringWithinTwoSteps) {
  const Picture video = NoisePicture();
  struct Case {
    Size rect, pre;
  };
  const Case cases[] = {
      {{1280, 960}, {2, 4}}, {{1440, 1080}, {2, 5}}, {{800, 600}, {1, 3}}, {{640, 200}, {1, 1}}, {{333, 250}, {1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.w << "x" << c.rect.h);
    PictureScaler scaler;
    scaler.Configure(c.rect, c.pre, IdentityShades());
    std::vector<uint32_t> px(static_cast<size_t>(c.rect.w) * c.rect.h, 999);
    std::vector<DrawnRect> rects;
    scaler.Draw(video, false, px.data(), c.rect.w, rects);
    EXPECT_EQ(rects, (std::vector<DrawnRect>{{0, 0, c.rect.w, c.rect.h}}));
    int worst = 0;
    for (int j = 0; j < c.rect.h; ++j) {
      const Sample row = SampleAt(j, c.rect.h, kPictureHeight, c.pre.h);
      for (int i = 0; i < c.rect.w; ++i) {
        const Sample col = SampleAt(i, c.rect.w, kPictureWidth, c.pre.w);
        const double g = row.share, f = col.share;
        const double want =
            ((1 - g) * ((1 - f) * Lit(video, col.first, row.first) + f * Lit(video, col.second, row.first)) +
             g * ((1 - f) * Lit(video, col.first, row.second) + f * Lit(video, col.second, row.second))) *
            kFullShade;
        worst = std::max(worst, std::abs(static_cast<int>(px[static_cast<size_t>(j) * c.rect.w + i]) -
                                         static_cast<int>(std::lround(want))));
      }
    }
    // Each of the two weights is taken to the nearest 256th: two steps at most.
    EXPECT_LE(worst, 2);
  }
}

// A picture changed in a few bytes redraws the columns those bytes show, in
// the rows their picture rows cover, to the same pixels as drawing it
// afresh; an unchanged one redraws nothing.
TEST(LivePictureScaler, RedrawsOnlyThePartsThatChanged) {
  const Picture video = NoisePicture();
  const Size rect{1280, 960}, pre{2, 4};
  PictureScaler kept;
  kept.Configure(rect, pre, IdentityShades());
  std::vector<uint32_t> shown(static_cast<size_t>(rect.w) * rect.h);
  std::vector<DrawnRect> rects;
  kept.Draw(video, false, shown.data(), rect.w, rects);
  kept.Draw(video, false, shown.data(), rect.w, rects);
  EXPECT_TRUE(rects.empty());

  Picture changed = video;
  changed[VideoRowOffset(57) + 3] ^= 0x10;
  changed[VideoRowOffset(199) + 79] ^= 0x01;
  kept.Draw(changed, false, shown.data(), rect.w, rects);
  PictureScaler fresh;
  fresh.Configure(rect, pre, IdentityShades());
  std::vector<uint32_t> want(shown.size());
  std::vector<DrawnRect> all;
  fresh.Draw(changed, false, want.data(), rect.w, all);
  EXPECT_EQ(shown, want);
  // Byte 3 shows columns 48 to 64, byte 79 the last 16; picture row 57
  // covers output rows 273.6 to 278.4, 199 the last 4.8.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].x, 48);
  EXPECT_EQ(rects[0].w, 16);
  EXPECT_TRUE(rects[0].y >= 272 && rects[0].y + rects[0].h <= 280) << rects[0].y << " +" << rects[0].h;
  EXPECT_GE(rects[0].h, 5);
  EXPECT_EQ(rects[1], (DrawnRect{1264, 955, 16, 5}));
}

// Over many frames of random changes (sprites, whole rows, bytes scattered
// over most of a row, nothing) and many sizes (the table of whole scales,
// enlargements and reductions with weights, rows apart by more than their
// width): drawing only the changes gives each frame exactly the pixels of
// a fresh whole drawing, every pixel that changed lies in a rectangle given,
// and nothing outside the picture's rectangle is touched.
TEST(LivePictureScaler, DrawingChangesEqualsDrawingAfresh) {
  const Size sizes[] = {{1280, 960}, {1920, 1440}, {640, 480},  {1440, 1080}, {1000, 750},
                        {333, 250},  {640, 200},   {1280, 400}, {97, 73},     {2}};
  uint32_t seed = 2024;
  auto random = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (const Size size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    const Size pre = Prescale({0, 0, size.w, size.h}, {});
    const int pitch = size.w + 3;
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    PictureScaler kept, fresh;
    kept.Configure(size, pre, IdentityShades());
    std::vector<uint32_t> shown(static_cast<size_t>(pitch) * size.h, kUntouched), want(shown.size(), kUntouched);
    std::vector<DrawnRect> rects;
    Picture video{};
    for (int frame = 0; frame < 40; ++frame) {
      const uint32_t kind = random(10);
      if (kind == 0) {  // a whole row
        const size_t at = VideoRowOffset(static_cast<int>(random(kPictureHeight)));
        for (size_t b = 0; b < kRowBytes; ++b) video[at + b] = static_cast<uint8_t>(random(256));
      } else if (kind == 1) {  // bytes all over most of a row
        const size_t at = VideoRowOffset(static_cast<int>(random(kPictureHeight)));
        for (size_t b = 0; b < kRowBytes; b += 1 + random(2)) video[at + b] ^= static_cast<uint8_t>(1 + random(255));
      } else if (kind != 2) {  // sprites
        for (uint32_t n = random(8); n > 0; --n) {
          const int y0 = static_cast<int>(random(kPictureHeight)), x0 = static_cast<int>(random(kRowBytes));
          const int h = 1 + static_cast<int>(random(12)), w = 1 + static_cast<int>(random(4));
          for (int y = y0; y < std::min(y0 + h, kPictureHeight); ++y)
            for (int x = x0; x < std::min(x0 + w, static_cast<int>(kRowBytes)); ++x)
              video[VideoRowOffset(y) + static_cast<size_t>(x)] ^= static_cast<uint8_t>(random(256));
        }
      }
      const std::vector<uint32_t> before = shown;
      kept.Draw(video, false, shown.data(), pitch, rects);
      fresh.Configure(size, pre, IdentityShades());
      std::vector<DrawnRect> all;
      fresh.Draw(video, false, want.data(), pitch, all);
      ASSERT_EQ(shown, want) << "frame " << frame;
      std::vector<bool> inRect(shown.size(), false);
      for (const DrawnRect& r : rects) {
        ASSERT_TRUE(r.x >= 0 && r.w > 0 && r.x + r.w <= size.w && r.y >= 0 && r.h > 0 && r.y + r.h <= size.h)
            << r.x << "," << r.y << " " << r.w << "x" << r.h;
        for (int y = r.y; y < r.y + r.h; ++y)
          for (int x = r.x; x < r.x + r.w; ++x) inRect[static_cast<size_t>(y) * pitch + x] = true;
      }
      for (size_t i = 0; i < shown.size(); ++i) {
        if (!inRect[i]) {
          ASSERT_EQ(shown[i], before[i]) << "frame " << frame << ", pixel " << i;
        }
      }
      for (int y = 0; y < size.h; ++y)
        for (int x = size.w; x < pitch; ++x) ASSERT_EQ(shown[static_cast<size_t>(y) * pitch + x], kUntouched);
    }
  }
}

TEST(LivePictureScaler, ShadesRunFromDarkToTheLitColour) {
  EXPECT_EQ(ArgbShades(0xFFFFB000)[0], kDark);
  EXPECT_EQ(ArgbShades(0xFFFFB000)[kFullShade], 0xFFFFB000u);
  EXPECT_EQ(ArgbShades(0xFFFFFFFF)[128], 0xFF808080u);
}

}  // namespace
}  // namespace zv::live
