// A fresh game on a headless machine, for tests: the row table built, the
// graphics mode set, the keyboard handler installed, time at 0.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"
#include "core/state.h"
#include "gfx/screen.h"
#include "platform/headless_host.h"
#include "platform/machine.h"

namespace zv::test {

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

  // Stops the run with a ProgramEnd right after tick `tick` is delivered.
  void StopAfterTick(uint64_t tick) {
    host.onTick = [tick](uint64_t t) {
      if (t >= tick) throw ProgramEnd{0};
    };
  }
};

}  // namespace zv::test
