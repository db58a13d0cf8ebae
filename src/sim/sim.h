// The equations of motion, in 16.16 fixed point.
#pragma once

#include <cstdint>

#include "state/state.h"

namespace zv {

void MoveObject(Game& g, int slot);
int32_t ThrustX(uint8_t angle);
int32_t ThrustY(uint8_t angle);
void ApplyGravity(Game& g, int slot);

}  // namespace zv
