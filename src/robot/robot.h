// The two robot pilots: the left one defensive, the right one offensive.
#pragma once

#include "state/state.h"

namespace zv {

void LeftRobot(Game& g);
void RightRobot(Game& g);

}  // namespace zv
