#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "gfx/screen.h"
#include "machine/scancodes.h"
#include "sound/sound.h"
#include "support/rig.h"

namespace zv {
namespace {

using Pixel = std::pair<int, int>;

std::set<Pixel> LitPixels(const std::array<uint8_t, kVideoBytes>& video) {
  std::set<Pixel> lit;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (PixelLit(video, x, y)) lit.insert({x, y});
    }
  }
  return lit;
}

// A fresh table with only the left ship active, at (x, y) facing `dir`.
void PlaceLeftShip(Game& g, uint16_t x, uint16_t y, uint8_t dir) {
  auto& o = g.objects;
  o.state[kLeftShip] = 1;
  o.x[kLeftShip] = x;
  o.y[kLeftShip] = y;
  o.dir[kLeftShip] = dir;
  o.shield[kLeftShip] = 31;
}

void PlaceObject(Game& g, int slot, uint16_t x, uint16_t y) {
  auto& o = g.objects;
  o.state[slot] = 1;
  o.x[slot] = o.drawnX[slot] = x;
  o.y[slot] = o.drawnY[slot] = y;
  o.shield[slot] = 31;
}

TEST(CombatPhaser, AFullBeamDraws88PixelsAndEndsWhereItsHeadingLeads) {
  struct Case {
    uint8_t dir;
    Pixel end;
  };
  const Case cases[] = {{0, {416, 100}},  {16, {409, 137}},  {24, {408, 159}}, {32, {416, 196}},
                        {64, {320, 196}}, {128, {224, 100}}, {192, {320, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "heading " << int{c.dir});
    test::Rig rig;
    PlaceLeftShip(rig.game, 320, 100, c.dir);
    FirePhaser(rig.game, Player::Left);
    const auto& o = rig.game.objects;
    EXPECT_EQ(o.beamLength[kLeftShip], 96);
    EXPECT_EQ(o.beamX[kLeftShip], 320);
    EXPECT_EQ(o.beamY[kLeftShip], 100);
    EXPECT_EQ(o.beamDir[kLeftShip], c.dir);
    EXPECT_EQ(LitPixels(rig.video()).size(), 88u);
    // Tracing 95 steps over it again cancels all but the last pixel.
    EXPECT_EQ(TraceBeam(rig.game, {320, 100, c.dir}, 95, false), 95);
    EXPECT_EQ(LitPixels(rig.video()), (std::set<Pixel>{c.end}));
  }
}

TEST(CombatPhaser, TheFirstDrawnPixelIsTheNinthStep) {
  struct Case {
    uint8_t dir;
    Pixel first;
  };
  const Case cases[] = {{0, {329, 100}}, {32, {329, 109}}, {192, {320, 91}}};
  for (const Case& c : cases) {
    test::Rig rig;
    EXPECT_EQ(TraceBeam(rig.game, {320, 100, c.dir}, 9, false), 9);
    EXPECT_EQ(LitPixels(rig.video()), (std::set<Pixel>{c.first})) << "heading " << int{c.dir};
  }
}

TEST(CombatPhaser, BeamsWrapAroundEveryEdge) {
  struct Case {
    uint16_t x, y;
    uint8_t dir;
    int dx, dy;
  };
  const Case cases[] = {{630, 100, 0, 1, 0}, {320, 190, 64, 0, 1}, {5, 100, 128, -1, 0}, {320, 3, 192, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.x << "," << c.y << " heading " << int{c.dir});
    test::Rig rig;
    PlaceLeftShip(rig.game, c.x, c.y, c.dir);
    FirePhaser(rig.game, Player::Left);
    std::set<Pixel> expected;
    for (int k = 9; k <= 96; ++k) {
      expected.insert(
          {(c.x + k * c.dx + kScreenWidth) % kScreenWidth, (c.y + k * c.dy + kScreenHeight) % kScreenHeight});
    }
    EXPECT_EQ(LitPixels(rig.video()), expected);
    EXPECT_EQ(rig.game.objects.beamLength[kLeftShip], 96);
  }
}

TEST(CombatPhaser, EraseInvertsTheSamePixelsAgain) {
  test::Rig rig;
  for (size_t i = 0; i < kVideoBytes; ++i) rig.video()[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  PlaceLeftShip(rig.game, 600, 190, 40);  // crosses both the right and the bottom edge
  const auto before = rig.video();
  FirePhaser(rig.game, Player::Left);
  ASSERT_NE(rig.video(), before);
  // Something drawn over the beam in between survives the erase.
  XorPixel(rig.screen(), 100, 100);
  auto expected = before;
  XorPixel(Screen{&expected, &rig.game.rowTable}, 100, 100);
  // The ship has moved and turned since: the erase follows the stored beam.
  rig.game.objects.x[kLeftShip] = 10;
  rig.game.objects.dir[kLeftShip] = 0;
  ErasePhaser(rig.game, Player::Left);
  EXPECT_EQ(rig.video(), expected);
}

TEST(CombatPhaser, EnemyTwentyPixelsAheadIsHitAtTheFirstTestPoint) {
  test::Rig rig;
  auto& o = rig.game.objects;
  PlaceLeftShip(rig.game, 320, 100, 0);
  PlaceObject(rig.game, kRightShip, 340, 100);
  FirePhaser(rig.game, Player::Left);
  EXPECT_EQ(o.shield[kRightShip], 29);
  EXPECT_EQ(o.shield[kLeftShip], 31);
  EXPECT_EQ(o.beamLength[kLeftShip], 16);
  std::set<Pixel> expected;
  for (int x = 329; x <= 336; ++x) expected.insert({x, 100});
  EXPECT_EQ(LitPixels(rig.video()), expected);
  // The erase walks only the 16 steps that were drawn.
  ErasePhaser(rig.game, Player::Left);
  EXPECT_TRUE(LitPixels(rig.video()).empty());
  EXPECT_EQ(o.shield[kRightShip], 29);  // erasing tests nothing
}

TEST(CombatPhaser, ATorpedoInFrontShieldsTheShipBehindIt) {
  test::Rig rig;
  auto& o = rig.game.objects;
  PlaceLeftShip(rig.game, 320, 100, 0);
  PlaceObject(rig.game, 1, 350, 100);  // the firing player's own torpedo
  PlaceObject(rig.game, kRightShip, 370, 100);
  FirePhaser(rig.game, Player::Left);
  EXPECT_EQ(o.beamLength[kLeftShip], 24);
  EXPECT_EQ(o.state[1], -1);  // exploding
  EXPECT_EQ(o.redraw[1], 0);
  EXPECT_EQ(o.shield[kRightShip], 31);
}

TEST(CombatPhaser, OfTwoObjectsInOneTestBoxTheLowerSlotIsHit) {
  struct Case {
    int lower, higher;
  };
  // Beam from (320, 100) heading 0: the first test point is (336, 100).
  const Case cases[] = {{3, 9}, {2, kRightShip}, {kRightShip, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slots " << c.lower << " and " << c.higher);
    test::Rig rig;
    auto& o = rig.game.objects;
    PlaceLeftShip(rig.game, 320, 100, 0);
    PlaceObject(rig.game, c.higher, 336, 97);
    PlaceObject(rig.game, c.lower, 342, 105);
    FirePhaser(rig.game, Player::Left);
    EXPECT_EQ(o.beamLength[kLeftShip], 16);
    if (c.lower == kRightShip) {
      EXPECT_EQ(o.shield[kRightShip], 29);
    } else {
      EXPECT_EQ(o.state[c.lower], -1);
    }
    if (c.higher == kRightShip) {
      EXPECT_EQ(o.shield[kRightShip], 31);
    } else {
      EXPECT_EQ(o.state[c.higher], 1);
    }
  }
}

TEST(CombatPhaser, OnlyActiveSlotsAndStrictBoxesAreHit) {
  struct Case {
    int8_t state;
    uint16_t x, y;
    bool hit;
  };
  // Test points at 336, 344, ...; a torpedo 8 pixels off the line is missed.
  const Case cases[] = {
      {1, 340, 107, true}, {1, 340, 108, false}, {1, 340, 92, false}, {0, 340, 100, false}, {-1, 340, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << int{c.state} << " at " << c.x << "," << c.y);
    test::Rig rig;
    auto& o = rig.game.objects;
    PlaceLeftShip(rig.game, 320, 100, 0);
    PlaceObject(rig.game, 10, c.x, c.y);
    o.state[10] = c.state;
    FirePhaser(rig.game, Player::Left);
    EXPECT_EQ(o.beamLength[kLeftShip], c.hit ? 16 : 96);
    EXPECT_EQ(o.state[10], c.hit ? -1 : c.state);
  }
}

TEST(CombatPhaser, ThePlanetStopsTheBeamOnlyWhenPresent) {
  struct Case {
    uint8_t worldFlags;
    uint16_t shipX;
    uint8_t length;
    int8_t shield;
  };
  // From (250, 99) heading 0: the test point of step 56 (306) is the first
  // inside the planet box; a ship beyond it at 330 is reached at step 80.
  // A ship inside the planet box is hit before the planet absorbs the beam.
  const Case cases[] = {
      {0x01, 330, 56, 31}, {0x03, 330, 56, 31}, {0x00, 330, 80, 29}, {0x02, 330, 80, 29}, {0x01, 306, 56, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "worldFlags " << int{c.worldFlags} << ", ship at " << c.shipX);
    test::Rig rig;
    rig.game.worldFlags = c.worldFlags;
    PlaceLeftShip(rig.game, 250, 99, 0);
    PlaceObject(rig.game, kRightShip, c.shipX, 99);
    FirePhaser(rig.game, Player::Left);
    EXPECT_EQ(rig.game.objects.beamLength[kLeftShip], c.length);
    EXPECT_EQ(rig.game.objects.shield[kRightShip], c.shield);
  }
}

TEST(CombatPhaser, FiringStartsTheSweepFromItsBeginning) {
  test::Rig rig;
  rig.game.soundTimer = 77;
  rig.game.soundRequest = sound::kPhoton;
  PlaceLeftShip(rig.game, 320, 100, 0);
  FirePhaser(rig.game, Player::Left);
  EXPECT_EQ(rig.game.soundTimer, 0);
  EXPECT_EQ(rig.game.soundRequest, sound::kPhoton | sound::kPhaser);
  EXPECT_TRUE(rig.machine.InterruptsEnabled());
}

// A ship with shield 1 is hit by the left player's phaser in a match pass:
// shield -1, and the same pass ends with its destruction.
TEST(CombatPhaser, AHitOnTheLastShieldUnitDestroysTheShipThatPass) {
  test::MatchRig rig;  // left ship at (160, 46) facing right
  Game& g = rig.game;
  g.objects.x[kRightShip] = g.objects.drawnX[kRightShip] = 180;
  g.objects.y[kRightShip] = g.objects.drawnY[kRightShip] = 46;
  g.objects.shield[kRightShip] = 1;
  g.keyStateTable[scan::Q] = scan::Q;  // the left player's phaser key is down
  InstallMatchTick(g);
  EXPECT_EQ(rig.RunUntilJump([&] { MatchLoop(g); }), Entry::Attract);
  EXPECT_EQ(g.objects.shield[kRightShip], -1);
  EXPECT_EQ(g.objects.state[kRightShip], 0);
  EXPECT_EQ(g.leftScore, 1);
  EXPECT_EQ(g.rightScore, 0);
  EXPECT_EQ(g.passes, 0u);  // it never reached the end of its first pass
  EXPECT_EQ(g.objects.beamLength[kLeftShip], 16);
}

}  // namespace
}  // namespace zv
