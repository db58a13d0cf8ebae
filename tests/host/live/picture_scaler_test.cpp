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
  const Case cases[] = {{{1280, 960}, {2, 4}}, {{1440, 1080}, {2, 5}}, {{800, 600}, {1, 3}},
                        {{640, 200}, {1, 1}},  {{333, 250}, {1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.w << "x" << c.rect.h);
    PictureScaler scaler;
    scaler.Configure(c.rect, c.pre, IdentityShades());
    std::vector<uint32_t> px(static_cast<size_t>(c.rect.w) * c.rect.h, 999);
    std::vector<RowSpan> spans;
    scaler.Draw(video, false, px.data(), c.rect.w, spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first, 0);
    EXPECT_EQ(spans[0].last, c.rect.h);
    int worst = 0;
    for (int j = 0; j < c.rect.h; ++j) {
      const Sample row = SampleAt(j, c.rect.h, kPictureHeight, c.pre.h);
      for (int i = 0; i < c.rect.w; ++i) {
        const Sample col = SampleAt(i, c.rect.w, kPictureWidth, c.pre.w);
        const double g = row.share, f = col.share;
        const double want = ((1 - g) * ((1 - f) * Lit(video, col.first, row.first) + f * Lit(video, col.second, row.first)) +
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

// A picture changed in a few rows redraws those rows alone, to the same
// pixels as drawing it afresh; an unchanged one redraws nothing.
TEST(LivePictureScaler, RedrawsOnlyTheRowsThatChanged) {
  const Picture video = NoisePicture();
  const Size rect{1280, 960}, pre{2, 4};
  PictureScaler kept;
  kept.Configure(rect, pre, IdentityShades());
  std::vector<uint32_t> shown(static_cast<size_t>(rect.w) * rect.h);
  std::vector<RowSpan> spans;
  kept.Draw(video, false, shown.data(), rect.w, spans);
  kept.Draw(video, false, shown.data(), rect.w, spans);
  EXPECT_TRUE(spans.empty());

  Picture changed = video;
  changed[VideoRowOffset(57) + 3] ^= 0x10;
  changed[VideoRowOffset(199) + 79] ^= 0x01;
  kept.Draw(changed, false, shown.data(), rect.w, spans);
  PictureScaler fresh;
  fresh.Configure(rect, pre, IdentityShades());
  std::vector<uint32_t> want(shown.size());
  std::vector<RowSpan> all;
  fresh.Draw(changed, false, want.data(), rect.w, all);
  EXPECT_EQ(shown, want);
  // Picture row 57 covers output rows 273.6 to 278.4, 199 the last 4.8.
  int redrawn = 0;
  for (const RowSpan& span : spans) {
    EXPECT_TRUE((span.first >= 272 && span.last <= 280) || (span.first >= 954 && span.last == 960))
        << span.first << " to " << span.last;
    redrawn += span.last - span.first;
  }
  EXPECT_GE(redrawn, 10);
  EXPECT_LE(redrawn, 14);
}

TEST(LivePictureScaler, ShadesRunFromDarkToTheLitColour) {
  EXPECT_EQ(ArgbShades(0xFFFFB000)[0], kDark);
  EXPECT_EQ(ArgbShades(0xFFFFB000)[kFullShade], 0xFFFFB000u);
  EXPECT_EQ(ArgbShades(0xFFFFFFFF)[128], 0xFF808080u);
}

}  // namespace
}  // namespace zv::live
