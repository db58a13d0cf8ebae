// A fresh game on a headless machine, for tests: the row table built, the
// graphics mode set, the keyboard handler installed, time at 0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/program.h"
#include "state/state.h"
#include "gfx/screen.h"
#include "host/headless_host.h"
#include "machine/machine.h"
#include "machine/scancodes.h"

namespace zv::test {

// A key's break code.
constexpr uint8_t Up(uint8_t make) { return static_cast<uint8_t>(make | scan::kBreak); }

struct Rig {
  HeadlessHost host;
  Machine machine{host, 0};
  Game game{machine};

  Rig() {
    host.echoPrint = false;
    host.keepSpeakerEvents = true;
    BuildRowTable(game.rowTable);
    game.soundEnabled = 1;
    InstallKeyboardHandler(game);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Screen screen() { return ScreenOf(game); }
  std::array<uint8_t, kVideoBytes>& video() { return machine.video; }

  // Runs `body` (a mode entry or a loop that never returns) until the ProgramEnd
  // or ModeJump it ends with; gives the jump's target, or Entry::Shutdown for an end.
  template <typename F>
  Entry RunUntilJump(F&& body) {
    try {
      body();
    } catch (const ModeJump& jump) {
      machine.EnableInterrupts();
      return jump.target;
    } catch (const ProgramEnd&) {
      machine.EnableInterrupts();
    }
    return Entry::Shutdown;
  }

  // A key pressed at tick `down` and released at tick `up`: a byte stamped
  // at tick T reaches the key table right after that tick, for the next pass.
  void Press(uint8_t make, uint64_t down, uint64_t up) {
    host.AddKey(TickStamp(down), make);
    host.AddKey(TickStamp(up), Up(make));
  }
};

// A rig with the match's opening object table: both ships in their places,
// every other slot free.
struct MatchRig : Rig {
  MatchRig() { game.objects = MatchTemplate; }
};

// The fixture of the flight and combat tests: a rig (with the match's
// opening table unless the test names another rig), `g` its game and `o`
// the game's object table.
template <typename R = MatchRig>
class RigTest : public ::testing::Test {
 protected:
  R rig;
  Game& g = rig.game;
  ObjectTable& o = g.objects;
};

}  // namespace zv::test
