// The program's spine: start-up, the two mode entries and the exits, the
// object table and its match reset, the match loop and the attract tick.
#pragma once

#include <string_view>

#include "program/snapshot.h"
#include "state/state.h"

namespace zv {

inline constexpr std::string_view kDisplayMissingMessage =
    "SORRY !  You need a 640 X 200 Color Graphics card to run ZORVANEK !";
inline constexpr std::string_view kFarewellMessage = "May the force be with you.";
inline constexpr uint8_t kGraphicsMode = 6;  // 640 x 200, one bit per pixel

// Runs the program from its start to its end and gives the exit status. A
// GoBack thrown on the way puts its snapshot back and resumes the match
// loop there.
int RunProgram(Game& g);

// Entries and exits. None returns: each ends by jumping to another entry or
// by ending the program.
[[noreturn]] void Startup(Game& g);
[[noreturn]] void NoDisplayExit(Game& g);
[[noreturn]] void EnterAttract(Game& g);
[[noreturn]] void EnterMatch(Game& g);
[[noreturn]] void Shutdown(Game& g);
void InstallAttractTick(Game& g);
void InstallMatchTick(Game& g);
void InstallKeyboardHandler(Game& g);
void ClearKeyStates(Game& g);

// The object table: its match reset, and the commit of a slot's drawn place.
extern const ObjectTable MatchTemplate;
void MatchReset(Game& g);
void CommitDrawnPosition(Game& g, int slot);

// The two tick handlers: the attract tick serves the function keys between
// matches; the match tick is a match's clock.
void AttractTick(Game& g);
void MatchTick(Game& g);

// The match loop's passes, and the blasts they animate. The loop is entered
// at the start of a pass (from EnterMatch), or at a snapshot's own point.
[[noreturn]] void MatchLoop(Game& g, MatchPoint from = MatchPoint::Pass);
void StepBlasts(Game& g);

// Input: the keyboard handler fills the key table; each pass's control
// reading flies a ship from it or hands the ship to its robot.
void KeyboardHandler(Game& g);
void ReadLeftControls(Game& g);
void ReadRightControls(Game& g);

}  // namespace zv
