/*
 * Checks the angle functions against literal values, with 256 steps to the circle, so 64 is a
 * quarter turn.
 */
#include <gtest/gtest.h>

#include "util/angles.h"
#include "util/fixed.h"

namespace zv {
namespace {

// Entries 153 and 253 are each one away from the rounded sine, which would be -18868 and -2410; a
// table computed afresh would fail here.
TEST(Angles, SineTableLandmarksAndItsTwoOddEntries) {
  EXPECT_EQ(Sine(0), 0);
  EXPECT_EQ(Sine(1), 804);
  EXPECT_EQ(Sine(32), 23170);
  EXPECT_EQ(Sine(64), 32767);
  EXPECT_EQ(Sine(128), 0);
  EXPECT_EQ(Sine(192), -32767);
  EXPECT_EQ(Sine(153), -18867);
  EXPECT_EQ(Sine(253), -2411);
  EXPECT_EQ(Cosine(0), 32767);
  EXPECT_EQ(Cosine(192), 0);
}

// The scale is four times the cosine: 4 * 32767 is 0x1FFFC, and its negative is 0xFFFE0004.
TEST(Angles, ScaledCosineIsAbout2PixelsIn16Point16) {
  EXPECT_EQ(Whole(ScaledCosine(0)), 1);
  EXPECT_EQ(Frac(ScaledCosine(0)), 0xFFFC);
  EXPECT_EQ(static_cast<uint16_t>(Whole(ScaledCosine(128))), 0xFFFE);
  EXPECT_EQ(Frac(ScaledCosine(128)), 0x0004);
}

TEST(Angles, AimAngleTable) {
  struct Case {
    int16_t dx, dy;
    uint8_t angle;
  };
  // Angles are cut to whole steps within an eighth of the circle, then mirrored: (100, 30) gives
  // 11, (30, 100) gives 64 - 11 = 53, and (300, -7) gives 0, not 255. Two equal points give 32.
  const Case cases[] = {
      {10, 0, 0},      {0, 0, 32},       {0, 10, 64},   {10, 10, 32},   {-10, 0, 128}, {-10, 10, 96},
      {0, -10, 192},   {-10, -10, 160},  {100, 30, 11}, {10, -10, 224}, {30, 100, 53}, {-100, 30, 117},
      {100, -30, 245}, {-30, -100, 181}, {90, 89, 31},  {89, 90, 33},   {300, -7, 0},  {5, 3, 22},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AimAngle(c.dx, c.dy), c.angle) << "dx " << c.dx << " dy " << c.dy;
  }
}

}  // namespace
}  // namespace zv
