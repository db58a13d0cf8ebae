// The attract cycle: the title page with the scores, the title word flying
// apart and back together, then the information pages in turn. The attract
// tick leaves the cycle from inside a tick (F2 starts a match, F1 ends the
// program), wherever it happens to be.
#include "attract/attract.h"
#include "attract/title_layout.h"
#include "gfx/gfx.h"
#include "gfx/images.h"
#include "state/random.h"
#include "state/timing.h"
#include "util/fixed.h"

namespace zv {

namespace {

constexpr int kFlightSteps = 30;

// Title glyph i at the particle place i. The code is used unmasked: the
// layout holds only block and triangle glyphs.
void DrawTitleGlyph(Game& g, int i) {
  XorSprite(ScreenOf(g), static_cast<int16_t>(g.particles.x[i]), static_cast<int16_t>(g.particles.y[i]), kGlyphRows,
            &Font[TitleLayout.code[i] * kGlyphRows]);
}

// 28 cells; the circled C takes one of them.
constexpr char kTitleLine[] =
    "ZORVANEK - Copyright "
    "\x7F"
    " 1987.";
static_assert(sizeof kTitleLine - 1 == 28);

constexpr uint16_t kScoreShipY = 176;

// The 32-bit place (pixel in the high word, fraction in the low word) moved
// by 8 v; nothing wraps, a flight never reaches an edge.
void Move(uint16_t& pixel, uint16_t& fraction, int16_t v) {
  const int32_t place = WrapAdd(Join(pixel, fraction), int32_t{v} * 8);
  pixel = static_cast<uint16_t>(Whole(place));
  fraction = Frac(place);
}

}  // namespace

void AttractLoop(Game& g) {
  for (;;) {
    DrawTitlePage(g);
    PlaceTitleGlyphs(g);
    ScatterTitleGlyphs(g);
    FlyTitleGlyphs(g);  // back along the same paths, home exactly
    ScreenPause(g);
    DrawTitlePage(g);  // the title page goes, the word stays
    DrawInstructionsPage(g);
    PlaceTitleGlyphs(g);  // the glyphs are home: drawing them again erases the word
    ScreenPause(g);
    ScreenPause(g);
    DrawInstructionsPage(g);
    DrawKeysPage(g);
    ScreenPause(g);
    ScreenPause(g);
    DrawKeysPage(g);
    DrawNoticePage(g);
    ScreenPause(g);
    ScreenPause(g);
    DrawNoticePage(g);
  }
}

void DrawTitlePage(Game& g) {
  const Screen s = ScreenOf(g);
  DrawText(s, {290, 144}, kGameVersion);
  DrawText(s, {180, 160}, kTitleLine);
  PlaceShipIcon(g, Player::Left, 160, kScoreShipY);
  DrawNumber(s, DrawText(s, {170, 176}, " = "), g.leftScore);
  PlaceShipIcon(g, Player::Right, 420, kScoreShipY);
  DrawNumber(s, DrawText(s, {430, 176}, " = "), g.rightScore);
}

void PlaceTitleGlyphs(Game& g) {
  ParticleSet& p = g.particles;
  for (int i = 0; i < kTitleGlyphs; ++i) {
    p.x[i] = TitleLayout.x[i];
    p.y[i] = TitleLayout.y[i];
    p.xFrac[i] = 0;
    p.yFrac[i] = 0;
    DrawTitleGlyph(g, i);
  }
}

void ScatterTitleGlyphs(Game& g) {
  ParticleSet& p = g.particles;
  for (int i = 0; i < kTitleGlyphs; ++i) {
    // Halved with the sign kept: -16,384 to 16,383, at most 2 pixels a step.
    p.vx[i] = static_cast<int16_t>(static_cast<int16_t>(Random(g)) >> 1);
    p.vy[i] = static_cast<int16_t>(static_cast<int16_t>(Random(g)) >> 1);
  }
  ScreenPause(g);
  FlyTitleGlyphs(g);
  for (int i = 0; i < kTitleGlyphs; ++i) {
    p.vx[i] = static_cast<int16_t>(-p.vx[i]);
    p.vy[i] = static_cast<int16_t>(-p.vy[i]);
  }
}

void FlyTitleGlyphs(Game& g) {
  ParticleSet& p = g.particles;
  for (int step = 0; step < kFlightSteps; ++step) {
    for (int i = 0; i < kTitleGlyphs; ++i) {
      WaitWhilePaused(g);
      DrawTitleGlyph(g, i);
      Move(p.x[i], p.xFrac[i], p.vx[i]);
      Move(p.y[i], p.yFrac[i], p.vy[i]);
      DrawTitleGlyph(g, i);
      g.machine.Spend(kTitleGlyphStepSpan);
    }
  }
}

void WaitWhilePaused(Game& g) {
  g.machine.EnableInterrupts();  // the tick that clears the pause must get through
  while ((g.paused & 0x01) != 0) g.machine.Spend(kPausePollSpan);
}

void ScreenPause(Game& g) {
  WaitWhilePaused(g);
  // A fixed busy delay: the pause is not looked at again until it is over.
  g.machine.Spend(kScreenPauseSpan);
}

}  // namespace zv
