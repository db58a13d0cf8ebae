/*
 * Runs the game as a loop of modes, where each entry leaves by an exception instead of a return.
 * RunProgram catches it in one place, so the stack is unwound before the next entry starts: a
 * ModeJump picks the entry, a GoBack resumes a match from its snapshot, and a ProgramEnd gives the
 * exit status. Startup must run first, since it saves the video mode and interrupt vectors that
 * Shutdown puts back.
 */
#include "attract/attract.h"
#include "combat/combat.h"
#include "program/program.h"
#include "gfx/screen.h"
#include "sim/sim.h"
#include "sound/sound.h"
#include "state/random.h"

namespace zv {

int RunProgram(Game& g) {
  Entry next = Entry::Startup;
  const MatchSnapshot* back = nullptr;
  for (;;) {
    try {
      if (back != nullptr) {
        // back is cleared before the loop resumes, so a later ModeJump reaches the switch instead
        // of putting the same snapshot back again.
        const MatchPoint at = back->at;
        PutBack(g, *back);
        back = nullptr;
        MatchLoop(g, at);
      }
      switch (next) {
        // No case needs a break: every entry is [[noreturn]], so control leaves the switch only by
        // an exception.
        case Entry::Startup: Startup(g);
        case Entry::Attract: EnterAttract(g);
        case Entry::Match: EnterMatch(g);
        case Entry::Shutdown: Shutdown(g);
        case Entry::NoDisplay: NoDisplayExit(g);
      }
    } catch (const ModeJump& jump) {
      next = jump.target;
    } catch (const GoBack& go) {
      back = go.snapshot;
    } catch (const ProgramEnd& end) {
      return end.status;
    }
  }
}

void Startup(Game& g) {
  Machine& m = g.machine;
  // Saved before the probe, because NoDisplayExit sets this mode again when the probe fails.
  g.savedVideoMode = m.GetVideoMode();
  m.ClearMonoConfig();
  if (!m.ProbeVideoMemory()) m.Jump(Entry::NoDisplay);
  m.StopFloppyMotors();
  m.DisableInterrupts();
  m.SaveInterruptVectors();
  m.SetTickDivisor(kTickDivisor);
  InstallKeyboardHandler(g);
  m.EnableInterrupts();
  BuildRowTable(g.rowTable);
  m.SetVideoMode(kGraphicsMode);
  SeedRandom(g);
  g.soundEnabled = 1;
  m.Jump(Entry::Attract);
}

void NoDisplayExit(Game& g) {
  Machine& m = g.machine;
  m.SetVideoMode(g.savedVideoMode);
  m.DosPrintString(kDisplayMissingMessage);
  m.ExitProgram(1);  // a start that failed does not report success
}

void EnterAttract(Game& g) {
  Machine& m = g.machine;
  m.DisableInterrupts();
  g.paused = 0;
  SoundOff(g);
  ClearKeyStates(g);
  InstallAttractTick(g);
  m.EnableInterrupts();
  ClearScreen(ScreenOf(g));
  DrawStars(g);
  ShowFunctionKeyBar(g);
  AttractLoop(g);
}

void EnterMatch(Game& g) {
  // Reached from inside the attract tick: interrupts are masked until the
  // match tick is installed.
  g.paused = 0;
  // The reset must precede InstallMatchTick, which unmasks interrupts, so the first match tick
  // finds a fresh object table.
  MatchReset(g);
  ClearKeyStates(g);
  InstallMatchTick(g);
  MatchLoop(g);
}

void Shutdown(Game& g) {
  Machine& m = g.machine;
  m.DisableInterrupts();
  m.RestoreInterruptVectors();
  m.DisableInterrupts();
  m.EnableInterrupts();
  m.SetVideoMode(g.savedVideoMode);
  m.DosPrintString(kFarewellMessage);
  m.ExitProgram();
}

void InstallAttractTick(Game& g) {
  g.machine.DisableInterrupts();
  g.machine.SetTickHandler([](void* game) { AttractTick(*static_cast<Game*>(game)); }, &g);
  g.tickMode = TickMode::Attract;
  g.machine.EnableInterrupts();
}

void InstallMatchTick(Game& g) {
  g.machine.DisableInterrupts();
  g.machine.SetTickHandler([](void* game) { MatchTick(*static_cast<Game*>(game)); }, &g);
  g.tickMode = TickMode::Match;
  g.machine.EnableInterrupts();
}

void InstallKeyboardHandler(Game& g) {
  g.machine.SetKeyHandler([](void* game) { KeyboardHandler(*static_cast<Game*>(game)); }, &g);
}

void ClearKeyStates(Game& g) { g.keyStateTable = State::InitialKeyStates(); }

}  // namespace zv
