// What online play needs of a network, as a few operations: connect, send on
// a channel, receive, close, and the peer's address. The protocol
// (link.cpp) is written once over it; ENet carries it between machines, and
// an in-memory loopback carries it in tests, with a clock of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::net {

using ConnId = uint32_t;
using NetClock = std::chrono::steady_clock;

// A peer silent this long is gone.
inline constexpr std::chrono::seconds kSilentFor{5};
// A connection that has not said hello within this long is dropped (and one
// the transport has not finished making).
inline constexpr std::chrono::seconds kHelloWithin{2};

struct TransportEvent {
  enum class Kind : uint8_t { Connected, Received, Closed };
  Kind kind = Kind::Received;
  ConnId conn = 0;
  uint8_t channel = 0;
  std::vector<uint8_t> bytes;  // Received: one whole packet
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Starts a connection; a Connected event follows when the other end
  // answers. Null, with the reason, when it cannot even start.
  virtual std::optional<ConnId> Connect(const std::string& host, uint16_t port, std::string& error) = 0;
  // Packets on one channel arrive in order; a reliable one arrives unless
  // the connection ends, an unreliable one may be lost.
  virtual void Send(ConnId conn, uint8_t channel, bool reliable, std::span<const uint8_t> bytes) = 0;
  // Sends what is queued, then gives the next event, waiting up to `waitMs`
  // for one.
  virtual std::optional<TransportEvent> Receive(uint32_t waitMs) = 0;
  // Ends a connection after what was sent to it has gone; `now` drops it at
  // once. Either way no event of it comes again.
  virtual void Close(ConnId conn, bool now) = 0;
  // Gives the goodbyes up to `waitMs` to leave before the transport goes.
  virtual void Finish(uint32_t waitMs) = 0;
  // "10.0.0.2:28713"
  virtual std::string AddressOf(ConnId conn) const = 0;
  // This transport's clock, which the protocol's timers follow.
  virtual NetClock::time_point Now() const { return NetClock::now(); }
  virtual uint64_t BytesSent() const = 0;
  virtual uint64_t BytesReceived() const = 0;
};

// ENet over UDP. `listenPort` set: takes up to `peers` connections on that
// port of every address; unset: a joiner's single connection. Null, with the
// reason, when the socket cannot be had.
std::unique_ptr<Transport> OpenEnetTransport(std::optional<uint16_t> listenPort, size_t peers, std::string& error);

// Both transports as one, as a host listens on both (ENet for desktops, a
// WebSocket for browsers): their connections under numbers of its own; a
// connection is made through the first.
std::unique_ptr<Transport> JoinTransports(std::unique_ptr<Transport> first, std::unique_ptr<Transport> second);

}  // namespace zv::net
