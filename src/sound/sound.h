// The speaker driver of a match: request bits set by the game, one sound
// chosen per tick by priority.
#pragma once

#include <cstdint>

#include "state/state.h"

namespace zv {

namespace sound {
inline constexpr uint8_t kWarning = 0x01;
inline constexpr uint8_t kPhaser = 0x02;
inline constexpr uint8_t kPhoton = 0x04;
inline constexpr uint8_t kBlast = 0x08;
inline constexpr uint8_t kHyperspace = 0x10;
inline constexpr uint8_t kExplosion = 0x80;
}  // namespace sound

void SoundStep(Game& g);
void StartPhaserSound(Game& g);
void SoundOff(Game& g);

}  // namespace zv
