#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "state/timing.h"
#include "gfx/gfx.h"
#include "sound/sound.h"
#include "support/rig.h"
#include "util/fixed.h"
#include "state/random.h"

namespace zv {
namespace {

using Video = std::array<uint8_t, kVideoBytes>;

// A generator state whose next playfield draws are the column `x` and then
// the row `y`: the random point of the next jump.
RandomState SeedFor(uint16_t x, uint16_t y) {
  for (uint32_t n = 1; n < (1u << 24); ++n) {
    RandomState rng;
    rng.s = {0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 0x5A, 0};
    RandomState probe = rng;
    if (RandomX(probe) == x && RandomY(probe) == y) return rng;
  }
  ADD_FAILURE() << "no seed for " << x << "," << y;
  return {};
}

void FillPattern(Video& video) {
  for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<uint8_t>(i * 73 + (i >> 7));
}

// Where a hyperspace particle stands after the 63 motion steps of an effect:
// its start, 63 steps of the ship's 16.16 velocity and its own scaled
// velocity 31 times before the reversal and 32 times after it, with the
// whole part wrapped at `size`. `reversed` is the velocity as it is stored
// after the reversal; -32768 does not reverse, so it moves all 63 steps.
struct Place {
  uint16_t whole, frac;
};
Place AfterJump(uint16_t start, int32_t shipV, int16_t reversed, int scale, int size) {
  const int64_t ownSteps = reversed == INT16_MIN ? 63 : 1;
  const int64_t total = int64_t{start} * 65536 + 63 * int64_t{shipV} + ownSteps * scale * reversed;
  const int64_t whole = total >= 0 ? total / 65536 : -((-total + 65535) / 65536);
  const int64_t frac = total - whole * 65536;
  return {static_cast<uint16_t>(((whole % size) + size) % size), static_cast<uint16_t>(frac)};
}

// Checks every particle of a block against AfterJump, and that the picture
// is `base` with exactly these particles drawn over it.
void ExpectGathered(Game& g, int first, int ship, const Video& base) {
  const auto& ps = g.particles;
  const auto& o = g.objects;
  const int32_t shipVx = Join(o.vx[ship], o.vxFrac[ship]);
  const int32_t shipVy = Join(o.vy[ship], o.vyFrac[ship]);
  Video expected = base;
  for (int i = first; i < first + kHyperParticles; ++i) {
    const Place px = AfterJump(o.drawnX[ship], shipVx, ps.vx[i], 2, 640);
    const Place py = AfterJump(o.drawnY[ship], shipVy, ps.vy[i], 4, 200);
    EXPECT_EQ(ps.x[i], px.whole) << "particle " << i;
    EXPECT_EQ(ps.xFrac[i], px.frac) << "particle " << i;
    EXPECT_EQ(ps.y[i], py.whole) << "particle " << i;
    EXPECT_EQ(ps.yFrac[i], py.frac) << "particle " << i;
    XorPixel(Screen{&expected, &g.rowTable}, ps.x[i], ps.y[i]);
  }
  EXPECT_EQ(g.video(), expected);
}

void ExpectBackAtRest(const Game& g, int ship, uint16_t x, uint16_t y) {
  const auto& o = g.objects;
  EXPECT_EQ(o.state[ship], 1);
  EXPECT_EQ(o.redraw[ship] & 1, 1);
  EXPECT_EQ(o.x[ship], x);
  EXPECT_EQ(o.y[ship], y);
  EXPECT_EQ(o.drawnX[ship], x);
  EXPECT_EQ(o.drawnY[ship], y);
  EXPECT_EQ(o.vx[ship], 0);
  EXPECT_EQ(o.vy[ship], 0);
  EXPECT_EQ(o.vxFrac[ship], 0);
  EXPECT_EQ(o.vyFrac[ship], 0);
  EXPECT_EQ(o.xFrac[ship], 0);
  EXPECT_EQ(o.yFrac[ship], 0);
}

// A ship last drawn at (x, y) that has moved on a little since.
void PlaceShip(Game& g, int ship, uint16_t x, uint16_t y) {
  auto& o = g.objects;
  o.state[ship] = 1;
  o.redraw[ship] = 1;
  o.drawnX[ship] = x;
  o.drawnY[ship] = y;
  o.x[ship] = static_cast<uint16_t>(x + 3);
  o.y[ship] = static_cast<uint16_t>(y + 2);
  o.xFrac[ship] = 0x1234;
  o.yFrac[ship] = 0x5678;
}

TEST(CombatHyperspace, TheShipComesOutWhereTheFirstParticleGathers) {
  struct Case {
    uint16_t fromX, fromY, toX, toY;
    int16_t vx, vy;  // the first particle's own velocity
    int16_t shipVx;
    uint16_t shipVxFrac;
    int16_t shipVy;
    uint16_t shipVyFrac;
    uint16_t landX, landY;
  };
  const Case cases[] = {
      // Cloud velocity (5, 1.4375) per tick; a first particle at rest.
      {160, 46, 480, 138, 0, 0, 5, 0, 1, 0x7000, 475, 136},
      // The way back: (-5, -1.4375).
      {480, 138, 160, 46, 0, 0, -5, 0, -2, 0x9000, 165, 47},
      // -32768 does not reverse: 63 steps of 1 and 2 pixels, up and left.
      {160, 46, 480, 138, INT16_MIN, INT16_MIN, 5, 0, 1, 0x7000, 412, 10},
      // In place, out over the right and bottom edges and back again.
      {625, 188, 625, 188, 32767, 32767, 0, 0, 0, 0, 624, 186},
      // In place, over the left and top edges for good.
      {20, 12, 20, 12, INT16_MIN, INT16_MIN, 0, 0, 0, 0, 597, 86},
  };
  for (const Case& c : cases) {
    for (Player p : {Player::Left, Player::Right}) {
      SCOPED_TRACE(testing::Message() << (p == Player::Left ? "left" : "right") << " from " << c.fromX << "," << c.fromY
                                      << " to " << c.toX << "," << c.toY);
      test::Rig rig;
      Game& g = rig.game;
      const int ship = ShipSlot(p);
      const int first = p == Player::Left ? 0 : kHyperParticles;
      const int counter = static_cast<int>(p);
      FillPattern(rig.video());
      const Video base = rig.video();
      PlaceShip(g, ship, c.fromX, c.fromY);
      g.rng = SeedFor(c.toX, c.toY);
      StartHyperspace(g, p);
      const auto& o = g.objects;
      EXPECT_EQ(o.state[ship], 0);
      EXPECT_EQ(o.redraw[ship], 0);
      EXPECT_EQ(o.x[ship], c.toX);
      EXPECT_EQ(o.y[ship], c.toY);
      EXPECT_EQ(o.vx[ship], c.shipVx);
      EXPECT_EQ(o.vxFrac[ship], c.shipVxFrac);
      EXPECT_EQ(o.vy[ship], c.shipVy);
      EXPECT_EQ(o.vyFrac[ship], c.shipVyFrac);
      EXPECT_EQ(g.hyperCounter[counter], 1);
      EXPECT_EQ(g.hyperCounter[1 - counter], 0);
      EXPECT_EQ(g.soundRequest, sound::kHyperspace);
      EXPECT_EQ(rig.video(), base);  // 32 dots on one pixel

      g.particles.vx[first] = c.vx;
      g.particles.vy[first] = c.vy;
      for (int step = 1; step <= 63; ++step) {
        HyperspaceStep(g, p);
        ASSERT_EQ(g.hyperCounter[counter], step + 1);
        EXPECT_EQ(o.state[ship], 0);
      }
      ExpectGathered(g, first, ship, base);
      HyperspaceStep(g, p);
      EXPECT_EQ(g.hyperCounter[counter], 0);
      ExpectBackAtRest(g, ship, c.landX, c.landY);
      EXPECT_EQ(g.soundRequest, 0);
      EXPECT_EQ(rig.video(), base);  // the cloud is gone

      // An idle effect does nothing.
      const State after = g;
      HyperspaceStep(g, p);
      EXPECT_TRUE(after == static_cast<const State&>(g));
    }
  }
}

TEST(CombatHyperspace, SeedingDrawsTheTargetThenTwoVelocitiesPerParticle) {
  test::Rig rig;
  Game& g = rig.game;
  PlaceShip(g, kRightShip, 300, 90);
  g.rng.s = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
  RandomState copy = g.rng;
  const uint16_t x = RandomX(copy);
  const uint16_t y = RandomY(copy);
  StartHyperspace(g, Player::Right);
  EXPECT_EQ(g.objects.x[kRightShip], x);
  EXPECT_EQ(g.objects.y[kRightShip], y);
  for (int i = kHyperParticles; i < 2 * kHyperParticles; ++i) {
    EXPECT_EQ(g.particles.vx[i], static_cast<int16_t>(Random(copy))) << i;
    EXPECT_EQ(g.particles.vy[i], static_cast<int16_t>(Random(copy))) << i;
    EXPECT_EQ(g.particles.x[i], 300);
    EXPECT_EQ(g.particles.y[i], 90);
  }
  EXPECT_EQ(g.rng, copy);
  for (int i = 0; i < kHyperParticles; ++i) EXPECT_EQ(g.particles.vx[i], 0) << "the left block is untouched";
  for (int i = 2 * kHyperParticles; i < kParticles; ++i) EXPECT_EQ(g.particles.vx[i], 0) << i;
}

// Both players jump, the right one 10 ticks later: two blocks, two finishes,
// in the match tick's order (left first).
TEST(CombatHyperspace, BothPlayersCanBeInHyperspaceAtOnce) {
  test::Rig rig;
  Game& g = rig.game;
  FillPattern(rig.video());
  const Video base = rig.video();
  PlaceShip(g, kLeftShip, 160, 46);
  PlaceShip(g, kRightShip, 480, 138);
  g.rng = SeedFor(480, 138);
  StartHyperspace(g, Player::Left);
  g.particles.vx[0] = g.particles.vy[0] = 0;
  for (int t = 0; t < 10; ++t) HyperspaceStep(g, Player::Left);
  const ParticleSet leftBlock = g.particles;
  g.rng = SeedFor(160, 46);
  StartHyperspace(g, Player::Right);
  for (int i = 0; i < kHyperParticles; ++i) {
    EXPECT_EQ(g.particles.x[i], leftBlock.x[i]);
    EXPECT_EQ(g.particles.vx[i], leftBlock.vx[i]);
  }
  g.particles.vx[kHyperParticles] = g.particles.vy[kHyperParticles] = 0;
  EXPECT_EQ(g.hyperCounter, (std::array<uint8_t, 2>{11, 1}));

  for (int t = 11; t <= 63; ++t) {
    HyperspaceStep(g, Player::Left);
    HyperspaceStep(g, Player::Right);
  }
  // The left cloud has gathered; the right one is on its way.
  {
    Video withoutLeft = base;
    for (int i = kHyperParticles; i < 2 * kHyperParticles; ++i) {
      XorPixel(Screen{&withoutLeft, &g.rowTable}, g.particles.x[i], g.particles.y[i]);
    }
    ExpectGathered(g, 0, kLeftShip, withoutLeft);
  }
  HyperspaceStep(g, Player::Left);
  HyperspaceStep(g, Player::Right);
  EXPECT_EQ(g.hyperCounter, (std::array<uint8_t, 2>{0, 55}));
  ExpectBackAtRest(g, kLeftShip, 475, 136);
  EXPECT_EQ(g.objects.state[kRightShip], 0);
  EXPECT_EQ(g.soundRequest & sound::kHyperspace, 0) << "the first finish ends the sound";

  for (int t = 55; t < 64; ++t) HyperspaceStep(g, Player::Right);
  ExpectGathered(g, kHyperParticles, kRightShip, base);
  HyperspaceStep(g, Player::Right);
  EXPECT_EQ(g.hyperCounter, (std::array<uint8_t, 2>{0, 0}));
  ExpectBackAtRest(g, kRightShip, 165, 47);
  ExpectBackAtRest(g, kLeftShip, 475, 136);
  EXPECT_EQ(rig.video(), base);
}

TEST(CombatHyperspace, AMatchStartsWithBothEffectsIdle) {
  test::Rig rig;
  rig.game.hyperCounter = {17, 40};
  MatchReset(rig.game);
  EXPECT_EQ(rig.game.hyperCounter, (std::array<uint8_t, 2>{0, 0}));
}

// Each explosion particle ends 128 unscaled steps from the ship's drawn place.
void ExpectExplodedFrom(const Game& g, uint16_t x, uint16_t y) {
  const auto& ps = g.particles;
  for (int i = 0; i < kParticles; ++i) {
    const int64_t tx = int64_t{x} * 65536 + 128 * int64_t{ps.vx[i]};
    const int64_t ty = int64_t{y} * 65536 + 128 * int64_t{ps.vy[i]};
    auto wrap = [](int64_t total, int size) {
      const int64_t whole = total >= 0 ? total / 65536 : -((-total + 65535) / 65536);
      return static_cast<uint16_t>(((whole % size) + size) % size);
    };
    EXPECT_EQ(ps.x[i], wrap(tx, 640)) << "particle " << i;
    EXPECT_EQ(ps.y[i], wrap(ty, 200)) << "particle " << i;
    EXPECT_EQ(ps.xFrac[i], static_cast<uint16_t>(tx)) << "particle " << i;
    EXPECT_EQ(ps.yFrac[i], static_cast<uint16_t>(ty)) << "particle " << i;
  }
}

// The running jump of the other ship is stopped when the explosion starts,
// although the match tick goes on running meanwhile.
TEST(CombatDestruction, TheExplosionStopsARunningHyperspaceEffect) {
  test::Rig rig;
  Game& g = rig.game;
  FillPattern(rig.video());
  const Video base = rig.video();
  PlaceShip(g, kLeftShip, 200, 100);
  PlaceShip(g, kRightShip, 400, 120);
  g.objects.shield[kRightShip] = -1;
  StartHyperspace(g, Player::Left);
  for (int t = 0; t < 9; ++t) HyperspaceStep(g, Player::Left);
  ASSERT_NE(rig.video(), base);  // the cloud is out
  InstallMatchTick(g);
  const uint64_t ticksBefore = rig.machine.TicksDelivered();
  EXPECT_EQ(rig.RunUntilJump([&] { DestroyShip(g, Player::Right); }), Entry::Attract);
  EXPECT_GT(rig.machine.TicksDelivered(), ticksBefore + 64);
  EXPECT_EQ(g.hyperCounter, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_EQ(g.objects.state[kLeftShip], 0);  // it stays away: the match is over
  EXPECT_EQ(rig.video(), base);
  ExpectExplodedFrom(g, 400, 120);
  EXPECT_EQ(g.leftScore, 1);
}

// Both shields negative in one pass: only the left ship is destroyed and
// the right player scores.
TEST(CombatDestruction, WhenBothShieldsFallTheLeftShipExplodes) {
  test::MatchRig rig;
  Game& g = rig.game;
  g.objects.shield[kLeftShip] = -1;
  g.objects.shield[kRightShip] = -3;
  g.leftScore = 4;
  g.rightScore = 0xFFFF;
  InstallMatchTick(g);
  EXPECT_EQ(rig.RunUntilJump([&] { MatchLoop(g); }), Entry::Attract);
  EXPECT_EQ(g.rightScore, 0);  // a 16-bit counter
  EXPECT_EQ(g.leftScore, 4);
  const auto& o = g.objects;
  EXPECT_EQ(o.state[kLeftShip], 0);
  EXPECT_EQ(o.redraw[kLeftShip], 0);
  EXPECT_EQ(o.turnRate[kLeftShip], 0);
  EXPECT_EQ(o.controls[kLeftShip], 0);
  EXPECT_EQ(o.drawn[kLeftShip] & 1, 0);
  EXPECT_EQ(o.state[kRightShip], 1);
  ExpectExplodedFrom(g, 160, 46);
}

TEST(CombatDestruction, TheExplosionLeavesThePictureWithoutTheShip) {
  for (Player p : {Player::Left, Player::Right}) {
    test::MatchRig rig;
    Game& g = rig.game;
    FillPattern(rig.video());
    ShowShip(g, Other(p));
    const Video expected = rig.video();
    ShowShip(g, p);
    ASSERT_NE(rig.video(), expected);
    // At every click each dot is drawn exactly once over the picture.
    size_t clicks = 0, consistent = 0, visible = 0;
    rig.host.onSpeaker = [&](const SpeakerEvent& e) {
      if (e.op != SpeakerOp::Click) return;
      ++clicks;
      Video dots = expected;
      for (int i = 0; i < kParticles; ++i) XorPixel(Screen{&dots, &g.rowTable}, g.particles.x[i], g.particles.y[i]);
      consistent += dots == rig.video();
      visible += rig.video() != expected;
    };
    EXPECT_EQ(rig.RunUntilJump([&] { DestroyShip(g, p); }), Entry::Attract);
    EXPECT_EQ(rig.video(), expected);
    EXPECT_EQ(clicks, 425u);
    EXPECT_EQ(consistent, clicks);
    EXPECT_GT(visible, 0u);
    EXPECT_EQ(g.soundRequest, sound::kExplosion);
    EXPECT_EQ(p == Player::Left ? g.rightScore : g.leftScore, 1);
    EXPECT_EQ(p == Player::Left ? g.leftScore : g.rightScore, 0);
  }
}

struct ExplosionRun {
  std::vector<SpeakerEvent> events;
  RandomState rngAfter;
  RandomState afterSeeding, afterClicks;  // the generator after 180 and 605 draws
  std::vector<uint8_t> flips;             // of the clicks
  std::vector<uint8_t> expected;          // bit 9 of each draw after the seeding
  Cycle start = 0, end = 0;
  ParticleSet particles;
};

ExplosionRun RunExplosion(uint8_t soundEnabled) {
  ExplosionRun run;
  test::MatchRig rig;
  Game& g = rig.game;
  g.soundEnabled = soundEnabled;
  g.rng.s = {0, 9, 8, 7, 6, 5};
  RandomState copy = g.rng;
  for (int i = 0; i < 2 * kParticles; ++i) Random(copy);
  run.afterSeeding = copy;
  for (int i = 0; i < 425; ++i) run.expected.push_back(static_cast<uint8_t>((Random(copy) >> 9) & 1));
  run.afterClicks = copy;
  InstallMatchTick(g);
  rig.machine.Spend(1000);
  run.start = rig.machine.Now();
  rig.RunUntilJump([&] { DestroyShip(g, Player::Right); });
  run.end = rig.machine.Now();
  run.rngAfter = g.rng;
  for (const SpeakerEvent& e : rig.host.speakerEvents) {
    if (e.stamp < run.start) continue;
    run.events.push_back(e);
    if (e.op == SpeakerOp::Click) run.flips.push_back(static_cast<uint8_t>(e.value));
  }
  run.particles = g.particles;
  return run;
}

TEST(CombatDestruction, TheCrackleIsClicksOnlyAndSoundOffKeepsTheLength) {
  const ExplosionRun on = RunExplosion(1);
  const ExplosionRun off = RunExplosion(0);

  // 425 click chances, each flipping the speaker by bit 9 of a fresh draw.
  EXPECT_EQ(on.flips, on.expected);
  ASSERT_FALSE(on.events.empty());
  for (size_t i = 0; i + 1 < on.events.size(); ++i) {
    EXPECT_EQ(on.events[i].op, SpeakerOp::Click) << i;
    if (i > 0) {
      EXPECT_LT(on.events[i - 1].stamp, on.events[i].stamp) << "clicks are spread in time";
    }
  }
  EXPECT_EQ(on.events.back().op, SpeakerOp::Off);
  EXPECT_EQ(on.events.back().stamp, on.end - kExplosionDelaySpan);

  for (const SpeakerEvent& e : off.events) EXPECT_NE(e.op, SpeakerOp::Click);
  for (const SpeakerEvent& e : off.events) EXPECT_NE(e.op, SpeakerOp::Tone);
  EXPECT_EQ(off.end - off.start, on.end - on.start);
  EXPECT_EQ(on.end - on.start, 128 * kParticles * kExplosionParticleSpan + kExplosionDelaySpan);
  // A silent explosion draws nothing for its clicks; the dots fly the same way.
  EXPECT_EQ(on.rngAfter, on.afterClicks);
  EXPECT_EQ(off.rngAfter, off.afterSeeding);
  EXPECT_EQ(off.particles, on.particles);
}

}  // namespace
}  // namespace zv
