// What the headless host writes of a run: one JSON line of state per
// delivered tick, and the picture as a PBM.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "state/state.h"

namespace zv {

// The trace line of the state right after tick `tick` (no newline).
std::string TraceLine(const State& s, uint64_t tick);

// The fields of a trace line, flattened: {"tickCount", "7"}, {"slots[8].x", "320"}.
std::vector<std::pair<std::string, std::string>> TraceFields(const std::string& line);

// The picture as a binary PBM (P4, 640 x 200): lit pixels white (PBM bit 0).
std::string PictureAsPbm(const std::array<uint8_t, kVideoBytes>& video);

}  // namespace zv
