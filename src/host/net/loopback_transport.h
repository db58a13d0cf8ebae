// An in-memory network for tests: transports that reach each other by
// address in one process, with no socket and no thread. Packets arrive at
// once and in order, but for unreliable ones a test chooses to lose. Time is the network's own: it moves only when a
// transport waits for an event that is not there (or by Advance), so that a
// test of a ten-second wait takes no time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/net/transport.h"

namespace zv::net {

class LoopbackNetwork {
 public:
  LoopbackNetwork();
  ~LoopbackNetwork();
  // A transport at `address` ("10.0.0.1"), taking connections on
  // `listenPort` if given. It vanishes without a word when destroyed: its
  // peers see their connections close.
  std::unique_ptr<Transport> Open(const std::string& address, std::optional<uint16_t> listenPort);
  NetClock::time_point Now() const;
  void Advance(std::chrono::milliseconds by);
  // From now on every `nth` unreliable packet is lost (0: none).
  void LoseEvery(int nth);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zv::net
