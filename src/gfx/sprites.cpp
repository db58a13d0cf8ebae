/*
 * Toggles ship and torpedo images by exclusive-or at the slot's drawn place and heading, flipping
 * the drawn bit each time. Erasing works only while drawnX, drawnY and drawnDir still hold the
 * values used to draw.
 */
#include "gfx/gfx.h"
#include "gfx/images.h"

namespace zv {

void DrawShipIcon(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  o.drawn[s] ^= 1;
  const auto& table = p == Player::Left ? LeftShipSprites : RightShipSprites;
  // Headings round to the nearest image and wrap: 250 + 8 is 2 as a byte, giving image 0.
  XorSprite(ScreenOf(g), static_cast<int16_t>(o.drawnX[s]), static_cast<int16_t>(o.drawnY[s]), kShipRows,
            &table[ShipImageOf(o.drawnDir[s]) * kShipRows]);
}

void ShowShip(Game& g, Player p) {
  if ((g.objects.drawn[ShipSlot(p)] & 1) == 0) DrawShipIcon(g, p);
}

void HideShip(Game& g, Player p) {
  if ((g.objects.drawn[ShipSlot(p)] & 1) != 0) DrawShipIcon(g, p);
}

void ToggleObject(Game& g, int slot) {
  auto& o = g.objects;
  o.drawn[slot] ^= 1;
  const auto& table = OwnerOf(slot) == Player::Left ? LeftTorpedoSprites : RightTorpedoSprites;
  XorSprite(ScreenOf(g), static_cast<int16_t>(o.drawnX[slot]), static_cast<int16_t>(o.drawnY[slot]), kSmallRows,
            &table[TorpedoImageOf(o.drawnDir[slot]) * kSmallRows]);
}

// Leaves the drawn bit alone; erasing needs the same x, y and blast frame.
void DrawBlastFrame(Game& g, int slot) {
  const auto& o = g.objects;
  XorSprite(ScreenOf(g), static_cast<int16_t>(o.x[slot]), static_cast<int16_t>(o.y[slot]), kSmallRows,
            &BlastFrames[BlastFrameOf(o.blastTimer[slot]) * kSmallRows]);
}

}  // namespace zv
