#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "attract/attract.h"
#include "attract/title_layout.h"
#include "program/program.h"
#include "state/timing.h"
#include "host/trace.h"
#include "gfx/gfx.h"
#include "gfx/images.h"
#include "machine/scancodes.h"
#include "support/rig.h"

namespace zv {
namespace {

using Video = std::array<uint8_t, kVideoBytes>;

// The times of one attract cycle, from its start: eight screen pauses and two
// flights; drawing takes no time.
constexpr Cycle kPause = kScreenPauseSpan;
constexpr Cycle kFlight = 30 * kTitleGlyphs * kTitleGlyphStepSpan;
constexpr Cycle kCycle = 8 * kPause + 2 * kFlight;
constexpr Cycle kInstructionsShown = kPause + 2 * kFlight + kPause;

// The first tick after cycle `c`.
constexpr uint64_t TickAfter(Cycle c) { return c / kTickCycles + 1; }

using test::Up;

// The corner planet's square, which the attract tick copies over opaquely.
bool InPlanetSquare(int x, int y) { return x >= 576 && x <= 607 && y >= 8 && y <= 39; }

struct Rect {
  int x0, x1, y0, y1;
  bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The pixels in which two pictures differ, outside the planet's square.
std::vector<std::pair<int, int>> Differences(const Video& a, const Video& b) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (!InPlanetSquare(x, y) && PixelLit(a, x, y) != PixelLit(b, x, y)) out.emplace_back(x, y);
  return out;
}

std::string Describe(const std::vector<std::pair<int, int>>& pixels) {
  std::string s = std::to_string(pixels.size()) + " pixels differ";
  if (!pixels.empty())
    s += ", first at (" + std::to_string(pixels[0].first) + ", " + std::to_string(pixels[0].second) + ")";
  return s;
}

// The screen as the attract entry leaves it: stars and the bar.
void DrawAttractBackground(test::Rig& rig) {
  ClearScreen(rig.screen());
  DrawStars(rig.game);
  ShowFunctionKeyBar(rig.game);
}

// ---- Pages ----

struct Page {
  const char* name;
  std::function<void(Game&)> draw;
};

const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = {
      {"title", DrawTitlePage}, {"title word", PlaceTitleGlyphs}, {"instructions", DrawInstructionsPage},
      {"keys", DrawKeysPage},   {"notice", DrawNoticePage},
  };
  return pages;
}

TEST(AttractPages, EachDrawnTwiceLeavesThePictureAndTheShipSlotsAsTheyWere) {
  for (const Page& page : Pages()) {
    test::Rig rig;
    rig.game.leftScore = 65535;  // the widest score
    DrawAttractBackground(rig);
    const Video before = rig.video();
    const ObjectTable objects = rig.game.objects;

    page.draw(rig.game);
    const auto drawn = Differences(before, rig.video());
    EXPECT_FALSE(drawn.empty()) << page.name;
    // Nothing lands on the bar (rows 184 and down) or in the planet's corner.
    for (const auto& [x, y] : drawn) {
      ASSERT_LT(y, 184) << page.name << " at " << x;
    }
    for (int y = 8; y <= 39; ++y)
      for (int x = 576; x <= 607; ++x) ASSERT_EQ(PixelLit(rig.video(), x, y), PixelLit(before, x, y)) << page.name;

    page.draw(rig.game);
    EXPECT_EQ(rig.video(), before) << page.name;
    EXPECT_EQ(rig.game.objects.drawn, objects.drawn) << page.name;
  }
}

// ---- The function-key bar ----

constexpr int BoxLeft(int k) { return 6 + 90 * (k - 1); }  // k = 1 to 7
constexpr int BoxRight(int k) { return 86 + 90 * (k - 1); }

bool GlyphPixel(uint8_t code, int column, int row) { return (Font[code * kGlyphRows + row] >> (15 - column)) & 1; }

TEST(AttractBar, SevenBoxesWithTheirDigitsAndNothingBetween) {
  test::Rig rig;
  ShowFunctionKeyBar(rig.game);
  const Video& v = rig.video();
  for (int k = 1; k <= 7; ++k) {
    for (int x = BoxLeft(k); x <= BoxRight(k); ++x) {
      EXPECT_TRUE(PixelLit(v, x, 187)) << "top edge of box " << k << " at " << x;
      EXPECT_TRUE(PixelLit(v, x, 195)) << "bottom edge of box " << k << " at " << x;
    }
    for (int y = 188; y <= 195; ++y) EXPECT_TRUE(PixelLit(v, BoxRight(k), y)) << "right edge of box " << k;
    // The boxed digit k fills the first ten columns, rows 188 to 195.
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 10; ++col)
        EXPECT_EQ(PixelLit(v, BoxLeft(k) + col, 188 + row), GlyphPixel(static_cast<uint8_t>(k), col, row))
            << "digit " << k << " column " << col << " row " << row;
  }
  // Outside the boxes the bar's rows stay dark.
  for (int y = 184; y < 200; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int k = (x - 6) / 90 + 1;
      const bool inBox = x >= 6 && k <= 7 && x <= BoxRight(k) && y >= 187 && y <= 195;
      if (!inBox) {
        EXPECT_FALSE(PixelLit(v, x, y)) << "(" << x << ", " << y << ")";
      }
    }
  }
}

