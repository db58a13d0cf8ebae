/*
 * Checks which speaker operations the game's sound requests lead to, tick by tick. One test calls
 * the sound step directly on prepared state; the others install the match tick, raise requests or
 * start actions, and let virtual time run from one tick to the next. The host records the speaker
 * events, and each tick's share is cut out with its stamps zeroed, so that it can be compared with
 * a plain list of tones and offs. An empty list means the speaker was left as it was, which is
 * different from an explicit off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "sound/sound.h"
#include "support/rig.h"
#include "state/random.h"

namespace zv {
namespace {

using Events = std::vector<SpeakerEvent>;

// The stamp is zero to match events that have passed through Unstamped.
SpeakerEvent Tone(uint16_t divisor) { return {0, SpeakerOp::Tone, divisor}; }
SpeakerEvent Off() { return {0, SpeakerOp::Off, 0}; }

// The speaker operations of a stretch of the run, without their stamps.
Events Unstamped(const Events& events, size_t from) {
  Events out(events.begin() + static_cast<std::ptrdiff_t>(from), events.end());
  for (SpeakerEvent& e : out) e.stamp = 0;
  return out;
}

// A match tick on a fresh table: nothing active unless a test places it.
struct SoundRig : test::Rig {
  SoundRig() { InstallMatchTick(game); }

  // Runs the next tick and gives what it did to the speaker.
  Events Tick() {
    // The record grows over the whole run, so its length before the tick marks where this tick's
    // events begin.
    const size_t from = host.speakerEvents.size();
    machine.SpendUntil(TickStamp(machine.TicksDelivered() + 1));
    return Unstamped(host.speakerEvents, from);
  }
  std::vector<Events> Ticks(int n) {
    std::vector<Events> out;
    for (int i = 0; i < n; ++i) out.push_back(Tick());
    return out;
  }
};

// Several requests may be set at once, but only the highest in rank reaches the speaker. With
// sound on, an explosion request makes the step leave everything alone; with sound off, requests
// and timer are cleared.
TEST(CombatSound, OneStepChoosesTheRequestThatSounds) {
  struct Case {
    const char* what;
    uint8_t enabled, request, timer;
    std::array<uint8_t, 2> counters;
    uint8_t tickCount;
    Events events;
    uint8_t requestAfter, timerAfter;
  };
  // Worked values: counters 3 and 4 give 7 * 256, while 200 + 100 wraps in a byte to 44. The
  // phaser timer goes from 40 to 48 before the tone is set, giving (256 - 48) * 8 = 1664. The
  // warning changes its tone only on multiples of 32 and otherwise lets it sound on.
  const Case cases[] = {
      {"explosion", 1, 0x9F, 40, {3, 4}, 0, {}, 0x9F, 40},
      {"explosion, sound off", 0, 0x80, 0, {0, 0}, 0, {Off()}, 0, 0},
      {"sound off", 0, 0x1F, 40, {3, 4}, 0, {Off()}, 0, 0},
      {"nothing", 1, 0x00, 0, {0, 0}, 0, {Off()}, 0, 0},
      {"hyperspace over the rest", 1, 0x1F, 40, {3, 4}, 0, {Tone(7 * 256)}, 0x1F, 40},
      {"hyperspace sum wraps", 1, 0x10, 0, {200, 100}, 0, {Tone(44 * 256)}, 0x10, 0},
      {"phaser over photon", 1, 0x0F, 40, {0, 0}, 0, {Tone((256 - 48) * 8)}, 0x0F, 48},
      {"warning over blast", 1, 0x09, 0, {0, 0}, 64, {Tone(1024)}, 0x09, 0},
      {"warning, bit 5 set", 1, 0x09, 0, {0, 0}, 96, {Tone(2048)}, 0x09, 0},
      {"warning between multiples", 1, 0x09, 0, {0, 0}, 95, {}, 0x09, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Rig rig;
    Game& g = rig.game;
    g.soundEnabled = c.enabled;
    g.soundRequest = c.request;
    g.soundTimer = c.timer;
    g.hyperCounter = c.counters;
    g.tickCount = c.tickCount;
    const RandomState rng = g.rng;
    SoundStep(g);
    EXPECT_EQ(Unstamped(rig.host.speakerEvents, 0), c.events);
    EXPECT_EQ(g.soundRequest, c.requestAfter);
    EXPECT_EQ(g.soundTimer, c.timerAfter);
    EXPECT_EQ(g.rng, rng);  // only the blast draws
  }
}

TEST(CombatSound, ThePhotonToneLastsTwoTicksAndDropsTheRequestsBelowIt) {
  SoundRig rig;
  rig.game.soundRequest = sound::kPhoton | sound::kBlast;
  // The second tick is empty because the tone is still sounding. The blast is never heard: its
  // request goes when the photon's ends.
  EXPECT_EQ(rig.Ticks(4), (std::vector<Events>{{Tone(128)}, {}, {Off()}, {Off()}}));
  EXPECT_EQ(rig.game.soundRequest, 0);
  EXPECT_EQ(rig.game.soundTimer, 0);
}

// The timer climbs by 8 a tick, so the divisor runs from (256 - 8) * 8 = 1984 down to 1024 on the
// 16th tick. The eight further ticks show that a photon or blast requested underneath does not
// surface afterwards.
TEST(CombatSound, ThePhaserSweepFallsBy64For16TicksAndHidesThePhoton) {
  for (uint8_t others : {uint8_t{0}, sound::kPhoton, uint8_t{sound::kPhoton | sound::kBlast}}) {
    SCOPED_TRACE(testing::Message() << "with requests " << int{others});
    SoundRig rig;
    rig.game.soundRequest = others;
    StartPhaserSound(rig.game);
    std::vector<Events> expected;
    for (int i = 0; i < 16; ++i) expected.push_back({Tone(static_cast<uint16_t>(1984 - 64 * i))});
    expected.push_back({Off()});
    for (int i = 0; i < 8; ++i) expected.push_back({Off()});
    EXPECT_EQ(rig.Ticks(25), expected);
    EXPECT_EQ(rig.game.soundRequest, 0);
    EXPECT_EQ(rig.game.soundTimer, 0);
  }
}

TEST(CombatSound, ANewShotRestartsTheSweep) {
  SoundRig rig;
  StartPhaserSound(rig.game);
  rig.Ticks(5);
  StartPhaserSound(rig.game);
  // Without the restart the sixth tick would go on at 1984 - 5 * 64 = 1664.
  EXPECT_EQ(rig.Ticks(2), (std::vector<Events>{{Tone(1984)}, {Tone(1920)}}));
}

TEST(CombatSound, TwoJumpsSoundTheSumOfTheirCountersUntilTheFirstEnds) {
  SoundRig rig;
  Game& g = rig.game;
  // Well above the level of the shield warning, which would otherwise break the silence expected
  // after a landing.
  g.objects.shield[kLeftShip] = g.objects.shield[kRightShip] = 31;
  StartHyperspace(g, Player::Left);
  std::vector<Events> got = rig.Ticks(10);
  StartHyperspace(g, Player::Right);
  for (const Events& e : rig.Ticks(70)) got.push_back(e);
  std::vector<Events> expected;
  for (int t = 1; t <= 10; ++t) expected.push_back({Tone(static_cast<uint16_t>(256 * t))});
  // At tick t the left counter is t and the right one t - 10, so the first shared tick sounds 11 +
  // 1 = 12 times 256.
  for (int t = 11; t <= 64; ++t) expected.push_back({Tone(static_cast<uint16_t>(256 * (2 * t - 10)))});
  for (int t = 65; t <= 80; ++t) expected.push_back({Off()});
  EXPECT_EQ(got, expected);
  EXPECT_EQ(g.hyperCounter, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_EQ(g.objects.state[kRightShip], 1);  // the second jump ran to its end in silence
}

// The sweep's timer stands still while the jump has the speaker. Three steps were played before
// it, so the sweep resumes at 1984 - 3 * 64 = 1792.
TEST(CombatSound, APhaserSweepWaitsThroughAJump) {
  SoundRig rig;
  rig.game.objects.shield[kLeftShip] = 31;
  StartPhaserSound(rig.game);
  EXPECT_EQ(rig.Ticks(3), (std::vector<Events>{{Tone(1984)}, {Tone(1920)}, {Tone(1856)}}));
  StartHyperspace(rig.game, Player::Left);
  const std::vector<Events> jump = rig.Ticks(64);
  EXPECT_EQ(jump.front(), Events{Tone(256)});
  EXPECT_EQ(jump.back(), Events{Tone(64 * 256)});
  EXPECT_EQ(rig.Ticks(2), (std::vector<Events>{{Tone(1792)}, {Tone(1728)}}));
}

TEST(CombatSound, TheShieldWarningAlternatesEvery32TicksWhileTheShieldIsLow) {
  SoundRig rig;
  Game& g = rig.game;
  g.objects.state[kLeftShip] = 1;
  g.objects.x[kLeftShip] = 100;
  g.objects.y[kLeftShip] = 100;
  g.objects.shield[kLeftShip] = 15;
  std::vector<Events> got = rig.Ticks(100);
  // The shield recovers after tick 100, yet the warning sounds on until tick 128, the next
  // multiple of 32. The same rule keeps ticks 1 to 31 silent although the shield is low from the
  // start.
  g.objects.shield[kLeftShip] = 16;
  for (const Events& e : rig.Ticks(30)) got.push_back(e);
  std::vector<Events> expected;
  for (int t = 1; t <= 130; ++t) {
    if (t < 32 || t >= 128) {
      expected.push_back({Off()});
    } else if (t % 32 == 0) {
      expected.push_back({Tone((t & 0x20) ? 2048 : 1024)});
    } else {
      expected.push_back({});  // the tone goes on
    }
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(g.soundRequest, 0);
}

// Turning sound back on must give silence and not the remaining 11 steps of the sweep.
TEST(CombatSound, SwitchingSoundOffClearsTheSweepForGood) {
  SoundRig rig;
  Game& g = rig.game;
  StartPhaserSound(g);
  rig.Ticks(5);
  g.soundEnabled = 0;
  EXPECT_EQ(rig.Tick(), Events{Off()});
  EXPECT_EQ(g.soundRequest, 0);
  EXPECT_EQ(g.soundTimer, 0);
  g.soundEnabled = 1;
  EXPECT_EQ(rig.Ticks(3), (std::vector<Events>{{Off()}, {Off()}, {Off()}}));
}

TEST(CombatSound, TheBlastIsANewRandomPitchEveryTickAbove8192) {
  SoundRig rig;
  Game& g = rig.game;
  g.rng.s = {0, 0x31, 0x41, 0x59, 0x26, 0x53};
  // The copy draws in step with the game, so a match on every tick also proves that the tick draws
  // exactly once. Setting bit 13 (0x2000) keeps the divisor at 8192 or more.
  RandomState copy = g.rng;
  g.soundRequest = sound::kBlast;
  uint16_t lowest = 0xFFFF, highest = 0;
  for (int t = 0; t < 2000; ++t) {
    const Events e = rig.Tick();
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(e[0], Tone(static_cast<uint16_t>(Random(copy) | 0x2000))) << "tick " << t;
    lowest = std::min(lowest, e[0].value);
    highest = std::max(highest, e[0].value);
  }
  EXPECT_GE(lowest, 8192);
  EXPECT_LT(lowest, 8192 + 2048);  // the draws reach down near the floor
  EXPECT_GT(highest, 65535 - 2048);
  // The blast has no timer of its own here: its request stays set after 2000 ticks.
  EXPECT_EQ(g.soundRequest, sound::kBlast);
}

// Counting events, and not tones, shows that the tick does not even switch the speaker off while
// the explosion request is set.
TEST(CombatSound, TheExplosionRequestKeepsTheTickOffTheSpeaker) {
  SoundRig rig;
  Game& g = rig.game;
  g.soundRequest = sound::kExplosion | sound::kHyperspace | sound::kPhaser | sound::kBlast;
  const size_t before = rig.host.speakerEvents.size();
  rig.Ticks(100);
  EXPECT_EQ(rig.host.speakerEvents.size(), before);
  EXPECT_EQ(g.soundRequest & sound::kExplosion, sound::kExplosion);
}

}  // namespace
}  // namespace zv
