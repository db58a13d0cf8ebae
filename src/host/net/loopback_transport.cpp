/*
 * Transports in one process hand packets to each other by pushing events straight into the other's
 * queue; Receive takes them out in order. A shared State holds the clock, the table of listeners
 * and the loss counter. Connect links two transports, each with its own connection id, and Send,
 * Close and the destructor reach the peer through that link. Nothing locks, so the transports of
 * one network belong on one thread.
 */
#include "host/net/loopback_transport.h"

#include <deque>
#include <map>

namespace zv::net {
namespace {
class LoopbackTransport;
}  // namespace

struct LoopbackNetwork::State {
  NetClock::time_point now{std::chrono::hours(1)};
  std::map<std::string, LoopbackTransport*> listening;  // "10.0.0.1:28713"
  uint16_t nextPort = 40000;
  int loseEvery = 0;
  int unreliableSent = 0;
};

namespace {

class LoopbackTransport final : public Transport {
 public:
  LoopbackTransport(std::shared_ptr<LoopbackNetwork::State> net, std::string address, std::optional<uint16_t> port)
      : net_(std::move(net)), address_(std::move(address)), port_(port.value_or(net_->nextPort++)) {
    if (port) net_->listening[Name()] = this;
  }

  ~LoopbackTransport() override {
    if (net_->listening[Name()] == this) net_->listening.erase(Name());
    for (auto& [id, link] : links_) link.other->Gone(link.otherConn);
  }

  std::optional<ConnId> Connect(const std::string& host, uint16_t port, std::string& error) override {
    if (host.empty()) {
      error = "cannot find the host " + host;
      return std::nullopt;
    }
    const ConnId mine = ++lastId_;
    const auto it = net_->listening.find(host + ":" + std::to_string(port));
    // The id has no link, so Send on it drops the bytes and AddressOf gives "?".
    if (it == net_->listening.end()) return mine;  // nobody there: no answer ever comes
    LoopbackTransport* other = it->second;
    const ConnId theirs = ++other->lastId_;
    links_[mine] = {other, theirs, other->Name()};
    other->links_[theirs] = {this, mine, Name()};
    other->events_.push_back({TransportEvent::Kind::Connected, theirs, 0, {}});
    events_.push_back({TransportEvent::Kind::Connected, mine, 0, {}});
    return mine;
  }

  void Send(ConnId conn, uint8_t channel, bool reliable, std::span<const uint8_t> bytes) override {
    const auto it = links_.find(conn);
    if (it == links_.end()) return;
    sent_ += bytes.size();
    // The count is the whole network's and runs only while loss is on: with loseEvery 3, the 3rd
    // and 6th unreliable packets go. A lost one still counts as sent, not as received.
    if (!reliable && net_->loseEvery > 0 && ++net_->unreliableSent % net_->loseEvery == 0) return;
    it->second.other->received_ += bytes.size();
    it->second.other->events_.push_back(
        {TransportEvent::Kind::Received, it->second.otherConn, channel, {bytes.begin(), bytes.end()}});
  }

  std::optional<TransportEvent> Receive(uint32_t waitMs) override {
    if (events_.empty()) {
      // With nothing queued the full wait passes at once, for every transport on this network.
      net_->now += std::chrono::milliseconds(waitMs);
      return std::nullopt;
    }
    TransportEvent next = std::move(events_.front());
    events_.pop_front();
    return next;
  }

  void Close(ConnId conn, bool) override {
    const auto it = links_.find(conn);
    if (it != links_.end()) {
      it->second.other->Gone(it->second.otherConn);
      links_.erase(it);
    }
    // The closing side drops what it had not read yet and gets no Closed event; the peer does.
    std::erase_if(events_, [&](const TransportEvent& e) { return e.conn == conn; });
  }

  void Finish(uint32_t) override {
    for (auto& [id, link] : links_) link.other->Gone(link.otherConn);
    links_.clear();
  }

  std::string AddressOf(ConnId conn) const override {
    const auto it = links_.find(conn);
    return it == links_.end() ? "?" : it->second.otherName;
  }

  NetClock::time_point Now() const override { return net_->now; }
  uint64_t BytesSent() const override { return sent_; }
  uint64_t BytesReceived() const override { return received_; }

 private:
  struct Wire {
    LoopbackTransport* other = nullptr;
    ConnId otherConn = 0;
    std::string otherName;
  };

  std::string Name() const { return address_ + ":" + std::to_string(port_); }

  // The other end of `conn` has closed it or vanished.
  void Gone(ConnId conn) {
    // Closed is queued only if the link was still there, and behind packets already waiting, so
    // those are read first.
    if (links_.erase(conn) != 0) events_.push_back({TransportEvent::Kind::Closed, conn, 0, {}});
  }

  std::shared_ptr<LoopbackNetwork::State> net_;
  std::string address_;
  uint16_t port_;
  std::map<ConnId, Wire> links_;
  std::deque<TransportEvent> events_;
  ConnId lastId_ = 0;
  uint64_t sent_ = 0, received_ = 0;
};

}  // namespace

LoopbackNetwork::LoopbackNetwork() : state_(std::make_shared<State>()) {}
LoopbackNetwork::~LoopbackNetwork() = default;

std::unique_ptr<Transport> LoopbackNetwork::Open(const std::string& address, std::optional<uint16_t> listenPort) {
  // Each transport shares ownership of the state, which thus outlives the LoopbackNetwork if need
  // be.
  return std::make_unique<LoopbackTransport>(state_, address, listenPort);
}

NetClock::time_point LoopbackNetwork::Now() const { return state_->now; }
void LoopbackNetwork::Advance(std::chrono::milliseconds by) { state_->now += by; }
void LoopbackNetwork::LoseEvery(int nth) { state_->loseEvery = nth; }

}  // namespace zv::net
