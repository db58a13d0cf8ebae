#include <gtest/gtest.h>

#include <algorithm>

#include "sim/sim.h"
#include "support/rig.h"
#include "util/fixed.h"

namespace zv {
namespace {

class FlightMotion : public test::RigTest<test::Rig> {
 protected:
  void Place(int slot, uint16_t x, uint16_t y, int32_t vx, int32_t vy) {
    o.state[slot] = 1;
    o.x[slot] = o.drawnX[slot] = x;
    o.y[slot] = o.drawnY[slot] = y;
    o.vx[slot] = Whole(vx);
    o.vxFrac[slot] = Frac(vx);
    o.vy[slot] = Whole(vy);
    o.vyFrac[slot] = Frac(vy);
  }
};

constexpr int32_t Px(int pixels) { return pixels * 65536; }

TEST_F(FlightMotion, WrapsOntoThePlayfieldAtEveryEdgeAndAtHighSpeed) {
  struct Case {
    uint16_t x, y;
    int32_t vx, vy;
    uint16_t endX, endY;
  };
  const Case cases[] = {
      {631, 100, Px(1), 0, 8, 100},                                        // right edge
      {8, 100, Px(-1), 0, 631, 100},                                       // left edge
      {300, 191, 0, Px(1), 300, 8},                                        // bottom edge
      {300, 8, 0, Px(-1), 300, 191},                                       // top edge
      {8, 100, Px(-9), 0, 623, 100},                                       // below 0 wraps by the same period
      {300, 8, 0, Px(-9), 300, 183},    {631, 191, Px(9), Px(9), 16, 16},  // 640 and 200 come back inside too
      {8, 8, Px(-8), Px(-8), 624, 184},
  };
  for (const Case& c : cases) {
    Place(1, c.x, c.y, c.vx, c.vy);
    MoveObject(g, 1);
    EXPECT_EQ(o.x[1], c.endX) << "from " << c.x << "," << c.y;
    EXPECT_EQ(o.y[1], c.endY) << "from " << c.x << "," << c.y;
  }
}

TEST_F(FlightMotion, CarriesTheFractionIntoThePixel) {
  // x: 100 + 0.5 twice; y: 100 - 0.5 (whole -1, fraction 0x8000) twice.
  Place(3, 100, 100, Px(1) / 2, -Px(1) / 2);
  MoveObject(g, 3);
  EXPECT_EQ(o.x[3], 100);
  EXPECT_EQ(o.xFrac[3], 0x8000);
  EXPECT_EQ(o.y[3], 99);
  EXPECT_EQ(o.yFrac[3], 0x8000);
  MoveObject(g, 3);
  EXPECT_EQ(o.x[3], 101);
  EXPECT_EQ(o.xFrac[3], 0);
  EXPECT_EQ(o.y[3], 99);
  EXPECT_EQ(o.yFrac[3], 0);
}

TEST_F(FlightMotion, AsksForARedrawOnlyWhenThePixelChanges) {
  Place(2, 200, 100, Px(1) / 4, 0);
  MoveObject(g, 2);  // 200.25: same pixel
  EXPECT_EQ(o.redraw[2], 0);
  o.xFrac[2] = 0xF000;
  MoveObject(g, 2);  // 201
  EXPECT_EQ(o.redraw[2], 1);

  // Back on the drawn pixel: a redraw already asked for stays asked for...
  o.vx[2] = -1;
  o.vxFrac[2] = 0;
  MoveObject(g, 2);
  EXPECT_EQ(o.x[2], 200);
  EXPECT_EQ(o.redraw[2], 1);
  // ...but a move that lands on the drawn pixel does not ask by itself.
  o.redraw[2] = 0;
  o.x[2] = 201;
  MoveObject(g, 2);
  EXPECT_EQ(o.redraw[2], 0);

  // A change on y alone is enough.
  Place(4, 200, 100, 0, Px(1));
  MoveObject(g, 4);
  EXPECT_EQ(o.redraw[4], 1);
}

TEST_F(FlightMotion, ThrustIsAnEighthOfTheTableRoundedDown) {
  EXPECT_EQ(ThrustX(0), 4095);
  EXPECT_EQ(ThrustY(0), 0);
  EXPECT_EQ(ThrustX(128), -4096);  // high word 0xFFFF, low word 0xF000
  EXPECT_EQ(Frac(ThrustX(128)), 0xF000);
  EXPECT_EQ(ThrustY(64), 4095);
  EXPECT_EQ(ThrustY(192), -4096);
  EXPECT_EQ(ThrustX(64), 0);
}

TEST_F(FlightMotion, GravityPullsEightPerPixelTowardTheCentre) {
  Place(0, 160, 50, 0, 0);
  ApplyGravity(g, 0);
  EXPECT_EQ(Join(o.vx[0], o.vxFrac[0]), 8 * 159);
  EXPECT_EQ(Join(o.vy[0], o.vyFrac[0]), 8 * 49);
  Place(9, 631, 191, 0, 0);
  ApplyGravity(g, 9);
  EXPECT_EQ(Join(o.vx[9], o.vxFrac[9]), -8 * 312);
  EXPECT_EQ(Join(o.vy[9], o.vyFrac[9]), -8 * 92);
}

// Gravity under the match tick, planet not shown: a ship released at rest
// swings through the centre and comes back in about 569 ticks.
TEST_F(FlightMotion, GravitySwingsAShipAroundTheCentreWithAFixedPeriod) {
  g.worldFlags = 0x02;
  g.objects.shield[0] = 31;
  Place(0, 160, 99, 0, 0);
  int maxX = 0;
  int returnTick = 0;  // where it turns back on the near side
  for (int t = 1; t <= 700 && returnTick == 0; ++t) {
    const bool wasBack = Join(o.vx[0], o.vxFrac[0]) < 0;
    MatchTick(g);
    maxX = std::max<int>(maxX, o.x[0]);
    if (wasBack && Join(o.vx[0], o.vxFrac[0]) >= 0) returnTick = t;
    EXPECT_EQ(o.y[0], 99);
  }
  EXPECT_NEAR(maxX, 478, 2);
  EXPECT_NEAR(returnTick, 569, 3);
  EXPECT_NEAR(o.x[0], 160, 1);

  // At the centre nothing pulls.
  Place(0, 319, 99, 0, 0);
  for (int t = 0; t < 600; ++t) MatchTick(g);
  EXPECT_EQ(o.x[0], 319);
  EXPECT_EQ(o.y[0], 99);
  EXPECT_EQ(Join(o.vx[0], o.vxFrac[0]), 0);
}

}  // namespace
}  // namespace zv
