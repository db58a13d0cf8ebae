/*
 * Checks the shield and energy bars and the S and E letters beside them by reading back the lit
 * pixels of the display. The bar tests set values in the game state, call DrawStatusBars and scan
 * rows 184 and 192; several draw twice, because a bar is written over what the last drawing left
 * there. The letters are toggled instead, each together with its bit in indicatorBits.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "program/program.h"
#include "gfx/gfx.h"
#include "gfx/screen.h"
#include "support/rig.h"

namespace zv {
namespace {

constexpr int kShieldRow = 184;
constexpr int kEnergyRow = 192;

class FlightStatusBars : public test::RigTest<> {
 protected:
  // Takes the address from the screen's own Row, so the caller need not know how rows are laid out
  // in memory.
  void FillRow(int y, uint8_t bits) {
    const Screen s = rig.screen();
    for (uint32_t i = 0; i < kRowBytes; ++i) s.Store(s.Row(static_cast<uint16_t>(y)) + i, bits);
  }
  // The first pixel in [from, to] of row y that is not `lit`, or -1.
  int FirstOther(int y, int from, int to, bool lit) {
    // An empty range, from > to, gives -1 as well; the case for value 0 relies on this for its
    // missing lit part.
    for (int x = from; x <= to; ++x) {
      if (PixelLit(rig.video(), x, y) != lit) return x;
    }
    return -1;
  }
};

TEST_F(FlightStatusBars, BarsAreAsLongAsTheirValuesAndDarkenTheRestOfTwoWords) {
  struct Side {
    int litFrom, litTo;    // empty when from > to
    int darkFrom, darkTo;  // the written stretch beyond the bar
  };
  struct Case {
    int8_t v;
    Side left, right;
  };
  // A bar is v pixels long, and the written stretch is v / 16 full words plus two more. For 31 on
  // the left that is 16 + 32 = 48 pixels from 24: lit to 54, dark to 71. The right bar is the
  // mirror image and grows leftward from 615.
  const Case cases[] = {
      {0, {24, 23, 24, 55}, {616, 615, 584, 615}},
      {16, {24, 39, 40, 71}, {600, 615, 568, 599}},
      {31, {24, 54, 55, 71}, {585, 615, 568, 584}},
      {127, {24, 150, 151, 167}, {489, 615, 472, 488}},
  };
  for (const Case& c : cases) {
    // The rows start fully lit so that the pixels a drawing darkens stand out from those it never
    // touches.
    for (int row : {kShieldRow, kEnergyRow}) FillRow(row, 0xFF);
    o.shield[0] = o.energy[0] = o.shield[8] = o.energy[8] = c.v;
    DrawStatusBars(g);
    for (int row : {kShieldRow, kEnergyRow}) {
      for (const Side& side : {c.left, c.right}) {
        const int lo = std::min(side.litFrom, side.darkFrom), hi = std::max(side.litTo, side.darkTo);
        EXPECT_EQ(FirstOther(row, side.litFrom, side.litTo, true), -1) << "v " << int{c.v} << " row " << row;
        EXPECT_EQ(FirstOther(row, side.darkFrom, side.darkTo, false), -1) << "v " << int{c.v} << " row " << row;
        EXPECT_TRUE(PixelLit(rig.video(), lo - 1, row)) << "v " << int{c.v} << " untouched left of " << lo;
        EXPECT_TRUE(PixelLit(rig.video(), hi + 1, row)) << "v " << int{c.v} << " untouched right of " << hi;
      }
      EXPECT_EQ(FirstOther(row - 1, 0, 639, false), -1) << "only the bar rows";
    }
  }
}

// Both drawings see the same energy[0], so any difference in the picture must come from one of the
// three negative values, which include the lowest, -128.
TEST_F(FlightStatusBars, ANegativeValueLeavesItsBarAsLastDrawn) {
  DrawStatusBars(g);
  const auto before = rig.video();
  o.shield[0] = -1;
  o.energy[8] = -2;
  o.shield[8] = static_cast<int8_t>(0x80);
  DrawStatusBars(g);
  EXPECT_EQ(rig.video(), before);
}

TEST_F(FlightStatusBars, AShorterBarLeavesTheFarPartOfTheLongerOne) {
  o.shield[0] = 127;
  DrawStatusBars(g);
  o.shield[0] = 20;
  DrawStatusBars(g);
  // The value 20 writes one full word and two more, pixels 24 to 71, of which 20 are lit. Pixels
  // 72 to 150 are still those of the 127 bar.
  EXPECT_EQ(FirstOther(kShieldRow, 24, 43, true), -1);
  EXPECT_EQ(FirstOther(kShieldRow, 44, 71, false), -1);
  EXPECT_EQ(FirstOther(kShieldRow, 72, 150, true), -1);
  EXPECT_EQ(FirstOther(kShieldRow, 151, 200, false), -1);
}

TEST_F(FlightStatusBars, IndicatorLettersSitBesideTheBarsAndToggleBack) {
  struct Place {
    Indicator which;
    int x0, x1, y0, y1;
  };
  const Place places[] = {{Indicator::LeftS, 7, 14, 180, 186},
                          {Indicator::RightS, 627, 634, 180, 186},
                          {Indicator::LeftE, 7, 14, 188, 194},
                          {Indicator::RightE, 627, 634, 188, 194}};
  for (const Place& p : places) {
    rig.video().fill(0);
    g.indicatorBits = 0;
    ToggleIndicator(g, p.which);
    // The enumerator's value is the number of its bit, so reordering Indicator changes
    // indicatorBits.
    EXPECT_EQ(g.indicatorBits, 1u << static_cast<int>(p.which));
    int inside = 0, outside = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (!PixelLit(rig.video(), x, y)) continue;
        (x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1 ? inside : outside) += 1;
      }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    ToggleIndicator(g, p.which);
    EXPECT_EQ(g.indicatorBits, 0);
    EXPECT_TRUE(std::all_of(rig.video().begin(), rig.video().end(), [](uint8_t b) { return b == 0; }));
  }
}

}  // namespace
}  // namespace zv
