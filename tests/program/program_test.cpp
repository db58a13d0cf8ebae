/*
 * Plays scripted key bytes into the whole program on a headless rig and checks what the start,
 * attract and match modes, pause and the exits leave behind. A probe in host.onTick reads or
 * copies the game state after a tick, and throws ProgramEnd to stop the run with the status
 * RunProgram then returns. A key stamped at tick T is first seen by tick T + 1, so probes look one
 * tick later than the press. The keyboard tests at the end install just the handler and move time
 * by hand with Spend.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "machine/scancodes.h"
#include "support/rig.h"

namespace zv {
namespace {

using test::Up;

TEST(Program, F1InTheAttractSequenceSaysFarewellAndEndsWithStatus0) {
  test::Rig rig;
  rig.Press(scan::F1, 20, 22);
  EXPECT_EQ(RunProgram(rig.game), 0);
  EXPECT_EQ(rig.host.printed, "May the force be with you.\n");
  EXPECT_EQ(rig.machine.TicksDelivered(), 21u);  // the tick after the key ends it
  // However the run ends, the machine must be handed back: interrupt vectors released, timer
  // divisor back at 0 and the display in text mode 3.
  EXPECT_FALSE(rig.machine.VectorsTaken());
  EXPECT_EQ(rig.machine.TickDivisor(), 0);
  EXPECT_EQ(rig.machine.GetVideoMode(), 3);
}

// The display check has to come before the program takes over the machine, hence no vectors taken
// and not one tick delivered.
TEST(Program, NoDisplayPrintsTheMessageAndFails) {
  test::Rig rig;
  rig.host.displayPresent = false;
  EXPECT_EQ(RunProgram(rig.game), 1);
  EXPECT_EQ(rig.host.printed, "SORRY !  You need a 640 X 200 Color Graphics card to run ZORVANEK !\n");
  EXPECT_FALSE(rig.machine.VectorsTaken());
  EXPECT_EQ(rig.machine.TicksDelivered(), 0u);
}

TEST(Program, CtrlAltDelEndsAtOnceWithoutFarewell) {
  test::Rig rig;
  rig.host.AddKey(TickStamp(5), scan::LCtrl);
  rig.host.AddKey(TickStamp(5), scan::LAlt);
  rig.host.AddKey(TickStamp(5) + 10, scan::Del);
  EXPECT_EQ(RunProgram(rig.game), 0);
  EXPECT_EQ(rig.host.printed, "");
  // The end comes on the very cycle the Del byte arrives, 10 cycles after tick 5, without waiting
  // for tick 6 to look at the key table.
  EXPECT_EQ(rig.machine.Now(), TickStamp(5) + 10);
}

TEST(Program, F2StartsAMatchAndF1ReturnsWithTheScoresKept) {
  test::Rig rig;
  std::vector<std::string> modes;
  rig.host.onTick = [&](uint64_t tick) {
    // Ticks count from 1, so tick t is stored at modes[t - 1]: modes[10] belongs to tick 11.
    modes.push_back(rig.game.tickMode == TickMode::Match ? "m" : "a");
    if (tick == 30) {
      EXPECT_EQ(rig.game.objects.x[kLeftShip], 160);
      EXPECT_EQ(rig.game.objects.drawn[kLeftShip], 1);
      EXPECT_EQ(rig.game.objects.drawn[kRightShip], 1);
      EXPECT_EQ(rig.game.indicatorBits & 0x0F, 0x0F);
    }
    // Status 7 differs from the 0 and 1 the program itself returns in these tests, so getting it
    // back proves the run reached tick 60.
    if (tick == 60) throw ProgramEnd{7};
  };
  // Set before the run, so the check at the end covers program start, match entry and the return
  // to attract alike.
  rig.game.leftScore = 3;
  rig.Press(scan::F2, 10, 12);
  rig.Press(scan::F1, 40, 42);
  EXPECT_EQ(RunProgram(rig.game), 7);
  // A key stamped at tick T is delivered right after tick T.
  EXPECT_EQ(modes[10], "a");  // tick 11 saw F2 and jumped
  EXPECT_EQ(modes[11], "m");
  EXPECT_EQ(modes[39], "m");
  EXPECT_EQ(modes[40], "a");  // the match loop left at once
  EXPECT_EQ(rig.game.leftScore, 3);
}

TEST(Program, PauseAndSoundInAMatch) {
  test::Rig rig;
  rig.Press(scan::F2, 10, 11);
  // Released after one tick so that the second F7 counts as a new press and ends the pause.
  rig.Press(scan::F7, 20, 21);
  rig.Press(scan::F8, 25, 26);
  rig.Press(scan::F7, 30, 31);
  State atPause{}, inPause{};
  rig.host.onTick = [&](uint64_t tick) {
    if (tick == 21) atPause = rig.game;
    if (tick == 29) inPause = rig.game;
    if (tick == 40) throw ProgramEnd{0};
  };
  RunProgram(rig.game);
  EXPECT_EQ(atPause.paused, 1);
  EXPECT_EQ(inPause.paused, 1);
  EXPECT_EQ(inPause.soundEnabled, 0);  // F8 works while paused
  // Equal pass counts eight ticks apart show that the match loop makes no passes while paused.
  EXPECT_EQ(inPause.passes, atPause.passes);
  EXPECT_NE(inPause.tickCount, atPause.tickCount);  // the clock goes on
  EXPECT_EQ(rig.game.paused, 0);
  EXPECT_GT(rig.game.passes, inPause.passes);
}

TEST(AttractTick, TogglesActOncePerPressInTheirOrder) {
  test::Rig rig;
  // F3..F6 down at one tick; F3 held over many ticks; F7 and F8 too.
  for (uint8_t key : {scan::F3, scan::F4, scan::F5, scan::F6, scan::F7, scan::F8}) {
    rig.host.AddKey(TickStamp(5), key);
  }
  // The release is seen by ticks 10 to 12, which frees F4's latch; without it the byte at tick 12
  // would count as a repeat, as F3's does.
  rig.host.AddKey(TickStamp(9), Up(scan::F4));
  rig.host.AddKey(TickStamp(12), scan::F4);  // pressed again: toggles back
  rig.host.AddKey(TickStamp(12), scan::F3);  // repeat of a held key: nothing
  State after5{}, after12{};
  rig.host.onTick = [&](uint64_t tick) {
    if (tick == 6) after5 = rig.game;
    if (tick == 13) after12 = rig.game;
    if (tick == 14) throw ProgramEnd{0};
  };
  RunProgram(rig.game);
  EXPECT_EQ(after5.robotFlags, 3);
  EXPECT_EQ(after5.worldFlags, 3);
  EXPECT_EQ(after5.paused, 1);
  EXPECT_EQ(after5.soundEnabled, 0);
  EXPECT_EQ(after5.keyLatches, 0x3F);
  // F4's second press takes robotFlags from 3 to 1, while the repeated F3 leaves its own bit set.
  EXPECT_EQ(after12.robotFlags, 1);
  EXPECT_EQ(after12.keyLatches, 0x3F);
}

// When one tick finds both keys down, F2 wins: no farewell is printed, and the F1 still held does
// not throw the new match back to attract by tick 7.
TEST(AttractTick, F1AndF2AtOneTickStartAMatch) {
  test::Rig rig;
  rig.host.AddKey(TickStamp(5), scan::F1);
  rig.host.AddKey(TickStamp(5), scan::F2);
  TickMode mode = TickMode::None;
  rig.host.onTick = [&](uint64_t tick) {
    if (tick == 7) {
      mode = rig.game.tickMode;
      throw ProgramEnd{0};
    }
  };
  RunProgram(rig.game);
  EXPECT_EQ(mode, TickMode::Match);
  EXPECT_EQ(rig.host.printed, "");
}

TEST(AttractTick, AKeyHeldAcrossAModeEntryCountsAsUpUntilRepeated) {
  test::Rig rig;
  rig.host.AddKey(TickStamp(5), scan::F8);  // toggles in attract mode
  rig.host.AddKey(TickStamp(5), scan::F2);  // into a match, F8 still held
  rig.host.AddKey(TickStamp(8), scan::F1);  // back to attract, F8 still held
  rig.host.AddKey(TickStamp(10), Up(scan::F1));
  rig.host.AddKey(TickStamp(15), scan::F8);  // the keyboard repeats it
  std::vector<uint8_t> sound;
  rig.host.onTick = [&](uint64_t tick) {
    sound.push_back(rig.game.soundEnabled);
    if (tick == 17) throw ProgramEnd{0};
  };
  RunProgram(rig.game);
  // Tick t is at sound[t - 1], so index 5 is tick 6.
  EXPECT_EQ(sound[5], 0);   // tick 6 saw F8
  EXPECT_EQ(sound[14], 0);  // held across both entries: nothing
  EXPECT_EQ(sound[15], 1);  // tick 16: the repeat acts again
}

TEST(Keyboard, ArbitraryBytesOnlyEverChangeTheKeyTable) {
  test::Rig rig;
  std::mt19937 gen(1234);
  InstallKeyboardHandler(rig.game);
  // Copied after the handler is installed, so that changes made by installing it don't count as
  // changes made by a key byte.
  const State before = rig.game;
  for (int i = 0; i < 20000; ++i) {
    auto byte = static_cast<uint8_t>(gen());
    // Random bytes can leave Ctrl and Alt down in the table, and a Del would then end the program
    // in mid-loop.
    if (byte == scan::Del) byte = 0xE0;  // no restart in this stream
    rig.host.AddKey(static_cast<Cycle>(i) * 3, byte);
    rig.machine.Spend(3);
    // The low seven bits pick the slot and the whole byte is stored, so a release overwrites its
    // own press: 0x9E goes to slot 0x1E, where 0x1E was.
    ASSERT_EQ(rig.game.keyStateTable[byte & 0x7F], byte);
  }
  State after = rig.game;
  // With the key table put back, the comparison covers all the rest of the state.
  after.keyStateTable = before.keyStateTable;
  EXPECT_EQ(after, before);
  EXPECT_EQ(rig.video(), (std::array<uint8_t, kVideoBytes>{}));
}

// The prefix is stored like any other byte, 0xE0 & 0x7F = 0x60, and does not alter the next one,
// so an extended key shares the slot of the plain key with the same code.
TEST(Keyboard, ThePrefixLandsAtIndex0x60AndTheKeyAtItsOwn) {
  test::Rig rig;
  rig.host.AddKey(1, scan::kExtended);
  rig.host.AddKey(2, 0x48);
  rig.machine.Spend(3);
  EXPECT_EQ(rig.game.keyStateTable[0x60], 0xE0);
  EXPECT_EQ(rig.game.keyStateTable[0x48], 0x48);
}

}  // namespace
}  // namespace zv