struct BarLabel {
  const char* name;
  int box;
  int first, last;  // the columns of the label's letters
};

constexpr BarLabel kBarLabels[] = {
    {"EXIT", 1, 32, 69},     {"PLAY", 2, 122, 159},    {"ROBOT L", 3, 202, 264}, {"ROBOT R", 4, 292, 354},
    {"PLANET", 5, 382, 439}, {"GRAVITY", 6, 467, 534}, {"PAUSE", 7, 567, 614},
};

TEST(AttractBar, LabelsLieInTheirColumnsInsideTheBoxes) {
  test::Rig rig;
  ShowFunctionKeyBar(rig.game);
  const Video& v = rig.video();
  for (const BarLabel& label : kBarLabels) {
    // Between the digit and the right edge, only the label's columns are lit.
    bool atFirst = false, atLast = false;
    for (int y = 188; y <= 194; ++y) {
      for (int x = BoxLeft(label.box) + 10; x < BoxRight(label.box); ++x) {
        if (!PixelLit(v, x, y)) continue;
        EXPECT_TRUE(x >= label.first && x <= label.last) << label.name << " lit at " << x;
        atFirst = atFirst || x < label.first + 8;
        atLast = atLast || x > label.last - 8;
      }
    }
    EXPECT_TRUE(atFirst && atLast) << label.name;
  }
}

struct Highlight {
  Label label;
  Rect rect;
};

constexpr Highlight kHighlights[] = {
    {Label::RobotLeft, {196, 265, 188, 194}}, {Label::RobotRight, {286, 355, 188, 194}},
    {Label::Planet, {376, 445, 188, 194}},    {Label::Gravity, {466, 535, 188, 194}},
    {Label::Pause, {556, 625, 188, 194}},
};

// From row `fromRow` down: the pixels of `rects` inverted, everything else equal.
void ExpectInvertedExactly(const Video& plain, const Video& now, const std::vector<Rect>& rects, const char* what,
                           int fromRow = 0) {
  for (int y = fromRow; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      bool inverted = false;
      for (const Rect& r : rects) inverted = inverted || r.Holds(x, y);
      ASSERT_EQ(PixelLit(now, x, y), PixelLit(plain, x, y) != inverted) << what << " at (" << x << ", " << y << ")";
    }
  }
}

TEST(AttractBar, EachHighlightInvertsItsSeventyBySevenPixelsAndNoMore) {
  test::Rig rig;
  ShowFunctionKeyBar(rig.game);
  const Video plain = rig.video();
  for (const Highlight& h : kHighlights) {
    ToggleLabelHighlight(rig.game, h.label);
    ExpectInvertedExactly(plain, rig.video(), {h.rect}, "highlight");
    ToggleLabelHighlight(rig.game, h.label);
    ASSERT_EQ(rig.video(), plain);
  }
}

