// Sprites, text and the status display of a match.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "gfx/screen.h"

namespace zv {

// ---- Sprites ----
// Flips the ship slot's drawn bit and exclusive-ors its image at the drawn place.
void DrawShipIcon(Game& g, Player p);
void ShowShip(Game& g, Player p);  // draws the ship unless it is drawn
void HideShip(Game& g, Player p);  // erases the ship if it is drawn
// A torpedo slot's image at its drawn place (draw or erase).
void ToggleObject(Game& g, int slot);
// The blast frame of the slot's timer at its current place.
void DrawBlastFrame(Game& g, int slot);

constexpr int ShipImageOf(uint8_t dir) { return static_cast<uint8_t>(dir + 8) >> 4; }
constexpr int TorpedoImageOf(uint8_t dir) { return static_cast<uint8_t>(dir + 16) >> 5; }
constexpr int BlastFrameOf(uint8_t blastTimer) { return (blastTimer & 0x38) >> 3; }

// ---- Text ----
// Character codes with a meaning of their own.
namespace chr {
inline constexpr char kEnd = 0x00;
inline constexpr char kBottomEdge = 0x08;
inline constexpr char kLeftEdge = 0x09;
inline constexpr char kLineFeed = 0x0A;
inline constexpr char kRightEdge = 0x0B;
inline constexpr char kHighlight = 0x0C;
inline constexpr char kCarriageReturn = 0x0D;
inline constexpr char kHalfSpace = 0x1F;
inline constexpr char kSpace = 0x20;
}  // namespace chr

struct Pen {
  uint16_t x = 0;
  uint16_t y = 0;
  bool operator==(const Pen&) const = default;
};

Pen DrawChar(Screen s, uint8_t code, Pen pen);
// Draws a string of character codes ended by 0x00.
Pen DrawText(Screen s, Pen pen, const char* text);
Pen DrawNumber(Screen s, Pen pen, uint16_t value);

// ---- Status display ----
enum class Indicator : uint8_t { LeftS = 0, RightS = 1, LeftE = 2, RightE = 3 };
void ToggleIndicator(Game& g, Indicator which);
void DrawStatusBars(Game& g);

}  // namespace zv
