/*
 * Checks the picture tables as plain data, without drawing anything: ship, torpedo and blast
 * sprites, planet frames, font glyphs and the title's glyph placement. An image row is a 16-bit
 * word whose top bit is the leftmost pixel. Small helpers cut one glyph or planet row out of its
 * flat table and test or build pixels by column number, and the tests state their rules in those
 * columns. The tests only read the tables and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "attract/title_layout.h"
#include "gfx/images.h"

namespace zv {
namespace {

std::span<const uint16_t> Glyph(int code) {
  // A glyph is kGlyphRows consecutive words, so its code times that count is where it starts. The
  // span is not bounds-checked: code must be a glyph the table holds.
  return std::span<const uint16_t>(Font).subspan(static_cast<size_t>(code) * kGlyphRows, kGlyphRows);
}

// Column 0 is bit 15 and column 15 is bit 0, so 0x0040 lights column 9. Columns outside 0 to 15
// would make the shift count invalid, so callers keep within that range.
bool Lit(uint16_t row, int column) { return (row >> (15 - column)) & 1; }

// Columns first..last lit: the row word of a horizontal run.
constexpr uint16_t Columns(int first, int last) {
  // Both ends are included: Columns(2, 3) is 0x2000 | 0x1000 = 0x3000, and Columns(0, 9) is
  // 0xFFC0.
  uint16_t w = 0;
  for (int c = first; c <= last; ++c) w = static_cast<uint16_t>(w | (0x8000 >> c));
  return w;
}

// ---- Sprites ----

TEST(Images, TorpedoesAndBlastLightOnlyTheLeftEightColumns) {
  const std::pair<const char*, std::span<const uint16_t>> tables[] = {
      {"left torpedo", LeftTorpedoSprites},
      {"right torpedo", RightTorpedoSprites},
      {"blast", BlastFrames},
  };
  for (const auto& [name, rows] : tables) {
    for (size_t i = 0; i < rows.size(); ++i) {
      // The mask 0x00FF covers columns 8 to 15, the half of the word an eight-pixel image leaves
      // unused.
      EXPECT_EQ(rows[i] & 0x00FF, 0) << name << " image " << i / kSmallRows << " row " << i % kSmallRows;
    }
  }
}

// The box around the lit pixels is centred on the cell centre, within a
// pixel. A hull's open side makes a single ship image lopsided, so each ship
// image is taken together with the one pointing the opposite way.
TEST(Images, ShipsAndTorpedoesAreCentredInTheirCells) {
  struct Case {
    const char* name;
    std::span<const uint16_t> rows;
    // The cell is square, so one size serves both directions. The partner is the distance to the
    // image scanned along with this one; 0 pairs an image with itself.
    int rowsPerImage, cell, partner;
  };
  const Case cases[] = {
      {"left ship", LeftShipSprites, kShipRows, 16, kShipImages / 2},
      {"right ship", RightShipSprites, kShipRows, 16, kShipImages / 2},
      {"left torpedo", LeftTorpedoSprites, kSmallRows, 8, 0},
      {"right torpedo", RightTorpedoSprites, kSmallRows, 8, 0},
  };
  for (const Case& k : cases) {
    const size_t images = k.rows.size() / k.rowsPerImage;
    for (size_t image = 0; image < images; ++image) {
      // The bounds start outside the cell, so the first lit pixel replaces all four and an empty
      // image leaves right at -1.
      int left = 16, right = -1, top = k.rowsPerImage, bottom = -1;
      // The modulo wraps the later half of the ship images round to their opposites in the first
      // half.
      for (size_t which : {image, (image + k.partner) % images}) {
        for (int r = 0; r < k.rowsPerImage; ++r) {
          for (int c = 0; c < 16; ++c) {
            if (Lit(k.rows[which * k.rowsPerImage + r], c)) {
              left = std::min(left, c), right = std::max(right, c);
              top = std::min(top, r), bottom = std::max(bottom, r);
            }
          }
        }
      }
      // This must stop the test, not just report. With nothing lit, left 16 and right -1 give 16 +
      // -1 + 1 - 16 = 0 for a ship, which would pass as perfectly centred.
      ASSERT_GE(right, 0) << k.name << " image " << image << " is empty";
      // Twice the box centre against twice the cell centre.
      EXPECT_LE(std::abs(left + right + 1 - k.cell), 2) << k.name << " image " << image;
      // The bounds are inclusive, so their sum plus one is twice the centre and halves need no
      // rounding. Rows 1 to 15 in a cell of 16 give 17 - 16 = 1, half a pixel off, which passes;
      // rows 4 to 15 give 4, two pixels off, which fails.
      EXPECT_LE(std::abs(top + bottom + 1 - k.cell), 2) << k.name << " image " << image;
    }
  }
}

// How far in from the cell edge the first lit pixel lies, walking from the
// edge toward the centre along the middle of the cell.
int DepthFromEdge(std::span<const uint16_t> image, int dx, int dy) {
  for (int step = 0; step < 8; ++step) {
    // A positive direction starts at column or row 15 and a negative one at 0. The axis that is
    // not walked stays at the middle.
    const int c = dx > 0 ? 15 - step : dx < 0 ? step : 7;
    const int r = dy > 0 ? 15 - step : dy < 0 ? step : 7;
    // A 16-pixel cell has no single middle line, so the walk looks along both 7 and 8 and stops at
    // the first lit pixel on either.
    const int c2 = dx == 0 ? 8 : c, r2 = dy == 0 ? 8 : r;
    if (Lit(image[r], c) || Lit(image[r2], c2)) return step;
  }
  // Nothing was lit before the centre, which counts as deeper than any hit.
  return 8;
}

// Image i points at angle 16 * i, 64 down the screen. The left ship's hull is
// open behind it, the right ship's in front of it.
TEST(Images, ShipsOpenOnTheRightSideForEachAxisDirection) {
  struct Axis {
    int image, dx, dy;
  };
  // Right, down, left and up, with dy growing down the screen as the row numbers do.
  const Axis axes[] = {{0, 1, 0}, {4, 0, 1}, {8, -1, 0}, {12, 0, -1}};
  for (const Axis& a : axes) {
    auto left = std::span<const uint16_t>(LeftShipSprites).subspan(a.image * kShipRows, kShipRows);
    auto right = std::span<const uint16_t>(RightShipSprites).subspan(a.image * kShipRows, kShipRows);
    // The extra 1 asks for a clear gap: the open side must be at least two pixels deeper than the
    // nose, so a one-pixel difference in outline does not count as open.
    EXPECT_GT(DepthFromEdge(left, -a.dx, -a.dy), DepthFromEdge(left, a.dx, a.dy) + 1)
        << "left ship, image " << a.image << ": the open side is not behind";
    EXPECT_GT(DepthFromEdge(right, a.dx, a.dy), DepthFromEdge(right, -a.dx, -a.dy) + 1)
        << "right ship, image " << a.image << ": the open side is not in front";
  }
}

TEST(Images, LeftAndRightShipsDifferInEveryDirection) {
  for (int i = 0; i < kShipImages; ++i) {
    // One differing row is enough; only an image identical in all its rows fails.
    EXPECT_FALSE(std::equal(LeftShipSprites.begin() + i * kShipRows, LeftShipSprites.begin() + (i + 1) * kShipRows,
                            RightShipSprites.begin() + i * kShipRows))
        << "image " << i;
  }
}

TEST(Images, BlastEndsAtTheEdgesOfItsCell) {
  auto last = std::span<const uint16_t>(BlastFrames).subspan(7 * kSmallRows, kSmallRows);
  // Gathers the columns lit in any row, since the left and right edges may be reached on different
  // rows.
  uint16_t any = 0;
  for (uint16_t row : last) any |= row;
  EXPECT_NE(last[0], 0);
  EXPECT_NE(last[7], 0);
  EXPECT_TRUE(Lit(any, 0));
  EXPECT_TRUE(Lit(any, 7));
}

// ---- Planet ----

std::span<const uint16_t> PlanetRow(int frame, int row) {
  // A planet row is two words side by side, the first for columns 0 to 15 and the second for 16 to
  // 31, hence the factor of 2.
  return std::span<const uint16_t>(PlanetFrames).subspan(static_cast<size_t>(frame * kPlanetRows + row) * 2, 2);
}

TEST(Images, PlanetFramesKeepRowsAboveAndBelowBlank) {
  for (int f = 0; f < kPlanetFrames; ++f) {
    // This leaves rows 6 to 25 for the picture.
    for (int r : {0, 1, 2, 3, 4, 5, 26, 27, 28, 29, 30, 31}) {
      EXPECT_EQ(PlanetRow(f, r)[0], 0) << "frame " << f << " row " << r;
      EXPECT_EQ(PlanetRow(f, r)[1], 0) << "frame " << f << " row " << r;
    }
  }
}

// Frames 10 to 13 show the planet alone (the moon is behind it); every other
// frame shows the moon somewhere.
TEST(Images, PlanetMoonHidesOnlyInFrames10To13) {
  auto frame = [](int f) {
    return std::vector<uint16_t>(PlanetFrames.begin() + f * kPlanetRows * 2,
                                 PlanetFrames.begin() + (f + 1) * kPlanetRows * 2);
  };
  // The moon is found by comparison: whatever differs from this frame counts as the moon showing.
  const auto bare = frame(10);
  for (int f = 0; f < kPlanetFrames; ++f) {
    if (f >= 10 && f <= 13) {
      EXPECT_EQ(frame(f), bare) << "frame " << f;
    } else {
      EXPECT_NE(frame(f), bare) << "frame " << f;
    }
  }
  // The planet spans the full 32 columns at its middle rows.
  EXPECT_TRUE(Lit(PlanetRow(10, 16)[0], 0));
  EXPECT_TRUE(Lit(PlanetRow(10, 16)[1], 15));
}

// ---- Font ----

TEST(Font, BlankCodesAreBlank) {
  for (int code : {0x00, 0x0A, 0x0D, 0x1F, 0x20}) {
    for (uint16_t row : Glyph(code)) EXPECT_EQ(row, 0) << "code " << code;
  }
}

TEST(Font, EdgeAndBlockCodesAreExact) {
  struct Case {
    int code;
    std::array<uint16_t, 8> rows;
  };
  // Edges lie on columns 0 and 9 (0x8000 and 0x0040), so a full bar is ten columns wide; only the
  // solid block 0x0E fills all sixteen.
  constexpr uint16_t kBar = Columns(0, 9);
  const Case cases[] = {
      {0x08, {0, 0, 0, 0, 0, 0, 0, kBar}},
      {0x09, {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}},
      {0x0B, {0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040}},
      {0x0C, {kBar, kBar, kBar, kBar, kBar, kBar, kBar, 0}},
      {0x0E, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {0x13, {0, 0, 0, 0, 0, 0, 0, 0x8000}},
  };
  for (const Case& k : cases) {
    auto g = Glyph(k.code);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(g[r], k.rows[r]) << "code " << k.code << " row " << r;
  }
}

TEST(Font, BoxedDigitsSitInABoxOpenAtTheTop) {
  std::set<std::vector<uint16_t>> digits;
  for (int code = 0x01; code <= 0x07; ++code) {
    auto g = Glyph(code);
    std::vector<uint16_t> inside;
    for (int r = 0; r < 7; ++r) {
      EXPECT_EQ(g[r] & Columns(0, 0), Columns(0, 0)) << "code " << code << " row " << r;
      EXPECT_EQ(g[r] & Columns(9, 9), Columns(9, 9)) << "code " << code << " row " << r;
      // With the two sides taken off, what is left must be the digit, within columns 1 to 8.
      const uint16_t rest = g[r] & ~(Columns(0, 0) | Columns(9, 9));
      EXPECT_EQ(rest & ~Columns(1, 8), 0) << "code " << code << " row " << r;
      if (r == 0 || r == 6) {
        EXPECT_EQ(rest, 0) << "code " << code << " row " << r;
      }
      inside.push_back(rest);
    }
    EXPECT_EQ(g[7], Columns(0, 9)) << "code " << code;
    // Rows 0 and 6 are blank inside, so a count of five means that each of rows 1 to 5 is used.
    EXPECT_GE(std::count_if(inside.begin(), inside.end(), [](uint16_t w) { return w != 0; }), 5)
        << "code " << code << ": the digit should use rows 1 to 5";
    digits.insert(inside);
  }
  // The set drops repeats, so seven entries mean that no two codes show the same digit.
  EXPECT_EQ(digits.size(), 7u);
}

// The four triangles of the block letters: each half has its own corner, and
// the two halves on either diagonal fill the cell exactly.
TEST(Font, TrianglesAreExactComplementaryHalves) {
  for (int r = 0; r < 8; ++r) {
    const uint16_t lowerRight = Glyph(0x0F)[r], lowerLeft = Glyph(0x10)[r];
    const uint16_t upperLeft = Glyph(0x11)[r], upperRight = Glyph(0x12)[r];
    // The slope moves two columns a row: row 0 lights only column 15, row 7 columns 1 to 15.
    EXPECT_EQ(lowerRight, Columns(15 - 2 * r, 15)) << "row " << r;
    EXPECT_EQ(lowerLeft, Columns(0, 2 * r)) << "row " << r;
    EXPECT_EQ(lowerRight | upperLeft, 0xFFFF) << "row " << r;
    EXPECT_EQ(lowerRight & upperLeft, 0) << "row " << r;
    EXPECT_EQ(lowerLeft | upperRight, 0xFFFF) << "row " << r;
    EXPECT_EQ(lowerLeft & upperRight, 0) << "row " << r;
  }
}

// Double-line box pieces: strokes only in their lanes (columns 2-3 and 6-7,
// rows 2 and 5), leaving the piece exactly where it joins its neighbours, and
// every horizontal stroke ending at the cell edge or flush with a vertical one.
TEST(Font, BoxPiecesJoinTheirNeighboursCleanly) {
  struct Piece {
    int code;
    // The sides on which the piece's strokes run off to meet a neighbour.
    bool left, right, up, down;
  };
  const Piece pieces[] = {
      {0x14, true, false, true, true},  {0x15, false, false, true, true}, {0x16, true, false, false, true},
      {0x17, true, false, true, false}, {0x18, false, true, true, false}, {0x19, false, true, false, true},
      {0x1A, true, true, true, false},  {0x1B, true, true, false, true},  {0x1C, false, true, true, true},
      {0x1D, true, true, false, false}, {0x1E, true, true, true, true},
  };
  const uint16_t kLanes = Columns(2, 3) | Columns(6, 7);
  for (const Piece& p : pieces) {
    auto g = Glyph(p.code);
    for (int r = 0; r < 8; ++r) {
      const bool strokeRow = r == 2 || r == 5;
      if (!strokeRow) {
        // Only vertical strokes, each both pixels wide.
        EXPECT_EQ(g[r] & ~kLanes, 0) << "code " << p.code << " row " << r;
        for (uint16_t lane : {Columns(2, 3), Columns(6, 7)}) {
          const uint16_t part = g[r] & lane;
          EXPECT_TRUE(part == 0 || part == lane) << "code " << p.code << " row " << r;
        }
        continue;
      }
      EXPECT_EQ(g[r] & ~Columns(0, 9), 0) << "code " << p.code << " row " << r;
      // Checked on both stroke rows, so a joined side has both lines of the double stroke and an
      // unjoined side neither.
      EXPECT_EQ(Lit(g[r], 0), p.left) << "code " << p.code << " row " << r;
      EXPECT_EQ(Lit(g[r], 9), p.right) << "code " << p.code << " row " << r;
      for (int c = 0; c < 10; ++c) {
        if (!Lit(g[r], c)) continue;
        // The edge tests come first, so Lit is not asked for column -1 at the left edge. A run
        // over columns 0 to 3 starts at the edge and ends flush with the first lane; one over 0 to
        // 4 fails at column 4.
        const bool starts = c == 0 || !Lit(g[r], c - 1), ends = c == 9 || !Lit(g[r], c + 1);
        if (starts) {
          EXPECT_TRUE(c == 0 || c == 2 || c == 6) << "code " << p.code << " row " << r << " col " << c;
        }
        if (ends) {
          EXPECT_TRUE(c == 9 || c == 3 || c == 7) << "code " << p.code << " row " << r << " col " << c;
        }
      }
    }
    // Rows 0 and 7 must match exactly: both lanes in full where the piece joins, otherwise blank.
    const uint16_t top = p.up ? kLanes : 0, bottom = p.down ? kLanes : 0;
    EXPECT_EQ(g[0], top) << "code " << p.code;
    EXPECT_EQ(g[7], bottom) << "code " << p.code;
    // A vertical stroke runs on to a horizontal one or off the piece.
    for (int r : {1, 3, 4, 6}) {
      for (uint16_t lane : {Columns(2, 3), Columns(6, 7)}) {
        if ((g[r] & lane) == 0) continue;
        // Rows 0 and 7 are not visited here, so the rows above and below exist. A stroke lit in
        // row 3 must go on in row 2 or row 4.
        EXPECT_TRUE((g[r - 1] & lane) || (g[r + 1] & lane)) << "code " << p.code << " row " << r;
      }
    }
  }
}

TEST(Font, CircledCFillsTheWholeCell) {
  auto g = Glyph(0x7F);
  uint16_t any = 0;
  for (uint16_t row : g) any |= row;
  EXPECT_EQ(any & Columns(0, 0), Columns(0, 0));
  EXPECT_EQ(any & Columns(15, 15), Columns(15, 15));
  EXPECT_NE(g[0], 0);
  EXPECT_NE(g[7], 0);
}

TEST(Font, PrintableGlyphsStayInsideTheirBox) {
  // The list is exact in both directions: a glyph outside it, such as the comma or j, must end by
  // row 6, and one inside it must reach row 7.
  const std::string descenders = ";gpqy";
  for (int code = 0x21; code <= 0x7E; ++code) {
    auto g = Glyph(code);
    const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
    bool any = false;
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(g[r] & ~Columns(1, 8), 0) << "'" << static_cast<char>(code) << "' row " << r;
      any = any || g[r] != 0;
    }
    EXPECT_TRUE(any) << "'" << static_cast<char>(code) << "' is blank";
    if (descends) {
      EXPECT_NE(g[7], 0) << "'" << static_cast<char>(code) << "' has no descender";
    } else {
      EXPECT_EQ(g[7], 0) << "'" << static_cast<char>(code) << "' reaches row 7";
    }
  }
}

// ---- Title ----

TEST(TitleLayout, NinetyBlockGlyphsOnTheGridWithoutOverlaps) {
  std::set<std::pair<int, int>> places;
  std::set<int> columns, rows;
  for (int i = 0; i < kTitleGlyphs; ++i) {
    const int code = TitleLayout.code[i], x = TitleLayout.x[i], y = TitleLayout.y[i];
    EXPECT_GE(code, 0x0E) << "entry " << i;
    EXPECT_LE(code, 0x12) << "entry " << i;
    // These limits give 32 grid columns, since (560 - 64) / 16 = 31 is the last.
    EXPECT_TRUE(x % 16 == 0 && x >= 64 && x <= 560) << "entry " << i << " x " << x;
    EXPECT_TRUE(y % 8 == 0 && y >= 80 && y <= 112) << "entry " << i << " y " << y;
    // insert reports false when the position is already taken, which is how an overlap shows.
    EXPECT_TRUE(places.insert({x, y}).second) << "entry " << i << " repeats (" << x << ", " << y << ")";
    columns.insert((x - 64) / 16);
    rows.insert((y - 80) / 8);
  }
  EXPECT_EQ(rows.size(), 5u);
  // Eight letters: eight runs of used grid columns.
  int runs = 0;
  // A run starts at a used column whose left neighbour is unused, so columns 0, 1, 2 and 4 make
  // two runs. Letters are counted apart only if an empty grid column separates them.
  for (int c = 0; c < 32; ++c) runs += columns.count(c) && !columns.count(c - 1);
  EXPECT_EQ(runs, 8);
}

}  // namespace
}  // namespace zv
