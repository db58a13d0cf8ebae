// What the headless host writes of a run: one JSON line of state per
// delivered tick, and the picture as a PBM.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

// 64-bit FNV-1a, the digest of the golden replays.
inline constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001B3ull;
uint64_t Fnv1a64(std::string_view bytes, uint64_t hash = kFnvOffset);

// The digests of one tick: of its trace line (TraceLine, no newline) and of
// its picture as a PBM (PictureAsPbm), so that both can be checked against
// the files `--trace` and `--dump` write.
uint64_t TraceDigest(const State& s, uint64_t tick);
uint64_t PictureDigest(const std::array<uint8_t, kVideoBytes>& video);

}  // namespace zv
