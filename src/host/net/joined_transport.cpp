// Two transports as one: each connection of either under a number of ours.
#include <algorithm>
#include <array>
#include <map>

#include "host/net/transport.h"

namespace zv::net {
namespace {

// How long one look at either transport waits while the other may have news.
constexpr uint32_t kTurnMs = 1;

// inner_ and outer_ are inverse maps and change together: Adopt adds to both, Close removes from
// both, Finish empties both. Callers see only our numbers, the parts only their own.
class JoinedTransport final : public Transport {
 public:
  JoinedTransport(std::unique_ptr<Transport> first, std::unique_ptr<Transport> second)
      : parts_{std::move(first), std::move(second)} {}

  // Outgoing connections use the first transport only. The number is adopted here, so a later
  // Connected event finds it in Outer and arrives under the number already returned.
  std::optional<ConnId> Connect(const std::string& host, uint16_t port, std::string& error) override {
    const std::optional<ConnId> inner = parts_[0]->Connect(host, port, error);
    if (!inner) return std::nullopt;
    return Adopt(0, *inner);
  }

  void Send(ConnId conn, uint8_t channel, bool reliable, std::span<const uint8_t> bytes) override {
    if (const auto it = inner_.find(conn); it != inner_.end())
      parts_[it->second.part]->Send(it->second.id, channel, reliable, bytes);
  }

  // Polls both parts without blocking, then blocks briefly in the first, until an event is taken
  // or the deadline passes. With a waitMs of 0 both are still polled before it gives up.
  std::optional<TransportEvent> Receive(uint32_t waitMs) override {
    const auto deadline = NetClock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
      // Taking turns at which goes first, so that neither's flood holds the other.
      for (size_t i = 0; i < parts_.size(); ++i) {
        const size_t part = (next_ + i) % parts_.size();
        if (auto event = parts_[part]->Receive(0)) {
          next_ = (part + 1) % parts_.size();
          if (auto taken = Outer(part, std::move(*event))) return taken;
        }
      }
      const auto now = NetClock::now();
      if (now >= deadline) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      // Only the first part is waited on, so news of the second may lie for about a turn. `left`
      // is rounded down: in the last millisecond this waits 0 and the loop spins to the deadline.
      if (auto event = parts_[0]->Receive(static_cast<uint32_t>(std::min<int64_t>(left, kTurnMs))))
        if (auto taken = Outer(0, std::move(*event))) return taken;
    }
  }

  void Close(ConnId conn, bool now) override {
    const auto it = inner_.find(conn);
    if (it == inner_.end()) return;
    parts_[it->second.part]->Close(it->second.id, now);
    // Goes before inner_.erase, since the key is read through `it`. Later events of this
    // connection find no number, and Outer drops all but a Connected.
    outer_.erase({it->second.part, it->second.id});
    inner_.erase(it);
  }

  void Finish(uint32_t waitMs) override {
    const auto deadline = NetClock::now() + std::chrono::milliseconds(waitMs);
    inner_.clear();
    outer_.clear();
    for (auto& part : parts_) {
      // One deadline covers both parts: if the first takes 700 ms of 1000, the second gets about
      // 300. Past it `left` is negative, and the max keeps the cast from making a huge wait.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - NetClock::now()).count();
      part->Finish(static_cast<uint32_t>(std::max<int64_t>(left, 0)));
    }
  }

  std::string AddressOf(ConnId conn) const override {
    const auto it = inner_.find(conn);
    return it == inner_.end() ? "?" : parts_[it->second.part]->AddressOf(it->second.id);
  }

  uint64_t BytesSent() const override { return parts_[0]->BytesSent() + parts_[1]->BytesSent(); }
  uint64_t BytesReceived() const override { return parts_[0]->BytesReceived() + parts_[1]->BytesReceived(); }

 private:
  struct Inner {
    size_t part;
    ConnId id;
  };

  ConnId Adopt(size_t part, ConnId id) {
    const ConnId conn = ++lastId_;
    inner_[conn] = {part, id};
    outer_[{part, id}] = conn;
    return conn;
  }

  std::optional<TransportEvent> Outer(size_t part, TransportEvent event) {
    auto it = outer_.find({part, event.conn});
    if (it == outer_.end()) {
      if (event.kind != TransportEvent::Kind::Connected) return std::nullopt;
      event.conn = Adopt(part, event.conn);
      return event;
    }
    // A closed connection keeps its number until the caller closes it too:
    // its address may still be asked for.
    event.conn = it->second;
    return event;
  }

  std::array<std::unique_ptr<Transport>, 2> parts_;
  std::map<ConnId, Inner> inner_;
  // Keyed by part as well, because both transports may use the same id.
  std::map<std::pair<size_t, ConnId>, ConnId> outer_;
  ConnId lastId_ = 0;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<Transport> JoinTransports(std::unique_ptr<Transport> first, std::unique_ptr<Transport> second) {
  return std::make_unique<JoinedTransport>(std::move(first), std::move(second));
}

}  // namespace zv::net
