#include <gtest/gtest.h>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "sim/sim.h"
#include "sound/sound.h"
#include "support/rig.h"
#include "util/fixed.h"

namespace zv {
namespace {

class FlightTorpedo : public test::RigTest<> {
 protected:
  void Aim(int ship, uint16_t x, uint16_t y, uint8_t dir) {
    o.x[ship] = x;
    o.y[ship] = y;
    o.dir[ship] = dir;
  }
};

TEST_F(FlightTorpedo, LaunchesAheadOfTheNoseAndWrapsOntoThePlayfield) {
  struct Case {
    uint16_t x, y;
    uint8_t dir;
    uint16_t tx, ty;
  };
  const Case cases[] = {
      {320, 100, 0, 335, 100},   {320, 100, 32, 331, 111}, {320, 100, 64, 320, 115},
      {320, 100, 128, 304, 100}, {320, 100, 192, 320, 84}, {320, 100, 160, 308, 88},
      {10, 100, 128, 618, 100},  {625, 100, 0, 16, 100},    // raw -6 and 640
      {320, 12, 192, 320, 180},  {320, 180, 64, 320, 11},   // raw -4 and 195
      {617, 100, 0, 8, 100},     {23, 100, 128, 631, 100},  // raw 632 and 7
      {320, 177, 64, 320, 8},    {320, 23, 192, 320, 191},  // raw 192 and 7
      {24, 100, 128, 8, 100},    {320, 24, 192, 320, 8},    // raw 8 stays
  };
  for (const Case& c : cases) {
    o = MatchTemplate;
    Aim(8, c.x, c.y, c.dir);
    LaunchTorpedo(g, 12);
    EXPECT_EQ(o.x[12], c.tx) << "from " << c.x << "," << c.y << " heading " << int{c.dir};
    EXPECT_EQ(o.y[12], c.ty) << "from " << c.x << "," << c.y << " heading " << int{c.dir};
    EXPECT_EQ(o.drawnX[12], c.tx);
    EXPECT_EQ(o.drawnY[12], c.ty);
    EXPECT_EQ(o.dir[12], c.dir);
    EXPECT_EQ(o.drawnDir[12], c.dir);
  }
}

TEST_F(FlightTorpedo, ALaunchSetsLifeEnergySoundAndSpriteAndKeepsTheFractions) {
  o.energy[0] = 0;
  o.xFrac[3] = 0x1234;
  o.yFrac[3] = 0x5678;
  g.soundRequest = 0;
  LaunchTorpedo(g, 3);
  EXPECT_EQ(o.state[3], 1);
  EXPECT_EQ(o.energy[3], 40);
  EXPECT_EQ(o.energy[0], -1);
  EXPECT_EQ(o.drawn[3], 1);
  EXPECT_EQ(o.redraw[3], 0);
  EXPECT_EQ(g.soundRequest, sound::kPhoton);
  EXPECT_EQ(o.xFrac[3], 0x1234);
  EXPECT_EQ(o.yFrac[3], 0x5678);
  EXPECT_EQ(o.state[1], 0) << "only the given slot";
}

TEST_F(FlightTorpedo, TakesTheShipsVelocityPlusTheMuzzleSpeed) {
  // At rest heading right: 32767 * 4 / 65536, just under 2 pixels a tick.
  LaunchTorpedo(g, 1);
  EXPECT_EQ(Join(o.vx[1], o.vxFrac[1]), 4 * 32767);
  EXPECT_EQ(o.vx[1], 1);
  EXPECT_EQ(Join(o.vy[1], o.vyFrac[1]), 0);

  // The fraction's carry reaches the whole word, both ways.
  o.vx[0] = 0;
  o.vxFrac[0] = 0x8000;
  o.vy[0] = -1;
  o.vyFrac[0] = 0x8000;  // -0.5
  o.dir[0] = 64;
  LaunchTorpedo(g, 2);
  EXPECT_EQ(o.vx[2], 0);
  EXPECT_EQ(o.vxFrac[2], 0x8000);
  EXPECT_EQ(Join(o.vy[2], o.vyFrac[2]), 4 * 32767 - 0x8000);
  EXPECT_EQ(o.vy[2], 1);

  // Flying at -2 along its heading the ship leaves a torpedo almost still,
  // and one that never changes pixel is never redrawn.
  o = MatchTemplate;
  o.vx[8] = 2;  // heading 128
  LaunchTorpedo(g, 9);
  EXPECT_EQ(Join(o.vx[9], o.vxFrac[9]), 2 * 65536 - 4 * 32767);
  o.state[8] = 0;
  for (int t = 0; t < 100; ++t) MatchTick(g);
  EXPECT_EQ(o.x[9], 464);
  EXPECT_EQ(o.redraw[9], 0);
}

// Ageing and the match loop's expiry: the last life unit goes 625 to 640
// ticks after the launch; the loop then bursts it where it stands.
TEST_F(FlightTorpedo, AgesOutAndBurstsAtTheNextMoveThenFreesItsSlot) {
  g.tickCount = 7;  // somewhere inside a 16-tick cycle
  LaunchTorpedo(g, 1);
  o.y[0] = 120;  // out of the torpedo's row: it laps the field twice
  int emptyTick = 0, burstTick = 0, freeTick = 0;
  rig.host.onTick = [&](uint64_t t) {
    if (emptyTick == 0 && o.energy[1] == 0) emptyTick = static_cast<int>(t);
    if (burstTick == 0 && o.state[1] < 0) burstTick = static_cast<int>(t);
    if (burstTick != 0 && freeTick == 0 && o.state[1] == 0) freeTick = static_cast<int>(t);
    if (t >= 720) throw ProgramEnd{0};
  };
  InstallMatchTick(g);
  rig.RunUntilJump([&] { MatchLoop(g); });
  EXPECT_GE(emptyTick, 625);
  EXPECT_LE(emptyTick, 640);
  EXPECT_EQ(burstTick, emptyTick + 1) << "seen by the pass after that tick";
  // At one pass a tick the 64th pass of the blast, counting the one it
  // began in, frees the slot.
  EXPECT_EQ(freeTick, burstTick + 63);
  EXPECT_EQ(o.drawn[1], 0);
  EXPECT_EQ(o.blastTimer[1], 0);
}

}  // namespace
}  // namespace zv