TEST(AttractBar, SettingsOnAtTheEntryAreHighlightedAndF5KeepsPlanetInStep) {
  test::Rig plainRig;
  DrawAttractBackground(plainRig);
  const Video plain = plainRig.video();

  test::Rig rig;
  rig.game.robotFlags = 0x03;
  rig.game.worldFlags = 0x03;
  rig.game.paused = 1;  // the entry clears it: the pause label stays plain
  std::vector<Video> bars;
  rig.host.onTick = [&](uint64_t tick) {
    if (tick == 2 || tick == 12 || tick == 22) bars.push_back(rig.video());
    if (tick == 22) throw ProgramEnd{0};
  };
  rig.Press(scan::F5, 5, 7);
  rig.Press(scan::F5, 15, 17);
  rig.RunUntilJump([&] { EnterAttract(rig.game); });
  ASSERT_EQ(bars.size(), 3u);

  // The bar's rows only: above them the title page is up.
  const Rect robotL = kHighlights[0].rect, robotR = kHighlights[1].rect, planet = kHighlights[2].rect,
             gravity = kHighlights[3].rect;
  ExpectInvertedExactly(plain, bars[0], {robotL, robotR, planet, gravity}, "at entry", 184);
  ExpectInvertedExactly(plain, bars[1], {robotL, robotR, gravity}, "after F5", 184);
  ExpectInvertedExactly(plain, bars[2], {robotL, robotR, planet, gravity}, "after F5 twice", 184);
  EXPECT_EQ(rig.game.worldFlags, 0x03);
  EXPECT_EQ(rig.game.paused, 0);
}

// ---- The cycle ----

// Runs the real attract entry, calling `atTick` after every tick until it
// returns false.
Entry RunAttract(test::Rig& rig, const std::function<bool(uint64_t)>& atTick) {
  rig.host.onTick = [&](uint64_t tick) {
    if (!atTick(tick)) throw ProgramEnd{0};
  };
  return rig.RunUntilJump([&] { EnterAttract(rig.game); });
}

TEST(AttractLoop, OneCycleLeavesThePictureAsItBeganWithNewVelocities) {
  // Both snapshots are taken in the first pause of a cycle, with the title page
  // and the word at rest on the screen the cycle began with.
  const uint64_t first = TickAfter(kPause / 2);
  const uint64_t second = TickAfter(kCycle + kPause / 2);
  test::Rig rig;
  Video atFirst{}, atSecond{};
  ParticleSet flightOne{};
  RunAttract(rig, [&](uint64_t tick) {
    if (tick == first) {
      atFirst = rig.video();
      flightOne = rig.game.particles;
    }
    if (tick == second) atSecond = rig.video();
    return tick < second;
  });
  EXPECT_TRUE(Differences(atFirst, atSecond).empty()) << Describe(Differences(atFirst, atSecond));
  EXPECT_NE(rig.game.particles.vx, flightOne.vx);  // the generator runs on from cycle to cycle

  // And the cycle began on the stars and the bar alone.
  test::Rig expected;
  DrawAttractBackground(expected);
  DrawTitlePage(expected.game);
  PlaceTitleGlyphs(expected.game);
  EXPECT_TRUE(Differences(expected.video(), atFirst).empty()) << Describe(Differences(expected.video(), atFirst));
}

bool AtHome(const ParticleSet& p) {
  for (int i = 0; i < kTitleGlyphs; ++i)
    if (p.x[i] != TitleLayout.x[i] || p.y[i] != TitleLayout.y[i] || p.xFrac[i] != 0 || p.yFrac[i] != 0) return false;
  return true;
}

