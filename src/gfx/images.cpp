// Placeholder images until the drawn tables land.
#include "gfx/images.h"

namespace zv {

const std::array<uint16_t, kShipImages * kShipRows> LeftShipSprites = [] {
  std::array<uint16_t, kShipImages * kShipRows> t{};
  for (auto& r : t) r = 0x0FF0;
  return t;
}();
// Copied from the table above, which must stay defined first, because objects in one source file
// are initialised in order of definition.
const std::array<uint16_t, kShipImages * kShipRows> RightShipSprites = LeftShipSprites;
const std::array<uint16_t, kTorpedoImages * kSmallRows> LeftTorpedoSprites = [] {
  std::array<uint16_t, kTorpedoImages * kSmallRows> t{};
  for (auto& r : t) r = 0x3C00;
  return t;
}();
const std::array<uint16_t, kTorpedoImages * kSmallRows> RightTorpedoSprites = LeftTorpedoSprites;
// The copy compiles only while kBlastFrames equals kTorpedoImages, both 8, since the array types
// must match.
const std::array<uint16_t, kBlastFrames * kSmallRows> BlastFrames = LeftTorpedoSprites;
const std::array<uint16_t, kPlanetFrames * kPlanetRows * 2> PlanetFrames{};

}  // namespace zv
