// Two ends of a game over ENet on the loopback, in one process: the
// handshake's refusals and the stop on differing digests.
#include "host/net/link.h"

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace zv::net {
namespace {

uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A host that stops waiting after ten seconds, so that a failing test ends.
std::function<bool()> Bounded() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  return [end] { return std::chrono::steady_clock::now() > end; };
}

LinkOptions Hosting(uint16_t port) {
  LinkOptions o;
  o.hosting = true;
  o.port = port;
  o.bindings = KeyBindings;
  return o;
}

LinkOptions Joining(uint16_t port) {
  LinkOptions o;
  o.role = Role::EitherSide;
  o.address = "127.0.0.1";
  o.port = port;
  o.bindings = KeyBindings;
  return o;
}

// A bare ENet end that speaks packets by hand.
struct RawEnd {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  ~RawEnd() {
    if (host != nullptr) enet_host_destroy(host);
  }
  bool Connected() {
    ENetEvent e;
    for (int i = 0; i < 250; ++i)
      if (enet_host_service(host, &e, 20) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) return true;
    return false;
  }
  std::optional<Packet> Next(int ms = 5000) {
    ENetEvent e;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (enet_host_service(host, &e, 20) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_CONNECT) peer = e.peer;
      if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
      Packet p;
      std::string error;
      const bool ok = Decode({e.packet->data, e.packet->dataLength}, p, error);
      enet_packet_destroy(e.packet);
      if (ok) return p;
    }
    return std::nullopt;
  }
  void Send(const Packet& p) {
    const std::vector<uint8_t> b = Encode(p);
    enet_peer_send(peer, ChannelOf(p), enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
};

TEST(Link, AHostRefusesAnotherVersionAndGoesOnWaiting) {
  const uint16_t port = FreePort();
  std::unique_ptr<Link> host;
  std::string hostError;
  std::thread hosting([&] { host = Link::Open(Hosting(port), Bounded(), hostError); });

  RawEnd raw;
  ASSERT_EQ(enet_initialize(), 0);
  raw.host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = port;
  raw.peer = enet_host_connect(raw.host, &address, kChannels, 0);
  ASSERT_TRUE(raw.Connected());
  raw.Send(Hello{kProtocolVersion + 1, Role::EitherSide});
  const auto answer = raw.Next();
  ASSERT_TRUE(answer && std::holds_alternative<Bye>(*answer));
  EXPECT_EQ(std::get<Bye>(*answer), (Bye{Reason::VersionMismatch, kProtocolVersion}));

  std::string joinError;
  std::unique_ptr<Link> join = Link::Open(Joining(port), nullptr, joinError);
  hosting.join();
  ASSERT_TRUE(join) << joinError;
  ASSERT_TRUE(host) << hostError;
  EXPECT_EQ(join->Game().role, Role::Right);
  EXPECT_EQ(host->Game().delay, join->Game().delay);
}

TEST(Link, AJoinerToldOfAnotherVersionSaysSo) {
  const uint16_t port = FreePort();
  ASSERT_EQ(enet_initialize(), 0);
  RawEnd raw;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  raw.host = enet_host_create(&address, 2, kChannels, 0, 0);
  std::thread answering([&] {
    if (raw.Next()) raw.Send(Bye{Reason::VersionMismatch, 7});
    raw.Next(500);
  });
  std::string error;
  EXPECT_FALSE(Link::Open(Joining(port), nullptr, error));
  answering.join();
  EXPECT_EQ(error, "the host refused to play: the versions differ (protocol 7 there, " +
                       std::to_string(kProtocolVersion) + " here)");
}

TEST(Link, DifferingDigestsStopBothSidesNamingTheTick) {
  const uint16_t port = FreePort();
  std::unique_ptr<Link> host;
  std::string error;
  std::thread hosting([&] { host = Link::Open(Hosting(port), Bounded(), error); });
  std::unique_ptr<Link> join = Link::Open(Joining(port), nullptr, error);
  hosting.join();
  ASSERT_TRUE(host && join) << error;
  host->SendDigest(64, 1);
  join->SendDigest(64, 1);
  host->SendDigest(128, 5);
  join->SendDigest(128, 6);
  for (int i = 0; i < 500 && !(host->Stop() && join->Stop()); ++i) {
    host->Pump(0, 5, true);
    join->Pump(0, 5, true);
  }
  ASSERT_TRUE(host->Stop() && join->Stop());
  EXPECT_EQ(*host->Stop(), "the two games differ at tick 128");
  EXPECT_EQ(*join->Stop(), "the two games differ at tick 128");
  EXPECT_EQ(host->DesyncTick(), 128u);
}

}  // namespace
}  // namespace zv::net
