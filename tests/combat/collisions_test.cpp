#include <gtest/gtest.h>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "gfx/gfx.h"
#include "support/rig.h"
#include "util/fixed.h"

namespace zv {
namespace {

// Ships far apart and out of the planet's box; torpedoes placed by hand,
// drawn as a launch would leave them.
class FlightCollisions : public test::RigTest<> {
 protected:
  FlightCollisions() {
    Put(0, 100, 40);
    Put(8, 500, 150);
  }
  void Put(int slot, uint16_t x, uint16_t y) {
    o.x[slot] = x;
    o.y[slot] = y;
  }
  void Torpedo(int slot, uint16_t x, uint16_t y) {
    o.state[slot] = 1;
    o.energy[slot] = 40;
    Put(slot, x, y);
    o.drawnX[slot] = x;
    o.drawnY[slot] = y;
    ToggleObject(g, slot);
    o.redraw[slot] = 1;
  }
  bool Exploding(int slot) const { return o.state[slot] < 0; }
};

TEST_F(FlightCollisions, TorpedoHitsAShipInsideItsEightPixelBoxOnly) {
  struct Case {
    int dx, dy;
    bool hit;
  };
  const Case cases[] = {{7, 7, true},  {-7, -7, true}, {0, 0, true},   {8, 0, false},
                        {0, 8, false}, {-8, 3, false}, {3, -8, false}, {7, -7, true}};
  for (const Case& c : cases) {
    o = MatchTemplate;
    Put(0, 100, 40);
    Put(8, 500, 150);
    Torpedo(3, static_cast<uint16_t>(500 + c.dx), static_cast<uint16_t>(150 + c.dy));
    CheckCollisions(g);
    EXPECT_EQ(Exploding(3), c.hit) << c.dx << "," << c.dy;
    EXPECT_EQ(o.shield[8], c.hit ? 27 : 31) << c.dx << "," << c.dy;
    if (c.hit) {
      EXPECT_EQ(o.drawn[3], 0) << "erased";
      EXPECT_EQ(o.redraw[3], 0);
    }
  }
}

TEST_F(FlightCollisions, EveryTorpedoInTheBoxCountsEvenTheShipsOwn) {
  Torpedo(10, 104, 44);
  Torpedo(15, 96, 36);
  Torpedo(2, 100, 46);  // the left ship's own
  CheckCollisions(g);
  EXPECT_TRUE(Exploding(10));
  EXPECT_TRUE(Exploding(15));
  EXPECT_TRUE(Exploding(2));
  EXPECT_EQ(o.shield[0], 31 - 12);

  // A shield already gone still takes hits in the same pass.
  o = MatchTemplate;
  Put(0, 100, 40);
  o.shield[0] = 3;
  Torpedo(9, 100, 40);
  Torpedo(11, 101, 41);
  CheckCollisions(g);
  EXPECT_EQ(o.shield[0], -5);
}

TEST_F(FlightCollisions, TorpedoesOfTheTwoPlayersDestroyEachOtherAfterTheShipTests) {
  // Slot 9 sits on the right ship and inside slot 1's 6-pixel box: the ship
  // takes it first, so slot 1 survives.
  Torpedo(9, 506, 150);
  Torpedo(1, 511, 150);  // 11 from the ship, 5 from slot 9
  CheckCollisions(g);
  EXPECT_TRUE(Exploding(9));
  EXPECT_FALSE(Exploding(1));
  EXPECT_EQ(o.shield[8], 27);
  EXPECT_EQ(o.shield[0], 31);
}

TEST_F(FlightCollisions, ALeftTorpedoTakesOnlyTheLowestRightTorpedoItTouches) {
  Torpedo(4, 300, 60);
  Torpedo(11, 305, 60);
  Torpedo(12, 300, 65);
  Torpedo(13, 306, 60);  // 6 pixels: no contact
  Torpedo(5, 200, 60);   // touches nothing
  CheckCollisions(g);
  EXPECT_TRUE(Exploding(4));
  EXPECT_TRUE(Exploding(11));
  EXPECT_FALSE(Exploding(12));
  EXPECT_FALSE(Exploding(13));
  EXPECT_FALSE(Exploding(5));
  CheckCollisions(g);
  EXPECT_FALSE(Exploding(12)) << "its partner has gone";
}

TEST_F(FlightCollisions, ShipsBounceWithHalfTheOthersVelocityAndPushApart) {
  Put(0, 200, 100);
  Put(8, 210, 90);
  o.vx[0] = 1;
  o.vxFrac[0] = 0x8000;  // 1.5
  o.vx[8] = -1;
  o.vxFrac[8] = 0x0000;  // -1
  o.vy[0] = 0;
  o.vyFrac[0] = 1;  // the smallest step: halved to 0
  o.vy[8] = -1;
  o.vyFrac[8] = 0xFFFF;  // -1/65536: halved rounds down, stays
  o.xFrac[0] = 0x1234;
  CheckCollisions(g);
  EXPECT_EQ(o.vx[0], -1);
  EXPECT_EQ(o.vxFrac[0], 0x8000);
  EXPECT_EQ(o.vx[8], 0);
  EXPECT_EQ(o.vxFrac[8], 0xC000);
  EXPECT_EQ(Join(o.vy[0], o.vyFrac[0]), -1);
  EXPECT_EQ(Join(o.vy[8], o.vyFrac[8]), 0);
  EXPECT_EQ(o.x[0], 198);
  EXPECT_EQ(o.x[8], 212);
  EXPECT_EQ(o.y[0], 102) << "the right ship is higher up";
  EXPECT_EQ(o.y[8], 88);
  EXPECT_EQ(o.redraw[0], 1);
  EXPECT_EQ(o.redraw[8], 1);
  EXPECT_EQ(o.xFrac[0], 0x1234);
}

TEST_F(FlightCollisions, BouncePushWrapsOnTheScreenNotThePlayfield) {
  struct Case {
    uint16_t lx, ly, rx, ry;
    uint16_t lx2, ly2, rx2, ry2;
  };
  const Case cases[] = {
      {300, 100, 300, 100, 298, 98, 302, 102},  // equal: left goes left and up
      {8, 100, 20, 100, 6, 98, 22, 102},        // 6 stays until the next move
      {1, 1, 9, 9, 639, 199, 11, 11},           // below 0 wraps by 640 and 200
      {639, 199, 630, 190, 1, 1, 628, 188},     // 640 and 200 wrap to 0
  };
  for (const Case& c : cases) {
    o = MatchTemplate;
    Put(0, c.lx, c.ly);
    Put(8, c.rx, c.ry);
    CheckCollisions(g);
    EXPECT_EQ(o.x[0], c.lx2) << c.lx << "," << c.ly << " / " << c.rx << "," << c.ry;
    EXPECT_EQ(o.y[0], c.ly2) << c.lx << "," << c.ly << " / " << c.rx << "," << c.ry;
    EXPECT_EQ(o.x[8], c.rx2) << c.lx << "," << c.ly << " / " << c.rx << "," << c.ry;
    EXPECT_EQ(o.y[8], c.ry2) << c.lx << "," << c.ly << " / " << c.rx << "," << c.ry;
  }
  // Plain differences: ships at opposite edges never touch.
  o = MatchTemplate;
  Put(0, 8, 100);
  Put(8, 631, 100);
  CheckCollisions(g);
  EXPECT_EQ(o.x[0], 8);
}

TEST_F(FlightCollisions, ThePlanetDrainsShipsAndBurstsTorpedoesWhenItIsThere) {
  Put(0, 319 - 15, 99 + 15);
  Put(8, 319 + 16, 99);  // just outside
  Torpedo(6, 319, 99 - 15);
  Torpedo(14, 319, 99 + 16);
  for (uint8_t world : {uint8_t{0x02}, uint8_t{0x01}}) {  // gravity alone is no planet
    g.worldFlags = world;
    CheckCollisions(g);
  }
  EXPECT_EQ(o.shield[0], 29);
  EXPECT_EQ(o.shield[8], 31);
  EXPECT_TRUE(Exploding(6));
  EXPECT_FALSE(Exploding(14));
  CheckCollisions(g);
  EXPECT_EQ(o.shield[0], 27) << "once per pass";
}

TEST_F(FlightCollisions, SlotsInHyperspaceOrExplodingTakeNoPart) {
  g.worldFlags = 0x01;
  o.state[8] = 0;  // in hyperspace, on top of the left ship and the planet
  Put(0, 319, 99);
  Put(8, 319, 99);
  Torpedo(9, 500, 150);
  o.state[9] = -1;  // exploding, where the right ship was
  Torpedo(2, 500, 150);
  Torpedo(10, 319, 100);
  o.state[10] = -1;
  CheckCollisions(g);
  EXPECT_EQ(o.x[0], 319) << "no bounce";
  EXPECT_EQ(o.shield[8], 31);
  EXPECT_EQ(o.shield[0], 29) << "the planet only";
  EXPECT_EQ(o.state[2], 1);
  EXPECT_EQ(o.state[9], -1);
}

}  // namespace
}  // namespace zv
