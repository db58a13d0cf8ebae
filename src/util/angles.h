// Byte angles (256 to a turn, 0 pointing right, 64 down the screen) and the
// fixed-point trigonometry built on two tables.
#pragma once

#include <array>
#include <cstdint>

namespace zv {

extern const std::array<int16_t, 256> SineTable;
extern const std::array<uint16_t, 32> TangentTable;

inline int16_t Sine(uint8_t a) { return SineTable[a]; }
inline int16_t Cosine(uint8_t a) { return SineTable[static_cast<uint8_t>(a + 64)]; }
// Cosine or Sine times 4 as a signed 16.16 value: about 2 pixels.
inline int32_t ScaledCosine(uint8_t a) { return int32_t{Cosine(a)} * 4; }
inline int32_t ScaledSine(uint8_t a) { return int32_t{Sine(a)} * 4; }

// The byte angle from the own position toward a target at plain differences
// (dx, dy); truncated toward the nearer axis within each octant.
uint8_t AimAngle(int16_t dx, int16_t dy);

}  // namespace zv
