// The network side of online play: one ENet host, the handshake, and the
// key packets, pings and digests of a running game. The host of a game
// waits for the other player, takes watchers, refuses the rest; a joiner or
// a watcher connects to it. Everything runs on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/net/lockstep.h"
#include "host/net/packet.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace zv::net {

// No answer within this long ends a join with a message.
inline constexpr std::chrono::seconds kAnswerWithin{10};
// A peer silent this long is gone.
inline constexpr std::chrono::seconds kSilentFor{5};

struct LinkOptions {
  bool hosting = false;
  Role role = Role::Left;  // hosting: the host's ship; joining: the ship asked for, or Watcher
  std::string address;     // joining: the host's name or address
  uint16_t port = kDefaultPort;
  std::optional<Cycle> delay;  // fixed; otherwise measured
  uint32_t timeOfDay = 0;      // hosting: the game's settings
  int passesPerTick = 1;
  BindingTable bindings{};
};

class Link {
 public:
  // Hosting: listens and waits for the other player while `quit` says no.
  // Joining or watching: connects and waits for the welcome. Gives null and
  // a one-line reason when no game comes of it.
  static std::unique_ptr<Link> Open(const LinkOptions& options, const std::function<bool()>& quit,
                                    std::string& error);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The game's settings, this side's role and the delay, as agreed.
  const Welcome& Game() const { return game_; }
  Lockstep& Stream() { return *lockstep_; }
  const Lockstep& Stream() const { return *lockstep_; }
  const BindingTable& Bindings() const { return options_.bindings; }

  // Sends this side's bytes if due (see Lockstep::TakeOutgoing), feeds the
  // watchers, answers and sends pings, and takes what has come, waiting up
  // to `waitMs` for it. `now` is this machine's virtual time.
  void Pump(Cycle now, uint32_t waitMs, bool force);
  void SendDigest(uint64_t tick, uint64_t value);
  // Says goodbye to everyone, giving `reason`, and waits briefly for the
  // goodbyes to leave.
  void Close(Reason reason, uint64_t value);

  // Set when the run must stop (a bad packet, a desync, a refusal): the
  // one-line message.
  const std::optional<std::string>& Stop() const { return stop_; }
  // The tick whose digests differed, when that stopped the run.
  std::optional<uint64_t> DesyncTick() const { return desyncTick_; }
  // How the other player went (left, crashed, silent), once gone.
  const std::string& GoneWhy() const { return goneWhy_; }

  // "left ship, right: 10.0.0.2, round trip 23 ms, 1 watcher"
  std::string Describe() const;
  double RoundTripMs() const { return roundTripMs_; }
  // The delay the last few round trips (one a second) ask for; none while
  // too few have been measured, or with a fixed delay.
  std::optional<Cycle> MeasuredDelay() const;
  uint64_t BytesSent() const;
  uint64_t BytesReceived() const;

 private:
  struct Peer;
  using SteadyClock = std::chrono::steady_clock;

  explicit Link(const LinkOptions& options);
  bool Listen(std::string& error);
  bool Connect(std::string& error);
  bool WaitForPlayer(const std::function<bool()>& quit, std::string& error);
  bool WaitForWelcome(const std::function<bool()>& quit, std::string& error);
  void StartGame();

  void Service(uint32_t waitMs, Cycle now);
  void Handle(ENetEvent& event, Cycle now);
  void Received(ENetPeer* peer, const Packet& packet, Cycle now);
  void RoundTrip(ENetPeer* peer, double ms);
  void Greet(ENetPeer* peer, const Hello& hello);
  void Farewell(ENetPeer* peer, const Bye& bye);
  void Welcomed(ENetPeer* peer, const Welcome& welcome);
  void Refuse(ENetPeer* peer, Reason reason, uint64_t value, const std::string& why);
  void Lost(ENetPeer* peer, const std::string& why);
  void Send(ENetPeer* peer, const Packet& packet);
  void FeedWatchers();
  void Desync(uint64_t tick, bool tellOthers);
  void PingIfDue();
  Peer* InfoOf(ENetPeer* peer);
  std::string NameOf(ENetPeer* peer) const;

  LinkOptions options_;
  ENetHost* host_ = nullptr;
  ENetPeer* player_ = nullptr;          // the other player (for a watcher: the host)
  std::vector<ENetPeer*> watchers_;     // the host's watchers
  std::vector<std::unique_ptr<Peer>> peers_;
  Welcome game_;
  bool started_ = false;
  std::unique_ptr<Lockstep> lockstep_;
  std::optional<DigestCheck> digests_;
  std::optional<std::string> stop_;
  std::optional<uint64_t> desyncTick_;
  bool playerGone_ = false;
  std::string goneWhy_;
  std::vector<double> roundTrips_;  // measured before the welcome
  double roundTripMs_ = 0;
  static constexpr size_t kRecentTrips = 8;
  std::deque<double> recentTrips_;  // the latest round trips, for MeasuredDelay
  SteadyClock::time_point lastPing_{};
};

}  // namespace zv::net
