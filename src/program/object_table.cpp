#include "program/program.h"
#include "gfx/gfx.h"
#include "state/random.h"

namespace zv {

namespace {

constexpr ObjectTable MakeMatchTemplate() {
  ObjectTable t{};
  t.x[kLeftShip] = t.drawnX[kLeftShip] = 160;
  t.y[kLeftShip] = t.drawnY[kLeftShip] = 46;
  t.x[kRightShip] = t.drawnX[kRightShip] = 480;
  t.y[kRightShip] = t.drawnY[kRightShip] = 138;
  t.state[kLeftShip] = t.state[kRightShip] = 1;
  t.dir[kRightShip] = t.drawnDir[kRightShip] = 128;  // facing left
  t.shield[kLeftShip] = t.shield[kRightShip] = 31;
  t.energy[kLeftShip] = t.energy[kRightShip] = 127;
  t.phaserTimer[kLeftShip] = t.phaserTimer[kRightShip] = -1;  // ready
  return t;
}

}  // namespace

const ObjectTable MatchTemplate = MakeMatchTemplate();

void MatchReset(Game& g) {
  g.objects = MatchTemplate;
  ClearScreen(ScreenOf(g));
  DrawStars(g);
  ShowShip(g, Player::Left);
  ShowShip(g, Player::Right);
  g.indicatorBits &= 0xF0;
  ToggleIndicator(g, Indicator::LeftS);
  ToggleIndicator(g, Indicator::RightS);
  ToggleIndicator(g, Indicator::LeftE);
  ToggleIndicator(g, Indicator::RightE);
  g.soundRequest = 0;
  // A hyperspace counter left over from the last match must not move a ship
  // of this one: every match starts with both effects idle.
  g.hyperCounter = {0, 0};
}

void CommitDrawnPosition(Game& g, int slot) {
  // One step with respect to the tick: a move made after the copy sets
  // redraw again and is drawn on the next pass.
  Machine::InterruptGuard guard(g.machine);
  auto& o = g.objects;
  o.drawnX[slot] = o.x[slot];
  o.drawnY[slot] = o.y[slot];
  o.drawnDir[slot] = o.dir[slot];
  o.redraw[slot] = 0;
}

}  // namespace zv