TEST(AttractLoop, F7InMidFlightFreezesTheGlyphsAndTheyStillComeHomeExactly) {
  const uint64_t press = TickAfter(kPause + kFlight / 3);  // flying apart
  const uint64_t frozen = press + 5, stillFrozen = press + 60;
  const uint64_t release = press + 70;
  // The paused ticks delay the rest of the cycle; well inside the pause after the flights.
  const uint64_t settled = TickAfter(kPause + 2 * kFlight + kPause / 2) + (release - press);
  const uint64_t atRest = TickAfter(kPause / 2);
  test::Rig rig;
  rig.Press(scan::F7, press, press + 2);
  rig.Press(scan::F7, release, release + 2);
  Video rest{}, whenFrozen{};
  ParticleSet glyphsFrozen{};
  RunAttract(rig, [&](uint64_t tick) {
    if (tick == atRest) rest = rig.video();
    if (tick == frozen) {
      EXPECT_EQ(rig.game.paused, 1);
      EXPECT_FALSE(AtHome(rig.game.particles));
      whenFrozen = rig.video();
      glyphsFrozen = rig.game.particles;
    }
    if (tick == stillFrozen) {
      EXPECT_EQ(rig.game.particles, glyphsFrozen);
      EXPECT_TRUE(Differences(whenFrozen, rig.video()).empty()) << Describe(Differences(whenFrozen, rig.video()));
    }
    if (tick == release + 5) {
      EXPECT_NE(rig.game.particles, glyphsFrozen);  // flying again
    }
    return tick < settled;
  });
  EXPECT_EQ(rig.game.paused, 0);
  EXPECT_TRUE(AtHome(rig.game.particles));
  // The word whole at home and the pause highlight gone again.
  EXPECT_TRUE(Differences(rest, rig.video()).empty()) << Describe(Differences(rest, rig.video()));
}

TEST(AttractLoop, F2DuringThePagesStartsTheMatchAtTheNextTick) {
  const Cycle pages[] = {kInstructionsShown + kPause, kInstructionsShown + 3 * kPause, kInstructionsShown + 5 * kPause};
  for (Cycle at : pages) {
    test::Rig rig;
    const uint64_t press = TickAfter(at);
    rig.Press(scan::F2, press, press + 3);
    EXPECT_EQ(RunAttract(rig, [&](uint64_t tick) { return tick < press + 100; }), Entry::Match) << at;
    EXPECT_EQ(rig.machine.TicksDelivered(), press + 1) << at;
  }
}

// ---- Pictures of the pages for the documentation ----
// Run with --gtest_also_run_disabled_tests; writes to ZV_PAGES_DIR, or else
// to the source tree's docs/pages.

TEST(AttractPictures, DISABLED_WritePagePictures) {
  const char* dir = std::getenv("ZV_PAGES_DIR");
  const std::string out = dir != nullptr ? dir : ZV_TEST_DATA "/../../docs/pages";
  struct Picture {
    const char* file;
    std::vector<void (*)(Game&)> draws;
  };
  const Picture pictures[] = {
      {"title_page.pbm", {ShowFunctionKeyBar, DrawTitlePage, PlaceTitleGlyphs}},
      {"title_word.pbm", {PlaceTitleGlyphs}},
      {"instructions_page.pbm", {ShowFunctionKeyBar, DrawInstructionsPage}},
      {"keys_page.pbm", {ShowFunctionKeyBar, DrawKeysPage}},
      {"notice_page.pbm", {ShowFunctionKeyBar, DrawNoticePage}},
      {"bar_highlights.pbm",
       {ShowFunctionKeyBar,
        [](Game& g) {
          for (const Highlight& h : kHighlights) ToggleLabelHighlight(g, h.label);
        }}},
  };
  for (const Picture& p : pictures) {
    test::Rig rig;
    for (auto draw : p.draws) draw(rig.game);
    std::ofstream file(out + "/" + p.file, std::ios::binary);
    file << PictureAsPbm(rig.video());
    ASSERT_TRUE(file.good()) << out << "/" << p.file;
  }
}

}  // namespace
}  // namespace zv
