// Image tables of the sprites, the font and the planet. Every image row is
// one 16-bit word, bit 15 the leftmost pixel; rows follow each other top to
// bottom and images follow each other without gaps.
#pragma once

#include <array>
#include <cstdint>

namespace zv {

inline constexpr int kShipImages = 16, kShipRows = 16;
inline constexpr int kTorpedoImages = 8, kSmallRows = 8;
inline constexpr int kBlastFrames = 8;
inline constexpr int kGlyphs = 128, kGlyphRows = 8;
inline constexpr int kPlanetFrames = 16, kPlanetRows = 32;

// Ship image i points at byte angle 16 * i (0 right, 64 down).
extern const std::array<uint16_t, kShipImages * kShipRows> LeftShipSprites;
extern const std::array<uint16_t, kShipImages * kShipRows> RightShipSprites;
// Torpedo image i points at byte angle 32 * i; only the left 8 columns are lit.
extern const std::array<uint16_t, kTorpedoImages * kSmallRows> LeftTorpedoSprites;
extern const std::array<uint16_t, kTorpedoImages * kSmallRows> RightTorpedoSprites;
// Frame 0 a small blob, frames 1 to 7 rings of growing radius; left 8 columns only.
extern const std::array<uint16_t, kBlastFrames * kSmallRows> BlastFrames;
// Glyph c occupies rows 8c to 8c + 7.
extern const std::array<uint16_t, kGlyphs * kGlyphRows> Font;
// Frame f, row r: words 64f + 2r (left 16 pixels) and 64f + 2r + 1 (right 16).
extern const std::array<uint16_t, kPlanetFrames * kPlanetRows * 2> PlanetFrames;

}  // namespace zv
