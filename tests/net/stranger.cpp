// A stranger on the network: a small ENet client that speaks the game's
// packets to a host on the loopback, to do what it should not. Each way of
// trying exits 0 when it has been tried, whatever the host made of it; the
// test judges the host.
//
//   zorvanek_stranger PORT WAY [COUNT]
//     goodbye          a goodbye with "desync at tick 77", unasked and as a watcher
//     forged-pongs     asks for the free ship and answers pings with forged times
//     silent COUNT     COUNT connections that never say hello, held 4 s
//     half-open COUNT  COUNT connections left half made, held 4 s
//     huge             a watcher that sends a 1 MB packet and a 40 KB one
//     digests          a watcher that sends digests of ticks far ahead
//     flood COUNT      COUNT connections one after another, each saying hello badly
#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/net/packet.h"

namespace {

using namespace zv::net;
using Clock = std::chrono::steady_clock;

struct End {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  End() { host = enet_host_create(nullptr, 1, kChannels, 0, 0); }
  ~End() {
    if (host != nullptr) enet_host_destroy(host);
  }
  End(const End&) = delete;
  End& operator=(const End&) = delete;
  void Connect(uint16_t port) {
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = port;
    peer = enet_host_connect(host, &a, kChannels, 0);
  }
  bool Connected(int ms = 3000) {
    ENetEvent e;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end)
      if (enet_host_service(host, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) return true;
    return false;
  }
  void SendBytes(const std::vector<uint8_t>& b, uint8_t channel = kKeyChannel) {
    if (peer == nullptr) return;
    ENetPacket* p = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
  }
  void Send(const Packet& p) { SendBytes(Encode(p), ChannelOf(p)); }
  // Services for `ms`, giving each packet that comes to `on`.
  template <typename F>
  void Serve(int ms, F on) {
    ENetEvent e;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (enet_host_service(host, &e, 10) <= 0 || e.type != ENET_EVENT_TYPE_RECEIVE) continue;
      Packet p;
      std::string error;
      if (Decode({e.packet->data, e.packet->dataLength}, p, error)) on(p);
      enet_packet_destroy(e.packet);
    }
  }
  void Serve(int ms) {
    Serve(ms, [](const Packet&) {});
  }
  // Says hello asking for `role` and answers the host's challenge, with no
  // code (an open host takes it).
  void Greet(Role role) {
    Send(Hello{kProtocolVersion, role});
    Serve(300, [&](const Packet& p) {
      if (std::holds_alternative<Challenge>(p)) Send(Proof{{}, false, {}});
    });
  }
};

int Goodbye(uint16_t port) {
  {
    End unasked;
    unasked.Connect(port);
    if (unasked.Connected()) unasked.Send(Bye{Reason::Desync, 77});
    unasked.Serve(300);
  }
  End watcher;
  watcher.Connect(port);
  if (!watcher.Connected()) return 0;
  watcher.Greet(Role::Watcher);
  watcher.Send(Bye{Reason::Desync, 77});
  watcher.Serve(300);
  return 0;
}

int ForgedPongs(uint16_t port) {
  End player;
  player.Connect(port);
  if (!player.Connected()) return 0;
  player.Send(Hello{kProtocolVersion, Role::EitherSide});
  // 146 years before the ping, and one from the future.
  player.Serve(8000, [&](const Packet& p) {
    if (std::holds_alternative<Challenge>(p)) player.Send(Proof{{}, false, {}});
    if (const Ping* ping = std::get_if<Ping>(&p)) {
      player.Send(Pong{ping->sent - 4'600'000'000'000'000'000ull});
      player.Send(Pong{ping->sent + 1'000'000'000ull});
    }
  });
  return 0;
}

int Silent(uint16_t port, int count) {
  std::vector<std::unique_ptr<End>> ends;
  for (int i = 0; i < count; ++i) {
    ends.push_back(std::make_unique<End>());
    ends.back()->Connect(port);
  }
  const auto end = Clock::now() + std::chrono::seconds(4);
  while (Clock::now() < end)
    for (auto& e : ends) e->Serve(5);
  return 0;
}

int HalfOpen(uint16_t port, int count) {
  // The connect goes out; the host's answer is never acknowledged.
  std::vector<std::unique_ptr<End>> ends;
  for (int i = 0; i < count; ++i) {
    ends.push_back(std::make_unique<End>());
    ends.back()->Connect(port);
    enet_host_flush(ends.back()->host);
  }
  std::this_thread::sleep_for(std::chrono::seconds(4));
  return 0;
}

int Huge(uint16_t port) {
  End watcher;
  watcher.Connect(port);
  if (!watcher.Connected()) return 0;
  watcher.Greet(Role::Watcher);
  watcher.SendBytes(std::vector<uint8_t>(1 << 20, 3));
  watcher.SendBytes(std::vector<uint8_t>(40000, 3));
  watcher.Serve(2000);
  return 0;
}

int Digests(uint16_t port) {
  End watcher;
  watcher.Connect(port);
  if (!watcher.Connected()) return 0;
  watcher.Greet(Role::Watcher);
  for (uint64_t t = 1; t <= 2000; ++t) watcher.Send(Digest{t * 64 * 1000, t});
  watcher.Serve(1000);
  return 0;
}

int Flood(uint16_t port, int count) {
  for (int i = 0; i < count; ++i) {
    End e;
    e.Connect(port);
    if (!e.Connected(500)) continue;
    e.SendBytes({0xEE, 1, 2, 3});
    e.Serve(20);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || enet_initialize() != 0) {
    std::fprintf(stderr, "usage: zorvanek_stranger PORT WAY [COUNT]\n");
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  const std::string way = argv[2];
  const int count = argc > 3 ? std::atoi(argv[3]) : 1;
  int status = 2;
  if (way == "goodbye")
    status = Goodbye(port);
  else if (way == "forged-pongs")
    status = ForgedPongs(port);
  else if (way == "silent")
    status = Silent(port, count);
  else if (way == "half-open")
    status = HalfOpen(port, count);
  else if (way == "huge")
    status = Huge(port);
  else if (way == "digests")
    status = Digests(port);
  else if (way == "flood")
    status = Flood(port, count);
  else
    std::fprintf(stderr, "zorvanek_stranger: no way \"%s\"\n", way.c_str());
  enet_deinitialize();
  return status;
}
