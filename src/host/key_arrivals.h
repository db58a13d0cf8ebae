// The keys a live host delivers come from two sources: a script of stamped
// events (a replayed log) and keys that arrive as the player presses them,
// each stamped with the virtual time it arrived at.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "host/virtual_clock.h"
#include "machine/machine.h"

namespace zv {

struct ArrivedKey {
  uint8_t byte;
  WallTime arrival;
};

enum class KeySource { None, Script, Live };

// The script's next event if it is stamped by `limit`; null otherwise.
inline const KeyEvent* ScriptedBy(const std::vector<KeyEvent>& script, size_t next, Cycle limit) {
  return next < script.size() && script[next].stamp <= limit ? &script[next] : nullptr;
}

// Once a key has arrived, the key to deliver next in the span [now, limit]:
// `scripted` (see ScriptedBy) or the first arrived key stamped with its
// arrival (held within the span), whichever is earlier; the script first at
// one stamp. `source` says which it is. Nothing while no key has arrived.
inline std::optional<KeyEvent> FirstArrived(const KeyEvent* scripted, const std::deque<ArrivedKey>& arrived,
                                            const VirtualClock& clock, Cycle now, Cycle limit, KeySource& source) {
  source = KeySource::None;
  if (arrived.empty()) return std::nullopt;
  const Cycle stamp = std::clamp(clock.CycleAt(arrived.front().arrival), now, limit);
  if (scripted != nullptr && scripted->stamp <= stamp) {
    source = KeySource::Script;
    return *scripted;
  }
  source = KeySource::Live;
  return KeyEvent{stamp, arrived.front().byte};
}

}  // namespace zv
