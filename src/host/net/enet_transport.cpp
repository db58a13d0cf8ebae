// The transport over ENet: each ENet peer is a connection, known by a number
// of ours so that a peer slot ENet reuses is never taken for the old one.
#include <enet/enet.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "host/net/packet.h"
#include "host/net/transport.h"

namespace zv::net {
namespace {

// What one peer may hold in ENet's buffers, waiting to be taken.
constexpr size_t kMaxWaitingBytes = 4u << 20;

bool InitEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

ConnId IdOf(const ENetPeer* peer) { return static_cast<ConnId>(reinterpret_cast<uintptr_t>(peer->data)); }
void SetId(ENetPeer* peer, ConnId id) { peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

class EnetTransport final : public Transport {
 public:
  explicit EnetTransport(ENetHost* host) : host_(host) {
    host_->maximumPacketSize = kMaxPacketBytes;
    host_->maximumWaitingData = kMaxWaitingBytes;
  }
  ~EnetTransport() override { enet_host_destroy(host_); }

  std::optional<ConnId> Connect(const std::string& host, uint16_t port, std::string& error) override {
    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) {
      error = "cannot find the host " + host;
      return std::nullopt;
    }
    address.port = port;
    ENetPeer* peer = enet_host_connect(host_, &address, kChannels, 0);
    if (peer == nullptr) {
      error = "cannot connect to " + host + ":" + std::to_string(port);
      return std::nullopt;
    }
    return Adopt(peer);
  }

  void Send(ConnId conn, uint8_t channel, bool reliable, std::span<const uint8_t> bytes) override {
    ENetPeer* peer = PeerOf(conn);
    if (peer == nullptr) return;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (p != nullptr && enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
  }

  std::optional<TransportEvent> Receive(uint32_t waitMs) override {
    DropHalfOpen();
    ENetEvent event;
    // The first call sends and waits; the rest only take what has come.
    int got = enet_host_service(host_, &event, waitMs);
    if (got < 0) {
      // A socket error (an unreachable port answered): wait as asked all the same.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(waitMs, 10)));
      return std::nullopt;
    }
    while (got > 0) {
      if (auto taken = Take(event)) return taken;
      got = enet_host_check_events(host_, &event);
    }
    return std::nullopt;
  }

  void Close(ConnId conn, bool now) override {
    ENetPeer* peer = PeerOf(conn);
    if (peer == nullptr) return;
    peers_.erase(conn);
    SetId(peer, 0);
    if (now)
      enet_peer_disconnect_now(peer, 0);
    else
      enet_peer_disconnect_later(peer, 0);
  }

  void Finish(uint32_t waitMs) override {
    for (auto& [id, peer] : peers_) {
      SetId(peer, 0);
      enet_peer_disconnect_later(peer, 0);
    }
    peers_.clear();
    const auto deadline = NetClock::now() + std::chrono::milliseconds(waitMs);
    ENetEvent event;
    while (NetClock::now() < deadline) {
      size_t connected = 0;
      for (size_t i = 0; i < host_->peerCount; ++i)
        if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) ++connected;
      if (connected == 0) break;
      if (enet_host_service(host_, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(event.packet);
    }
  }

  std::string AddressOf(ConnId conn) const override {
    const ENetPeer* peer = PeerOf(conn);
    if (peer == nullptr) return "?";
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(peer->address.port);
  }

  uint64_t BytesSent() const override { return host_->totalSentData; }
  uint64_t BytesReceived() const override { return host_->totalReceivedData; }

 private:
  ConnId Adopt(ENetPeer* peer) {
    const ConnId id = ++lastId_;
    SetId(peer, id);
    peers_[id] = peer;
    return id;
  }

  ENetPeer* PeerOf(ConnId conn) const {
    const auto it = peers_.find(conn);
    return it == peers_.end() ? nullptr : it->second;
  }

  std::optional<TransportEvent> Take(ENetEvent& event) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        // An outgoing connection has its number already; an incoming one gets one.
        const ConnId id = IdOf(event.peer) != 0 ? IdOf(event.peer) : Adopt(event.peer);
        // Connected, a peer is gone when silent; connecting, ENet's own patience holds.
        const auto ms = static_cast<enet_uint32>(std::chrono::milliseconds(kSilentFor).count());
        enet_peer_timeout(event.peer, 0, ms, ms);
        return TransportEvent{TransportEvent::Kind::Connected, id, 0, {}};
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const ConnId id = IdOf(event.peer);
        TransportEvent taken{TransportEvent::Kind::Received,
                             id,
                             event.channelID,
                             {event.packet->data, event.packet->data + event.packet->dataLength}};
        enet_packet_destroy(event.packet);
        if (id == 0) return std::nullopt;  // closed on our side
        return taken;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const ConnId id = IdOf(event.peer);
        if (id == 0) return std::nullopt;
        peers_.erase(id);
        SetId(event.peer, 0);
        return TransportEvent{TransportEvent::Kind::Closed, id, 0, {}};
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
    return std::nullopt;
  }

  // A connection whose other end never answers our part of ENet's
  // handshake holds a peer slot for half a minute: it is let go after
  // kHelloWithin, as one that never says hello is.
  void DropHalfOpen() {
    const NetClock::time_point now = NetClock::now();
    halfOpenSince_.resize(host_->peerCount);
    for (size_t i = 0; i < host_->peerCount; ++i) {
      ENetPeer* peer = &host_->peers[i];
      if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
        halfOpenSince_[i].reset();
      } else if (!halfOpenSince_[i]) {
        halfOpenSince_[i] = now;
      } else if (now - *halfOpenSince_[i] >= kHelloWithin) {
        enet_peer_reset(peer);
        halfOpenSince_[i].reset();
      }
    }
  }

  ENetHost* host_;
  std::vector<std::optional<NetClock::time_point>> halfOpenSince_;
  std::map<ConnId, ENetPeer*> peers_;
  ConnId lastId_ = 0;
};

}  // namespace

std::unique_ptr<Transport> OpenEnetTransport(std::optional<uint16_t> listenPort, size_t peers, std::string& error) {
  if (!InitEnet()) {
    error = "the network library could not start";
    return nullptr;
  }
  ENetHost* host = nullptr;
  if (listenPort) {
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = *listenPort;
    host = enet_host_create(&address, peers, kChannels, 0, 0);
    if (host == nullptr) error = "cannot listen on UDP port " + std::to_string(*listenPort) + " (in use?)";
  } else {
    host = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (host == nullptr) error = "cannot open a UDP socket";
  }
  if (host == nullptr) return nullptr;
  return std::make_unique<EnetTransport>(host);
}

}  // namespace zv::net
