// A run of the game on a host: what every run shares, whoever hosts it.
#pragma once

#include <cstdint>

namespace zv {

// The longest run a command line or the page's address may ask for, in
// ticks: some 435 years of the game's time.
inline constexpr uint64_t kMaxTicks = 1'000'000'000'000;

}  // namespace zv
