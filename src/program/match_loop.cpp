#include "combat/combat.h"
#include "program/program.h"
#include "state/keys.h"
#include "gfx/gfx.h"
#include "machine/scancodes.h"
#include "sound/sound.h"

namespace zv {

namespace {

// Steps 1 and 4: the beam is erased by the loop once the tick has counted
// the timer down to 20; the tick leaves a timer of 20 alone.
void PhaserStep(Game& g, Player p) {
  int8_t& timer = g.objects.phaserTimer[ShipSlot(p)];
  if (timer == kPhaserErase) {
    ErasePhaser(g, p);
    timer = static_cast<int8_t>(timer - 1);
  }
}

void ShipStep(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  if (o.state[s] == 0) {
    HideShip(g, p);  // in hyperspace or gone
    return;
  }
  if (o.state[s] < 0) return;
  if (p == Player::Left) {
    ReadLeftControls(g);
  } else {
    ReadRightControls(g);
  }
  if (o.controls[s] & kCloak) {
    HideShip(g, p);  // cloaked: hidden, and its drawn place is kept
    return;
  }
  if (o.redraw[s] != 0) {
    HideShip(g, p);
    CommitDrawnPosition(g, s);
  }
  ShowShip(g, p);
}

void TorpedoSteps(Game& g, Player p) {
  auto& o = g.objects;
  const int first = ShipSlot(p) + 1;
  for (int t = first; t < first + 7; ++t) {
    if (o.state[t] <= 0 || o.redraw[t] == 0) continue;
    if (o.energy[t] == 0) {
      ExplodeTorpedo(g, t);  // out of life: becomes a blast where it stands
      continue;
    }
    ToggleObject(g, t);
    CommitDrawnPosition(g, t);
    ToggleObject(g, t);
  }
}

void PollFunctionKeys(Game& g) {
  if (KeyDown(g, scan::F1)) g.machine.Jump(Entry::Attract);  // nobody scores
  if (LatchedPress(g, scan::F8, kF8Latch)) g.soundEnabled ^= 1;
  if (LatchedPress(g, scan::F7, kF7Latch)) g.paused ^= 1;
}

void PassSteps(Game& g) {
  PhaserStep(g, Player::Left);
  ShipStep(g, Player::Left);
  TorpedoSteps(g, Player::Left);
  PhaserStep(g, Player::Right);
  ShipStep(g, Player::Right);
  TorpedoSteps(g, Player::Right);
  CheckCollisions(g);
  StepBlasts(g);
  DrawStatusBars(g);
  // When both shields are gone in one pass only the left ship is destroyed.
  if (g.objects.shield[kLeftShip] < 0) DestroyShip(g, Player::Left);
  if (g.objects.shield[kRightShip] < 0) DestroyShip(g, Player::Right);
}

}  // namespace

void MatchLoop(Game& g, MatchPoint at) {
  for (;;) {
    // A pass point: the loop's frame is all there is on the stack.
    if (g.passWatch != nullptr) g.passWatch->AtPassPoint(g, at);
    if (at == MatchPoint::Pass) PassSteps(g);
    PollFunctionKeys(g);
    if (g.paused & 1) {
      // Paused, the pass shrinks to the function-key poll with the speaker off.
      g.machine.SpeakerOff();
      at = MatchPoint::PausedPoll;
    } else {
      ++g.passes;
      at = MatchPoint::Pass;
    }
    g.machine.SpendToNextPass();
  }
}

void StepBlasts(Game& g) {
  auto& o = g.objects;
  for (int s = 0; s < kSlots; ++s) {
    if (o.state[s] >= 0) continue;
    o.blastTimer[s] = static_cast<uint8_t>(o.blastTimer[s] + 2);
    if (o.blastTimer[s] & 0x80) {
      o.blastTimer[s] = 0;
      o.state[s] = 0;
      g.soundRequest &= static_cast<uint8_t>(~sound::kBlast);
      DrawBlastFrame(g, s);  // frame 0 a second time: the blast is gone
      continue;
    }
    g.soundRequest |= sound::kBlast;
    if (o.blastTimer[s] % 8 == 0) DrawBlastFrame(g, s);
  }
}

}  // namespace zv
