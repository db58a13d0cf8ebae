// The information pages of the attract sequence (the key layout, the
// instructions, the distribution notice) and the function-key bar. Every
// page is exclusive-or drawn: drawing it a second time erases it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "attract/attract.h"
#include "gfx/gfx.h"

namespace zv {

namespace {

// ---- Building the texts at compile time ----

// A string of character codes, ended by 0x00, assembled from pieces.
template <size_t N>
struct Text {
  std::array<char, N> codes{};
  size_t length = 0;

  constexpr Text& Add(std::string_view piece) {
    for (char c : piece) codes[length++] = c;
    return *this;
  }
  constexpr Text& Add(char c, int count = 1) {
    for (int i = 0; i < count; ++i) codes[length++] = c;
    return *this;
  }
  constexpr const char* c_str() const { return codes.data(); }
  constexpr std::string_view view() const { return {codes.data(), length}; }
};

// How far the pen moves across one line of text.
constexpr int Advance(std::string_view text) {
  int x = 0;
  for (char c : text) {
    if (c == chr::kCarriageReturn || c == chr::kLineFeed) continue;
    x += c == chr::kHalfSpace ? 5 : 10;
  }
  return x;
}

// Checks of a multi-line text: each line ended by CR LF.
constexpr int LineCount(std::string_view text) {
  int lines = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == chr::kCarriageReturn && text[i + 1] == chr::kLineFeed) ++lines;
  return lines;
}
constexpr std::string_view Line(std::string_view text, int k) {  // k from 1
  for (; k > 1; --k) text.remove_prefix(text.find("\r\n") + 2);
  return text.substr(0, text.find("\r\n"));
}
constexpr size_t LongestLine(std::string_view text) {
  size_t longest = 0;
  for (int k = 1; k <= LineCount(text); ++k) longest = std::max(longest, Line(text, k).size());
  return longest;
}
constexpr bool EndsEachLine(std::string_view text) {
  return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

constexpr char kEdge = chr::kBottomEdge;
constexpr char kEdgeEnd = 0x13;  // the single pixel that closes a run of bottom edges

// ---- Header boxes ----

// A title of n characters framed by a one-pixel box: the top edge, then the
// left edge, the bottom edge and the right edge in one string.
template <size_t N>
struct HeaderBox {
  uint16_t penX;
  Text<N + 3> top;
  const char* title;
  Text<N + 3> sides;
};

template <size_t N>
constexpr HeaderBox<N> MakeHeaderBox(uint16_t penX, const char* title) {
  HeaderBox<N> box{penX, {}, title, {}};
  box.top.Add(chr::kSpace).Add(kEdge, N).Add(kEdgeEnd);
  box.sides.Add(chr::kRightEdge).Add(kEdge, N).Add(chr::kLeftEdge);
  return box;
}

template <size_t N>
void DrawHeaderBox(Screen s, const HeaderBox<N>& box) {
  DrawText(s, {box.penX, 8}, box.top.c_str());
  DrawText(s, {box.penX, 16}, box.title);
  DrawText(s, {box.penX, 16}, box.sides.c_str());
}

// ---- The key page ----

constexpr char kKeysTitle[] = "   G A M E    K E Y S  ";
constexpr auto kKeysBox = MakeHeaderBox<sizeof kKeysTitle - 1>(200, kKeysTitle);

// Double-line box pieces.
constexpr char kTeeLeft = 0x14, kVertical = 0x15, kTopRight = 0x16, kBottomRight = 0x17, kBottomLeft = 0x18,
               kTopLeft = 0x19, kTeeUp = 0x1A, kTeeDown = 0x1B, kTeeRight = 0x1C, kHorizontal = 0x1D, kCross = 0x1E;
constexpr int kCellWidth = 7;
constexpr std::string_view kBoxGap = "    ";

using KeyLine = Text<64>;

// One frame line of a box: the left piece, three runs of double line joined
// by the middle piece, the right piece.
constexpr void AddFrame(KeyLine& t, char left, char middle, char right) {
  t.Add(left).Add(kHorizontal, kCellWidth).Add(middle).Add(kHorizontal, kCellWidth).Add(middle);
  t.Add(kHorizontal, kCellWidth).Add(right);
}
constexpr KeyLine FrameLine(char left, char middle, char right) {
  KeyLine t;
  AddFrame(t, left, middle, right);
  t.Add(kBoxGap);
  AddFrame(t, left, middle, right);
  return t;
}

using Cells = std::array<std::string_view, 3>;

constexpr void AddCells(KeyLine& t, const Cells& cells) {
  t.Add(kVertical);
  for (std::string_view cell : cells) t.Add(cell).Add(kVertical);
}
// One line of cells: the left box's three, then the right box's.
constexpr KeyLine CellLine(const Cells& left, const Cells& right) {
  KeyLine t;
  AddCells(t, left);
  t.Add(kBoxGap);
  AddCells(t, right);
  return t;
}
constexpr KeyLine CellLine(const Cells& both) { return CellLine(both, both); }

// A six-letter label takes seven characters' width between two half spaces.
// clang-format off
constexpr std::string_view kFire = "\x1F" " FIRE " "\x1F";
constexpr std::string_view kRotate = "\x1F" "ROTATE" "\x1F";
constexpr std::string_view kCw = "\x1F" "  CW  " "\x1F";
constexpr std::string_view kWeapon = "\x1F" "WEAPON" "\x1F";
constexpr std::string_view kShield = "\x1F" "SHIELD" "\x1F";
constexpr std::string_view kEnergy = "\x1F" "ENERGY" "\x1F";
// clang-format on

struct PenLine {
  uint16_t y;
  KeyLine text;
};

constexpr std::array<PenLine, 13> kKeyBoxes = {{
    {56, FrameLine(kTopLeft, kTeeDown, kTopRight)},
    {64, CellLine({"   Q   ", "   W   ", "   E   "}, {"   7   ", "   8   ", "   9   "})},
    {72, CellLine({kFire, "       ", kFire})},
    {80, CellLine({"PHASERS", " CLOAK ", "PHOTONS"})},
    {88, FrameLine(kTeeRight, kCross, kTeeLeft)},
    {96, CellLine({"   A   ", "   S   ", "   D   "}, {"   4   ", "   5   ", "   6   "})},
    {104, CellLine({kRotate, "IMPULSE", kRotate})},
    {112, CellLine({"  CCW  ", "ENGINES", kCw})},
    {120, FrameLine(kTeeRight, kCross, kTeeLeft)},
    {128, CellLine({"   Z   ", "   X   ", "   C   "}, {"   1   ", "   2   ", "   3   "})},
    {136, CellLine({kWeapon, " HYPER ", kShield})},
    {144, CellLine({kEnergy, " SPACE ", kEnergy})},
    {152, FrameLine(kBottomLeft, kTeeUp, kBottomRight)},
}};

constexpr bool KeyBoxesLineUp() {
  for (const PenLine& line : kKeyBoxes)
    if (Advance(line.text.view()) != 540) return false;  // from pen x 50 to 590
  return true;
}
static_assert(KeyBoxesLineUp(), "every line of the key boxes ends at pen x 590");

constexpr uint16_t kKeyBoxesX = 50;

// ---- The instruction page ----

constexpr char kInstructionsTitle[] = "   G A M E    I N S T R U C T I O N S  ";
constexpr auto kInstructionsBox = MakeHeaderBox<sizeof kInstructionsTitle - 1>(120, kInstructionsTitle);

constexpr std::string_view kInstructions =
    "OBJECT: Destroy the other ship with PHOTON TORPEDOS or\r\n"
    "        PHASERS until all its SHIELD energy is gone.\r\n"
    "\r\n"
    "WEAPONS:PHOTON TORPEDOS - Use = 1 unit, Damage = 4 units.\r\n"
    "        PHASERS         - Use = 1 unit, Damage = 2 units.\r\n"
    "\r\n"
    "DEFENSE:IMPULSE ENGINES - Use = 1 unit every 1/2 second.\r\n"
    "        CLOAK           - Use = 1 unit every 1/2 second.\r\n"
    "        HYPER SPACE     - Use = 8 units.\r\n"
    "COMMENT:You must have energy to use WEAPONS or DEFENCES.\r\n"
    "        ENERGY is recharged at 1 unit every 2 seconds.\r\n"
    "        Use PHASERS to shoot incoming PHOTON TORPEDOS.\r\n"
    "        The WARNING sound indicates SHIELD power too low.\r\n"
    "        Touching the PLANET will drain your SHIELDS.\r\n"
    "        The Left Robot player is defensive.\r\n"
    "        The Right Robot player is offensive.\r\n"
    "        Function key 8 toggles sound on or off.\r\n";
static_assert(LineCount(kInstructions) == 17 && EndsEachLine(kInstructions));
static_assert(LongestLine(kInstructions) == 57, "the longest lines end at pen x 580");

// ---- The notice page ----

constexpr std::string_view kNotice =
    "ZORVANEK is shared software: you may copy it freely and\r\n"
    "give copies to friends, clubs and bulletin boards at no\r\n"
    "charge, as long as the program and this notice go together.\r\n"
    "If you enjoy ZORVANEK and keep playing it, please send a\r\n"
    "contribution of whatever you think it is worth. It pays for\r\n"
    "new versions and keeps the program free for everyone to try.\r\n"
    "\r\n"
    "Three principles of this way of sharing a program:\r\n"
    "1. Try it first. Play it, then decide what it is worth to\r\n"
    "   you, and pay only if you go on using it.\r\n"
    "2. Copy it freely, but never sell it and never change it:\r\n"
    "   pass it on exactly as it came to you.\r\n"
    "3. Pass it on. Every copy you give away is a chance for the\r\n"
    "   program to meet another player, and for its author too.\r\n"
    "\r\n"
    "Contributions: write to the address that came with your copy.\r\n";
static_assert(LineCount(kNotice) == 16 && EndsEachLine(kNotice));
static_assert(LongestLine(kNotice) <= 61, "no notice line runs past pen x 620");
static_assert(Line(kNotice, 7).empty() && Line(kNotice, 15).empty(), "blank lines at pen y 80 and 144");
// The first two lines share rows with the corner planet, whose opaque copy
// would eat into letters drawn past pixel column 575.
static_assert(Line(kNotice, 1).size() <= 57 && Line(kNotice, 2).size() <= 57);

constexpr Pen kPageTextPen{10, 32};

// ---- The function-key bar ----

// The top edges of the seven boxes.
constexpr auto kBarTop = [] {
  Text<65> t;
  t.Add(chr::kSpace);
  for (int k = 0; k < 7; ++k) t.Add(kEdge, 8).Add(kEdgeEnd);
  return t;
}();
// In each box the key's boxed digit, the bottom edge and the right edge.
constexpr auto kBarBoxes = [] {
  Text<65> t;
  t.Add(chr::kSpace);
  for (char k = 1; k <= 7; ++k) t.Add(k).Add(kEdge, 7).Add(chr::kLeftEdge);
  return t;
}();
static_assert(kBarTop.length == 64 && kBarBoxes.length == 64);

// The labels, each centred in its box.
constexpr char kBarLabels[] =
    "  "
    "\x1F"
    " EXIT "
    "\x1F"
    "  "
    "\x1F"
    " PLAY "
    "\x1F"
    "  "
    "\x1F"
    "ROBOT"
    "\x1F"
    "L  "
    "\x1F"
    "ROBOT"
    "\x1F"
    "R  "
    "\x1F"
    "PLANET"
    "\x1F"
    "  GRAVITY   PAUSE ";

constexpr char kHighlight[] = "\x0C\x0C\x0C\x0C\x0C\x0C\x0C";
static_assert(sizeof kHighlight - 1 == 7);

constexpr uint16_t kBarY = 192;

constexpr uint16_t HighlightPenX(Label label) {
  switch (label) {
    case Label::RobotLeft: return 200;
    case Label::RobotRight: return 290;
    case Label::Planet: return 380;
    case Label::Gravity: return 470;
    case Label::Pause: return 560;
  }
  return 560;
}

}  // namespace

void PlaceShipIcon(Game& g, Player p, uint16_t x, uint16_t y) {
  const int slot = ShipSlot(p);
  g.objects.drawnX[slot] = x;
  g.objects.drawnY[slot] = y;
  g.objects.drawnDir[slot] = 128;  // pointing left
  DrawShipIcon(g, p);
}

void DrawKeysPage(Game& g) {
  const Screen s = ScreenOf(g);
  DrawHeaderBox(s, kKeysBox);
  DrawText(s, {80, 40}, "LEFT PLAYER KEYS");
  PlaceShipIcon(g, Player::Left, 260, 40);
  DrawText(s, {370, 40}, "RIGHT PLAYER KEYS");
  PlaceShipIcon(g, Player::Right, 550, 40);
  for (const PenLine& line : kKeyBoxes) DrawText(s, {kKeyBoxesX, line.y}, line.text.c_str());
}

void DrawInstructionsPage(Game& g) {
  const Screen s = ScreenOf(g);
  DrawHeaderBox(s, kInstructionsBox);
  DrawText(s, kPageTextPen, kInstructions.data());
}

void DrawNoticePage(Game& g) { DrawText(ScreenOf(g), kPageTextPen, kNotice.data()); }

void ShowFunctionKeyBar(Game& g) {
  const Screen s = ScreenOf(g);
  DrawText(s, {0, 184}, kBarTop.c_str());
  DrawText(s, {0, kBarY}, kBarBoxes.c_str());
  DrawText(s, {0, kBarY}, kBarLabels);
  // The attract tick may already serve F3 to F7: each flag is tested and its
  // highlight drawn with no toggle in between, or the two would fall out of step.
  Machine::InterruptGuard masked(g.machine);
  if (g.robotFlags & kLeftRobot) ToggleLabelHighlight(g, Label::RobotLeft);
  if (g.robotFlags & kRightRobot) ToggleLabelHighlight(g, Label::RobotRight);
  if (g.worldFlags & kPlanet) ToggleLabelHighlight(g, Label::Planet);
  if (g.worldFlags & kGravity) ToggleLabelHighlight(g, Label::Gravity);
  if (g.paused & 0x01) ToggleLabelHighlight(g, Label::Pause);
}

void ToggleLabelHighlight(Game& g, Label label) { DrawText(ScreenOf(g), {HighlightPenX(label), kBarY}, kHighlight); }

}  // namespace zv
