#include "host/net/link.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zv::net {
namespace {

// Round trips measured before the welcome, to choose the delay.
constexpr size_t kHandshakePings = 5;
constexpr auto kPingEvery = std::chrono::seconds(1);
// Goodbyes are given this long to leave before the host is destroyed.
constexpr uint32_t kCloseWaitMs = 1000;

uint64_t NowNanos() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

bool InitEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

std::string RoleName(Role role) {
  switch (role) {
    case Role::Left: return "left";
    case Role::Right: return "right";
    case Role::Watcher: return "watcher";
    case Role::EitherSide: return "either";
  }
  return "?";
}

Role OtherSide(Role side) { return side == Role::Left ? Role::Right : Role::Left; }

void SetSilentLimit(ENetPeer* peer) {
  const auto ms = static_cast<enet_uint32>(std::chrono::milliseconds(kSilentFor).count());
  enet_peer_timeout(peer, 0, ms, ms);
}

}  // namespace

// What the host knows of a connected peer.
struct Link::Peer {
  ENetPeer* peer = nullptr;
  bool greeted = false;  // its hello has been answered
  Role role = Role::Watcher;
  size_t forwarded = 0;  // merged bytes sent to a watcher
  Cycle forwardedHorizon = 0;
};

Link::Link(const LinkOptions& options) : options_(options) {}

Link::~Link() {
  if (host_ != nullptr) enet_host_destroy(host_);
}

std::unique_ptr<Link> Link::Open(const LinkOptions& options, const std::function<bool()>& quit, std::string& error) {
  if (!InitEnet()) {
    error = "the network library could not start";
    return nullptr;
  }
  std::unique_ptr<Link> link(new Link(options));
  const bool ok = options.hosting ? link->Listen(error) && link->WaitForPlayer(quit, error)
                                  : link->Connect(error) && link->WaitForWelcome(quit, error);
  if (!ok) return nullptr;
  link->StartGame();
  return link;
}

bool Link::Listen(std::string& error) {
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = options_.port;
  // The other player, the watchers, and room to refuse a few more.
  host_ = enet_host_create(&address, 1 + kMaxWatchers + 4, kChannels, 0, 0);
  if (host_ == nullptr) {
    error = "cannot listen on UDP port " + std::to_string(options_.port) + " (in use?)";
    return false;
  }
  return true;
}

bool Link::Connect(std::string& error) {
  const std::string where = options_.address + ":" + std::to_string(options_.port);
  ENetAddress address{};
  if (enet_address_set_host(&address, options_.address.c_str()) != 0) {
    error = "cannot find the host " + options_.address;
    return false;
  }
  address.port = options_.port;
  host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (host_ == nullptr) {
    error = "cannot open a UDP socket";
    return false;
  }
  player_ = enet_host_connect(host_, &address, kChannels, 0);
  if (player_ == nullptr) {
    error = "cannot connect to " + where;
    return false;
  }
  const auto deadline = SteadyClock::now() + kAnswerWithin;
  ENetEvent event;
  while (SteadyClock::now() < deadline) {
    if (enet_host_service(host_, &event, 50) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) {
        SetSilentLimit(player_);
        Send(player_, Hello{kProtocolVersion, options_.role});
        enet_host_flush(host_);
        return true;
      }
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
    }
  }
  error = "no answer from " + where + " within " + std::to_string(kAnswerWithin.count()) + " s";
  return false;
}

bool Link::WaitForPlayer(const std::function<bool()>& quit, std::string& error) {
  while (!started_) {
    if (quit && quit()) {
      error = "stopped while waiting for the other player";
      return false;
    }
    Service(50, 0);
    if (stop_) {
      error = *stop_;
      return false;
    }
  }
  return true;
}

bool Link::WaitForWelcome(const std::function<bool()>& quit, std::string& error) {
  const auto deadline = SteadyClock::now() + kAnswerWithin;
  while (!started_) {
    if (quit && quit()) {
      error = "stopped while waiting for the host";
      return false;
    }
    Service(50, 0);
    if (stop_) {
      error = *stop_;
      return false;
    }
    if (playerGone_) {
      error = "the host at " + options_.address + " closed the connection";
      return false;
    }
    if (SteadyClock::now() >= deadline) {
      error = "no welcome from " + options_.address + " within " + std::to_string(kAnswerWithin.count()) + " s";
      return false;
    }
  }
  return true;
}

void Link::StartGame() {
  const Role local = game_.role;
  const KeySet remote = local == Role::Watcher ? SideKeys(options_.bindings, Role::Watcher)
                                               : SideKeys(options_.bindings, OtherSide(local));
  lockstep_ = std::make_unique<Lockstep>(local, game_.delay, remote);
  digests_.emplace();
  lastPing_ = SteadyClock::now();
}

void Link::Service(uint32_t waitMs, Cycle now) {
  ENetEvent event;
  int got = enet_host_service(host_, &event, waitMs);
  while (got > 0) {
    Handle(event, now);
    got = enet_host_check_events(host_, &event);
  }
}

void Link::Pump(Cycle now, uint32_t waitMs, bool force) {
  if (auto keys = lockstep_->TakeOutgoing(kTickCycles, force); keys && player_ != nullptr && !playerGone_)
    Send(player_, *keys);
  FeedWatchers();
  PingIfDue();
  Service(waitMs, now);
}

void Link::Handle(ENetEvent& event, Cycle now) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (options_.hosting) {
        auto info = std::make_unique<Peer>();
        info->peer = event.peer;
        event.peer->data = info.get();
        peers_.push_back(std::move(info));
        SetSilentLimit(event.peer);
      }
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      Packet packet;
      std::string why;
      const bool ok = Decode({event.packet->data, event.packet->dataLength}, packet, why);
      enet_packet_destroy(event.packet);
      if (!ok) {
        Refuse(event.peer, Reason::BadPacket, 0, "a bad packet from " + NameOf(event.peer) + ": " + why);
        break;
      }
      Received(event.peer, packet, now);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      Lost(event.peer, NameOf(event.peer) + " closed the connection or went silent");
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

void Link::Received(ENetPeer* peer, const Packet& packet, Cycle now) {
  const bool fromPlayer = peer == player_;
  if (const auto* ping = std::get_if<Ping>(&packet)) {
    Send(peer, Pong{ping->sent});
  } else if (const auto* pong = std::get_if<Pong>(&packet)) {
    if (fromPlayer) RoundTrip(peer, static_cast<double>(NowNanos() - pong->sent) / 1e6);
  } else if (const auto* hello = std::get_if<Hello>(&packet)) {
    if (options_.hosting) Greet(peer, *hello);
    else Refuse(peer, Reason::BadPacket, 0, "a hello from the host");
  } else if (const auto* bye = std::get_if<Bye>(&packet)) {
    Farewell(peer, *bye);
  } else if (!fromPlayer) {
    // The rest comes only from the other player, or from the host to a watcher.
    Refuse(peer, Reason::BadPacket, 0, "a game packet from " + NameOf(peer) + ", who plays no side");
  } else if (const auto* welcome = std::get_if<Welcome>(&packet)) {
    Welcomed(peer, *welcome);
  } else if (!started_) {
    Refuse(peer, Reason::BadPacket, 0, "a game packet before the welcome");
  } else if (const auto* keys = std::get_if<Keys>(&packet)) {
    std::string why;
    if (!lockstep_->AcceptRemote(*keys, now, why))
      Refuse(peer, Reason::BadPacket, 0, "a bad packet from " + NameOf(peer) + ": " + why);
  } else if (const auto* digest = std::get_if<Digest>(&packet)) {
    if (const auto tick = digests_->Remote(digest->tick, digest->value)) Desync(*tick, true);
  }
}

void Link::RoundTrip(ENetPeer* peer, double ms) {
  roundTripMs_ = ms;
  recentTrips_.push_back(ms);
  if (recentTrips_.size() > kRecentTrips) recentTrips_.pop_front();
  if (!options_.hosting || started_) return;
  // The host measures a few round trips before it welcomes the player.
  roundTrips_.push_back(ms);
  if (roundTrips_.size() < kHandshakePings) {
    Send(peer, Ping{NowNanos()});
    return;
  }
  double median = 0;
  const Cycle measured = ChooseDelay(roundTrips_, median);
  roundTripMs_ = median;
  const Cycle delay = options_.delay.value_or(measured);
  game_ = {kProtocolVersion, options_.role, options_.timeOfDay, static_cast<uint16_t>(options_.passesPerTick),
           static_cast<uint32_t>(delay)};
  Welcome theirs = game_;
  theirs.role = OtherSide(options_.role);
  Send(peer, theirs);
  enet_host_flush(host_);
  // The welcome takes half a round trip to arrive: start together.
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(StartWaitMs(median)));
  started_ = true;
}

std::optional<Cycle> Link::MeasuredDelay() const {
  if (options_.delay || recentTrips_.size() < kRecentTrips) return std::nullopt;
  double median = 0;
  return ChooseDelay({recentTrips_.begin(), recentTrips_.end()}, median);
}

void Link::Farewell(ENetPeer* peer, const Bye& bye) {
  if (bye.reason == Reason::Ended) {
    Lost(peer, NameOf(peer) + " left the game");
  } else if (bye.reason == Reason::Desync) {
    Desync(bye.value, false);
  } else if (peer == player_ || !options_.hosting) {
    stop_ = (options_.hosting ? "the other player ended the game: " : "the host refused to play: ") +
            ReasonText(bye.reason, bye.value);
  }
}

void Link::Welcomed(ENetPeer* peer, const Welcome& welcome) {
  if (options_.hosting || started_) {
    Refuse(peer, Reason::BadPacket, 0, "a second welcome");
  } else if (welcome.version != kProtocolVersion) {
    Refuse(peer, Reason::VersionMismatch, kProtocolVersion,
           "the host refused to play: " + ReasonText(Reason::VersionMismatch, welcome.version));
  } else if (welcome.role != options_.role && options_.role != Role::EitherSide) {
    Refuse(peer, Reason::BadPacket, 0, "the host gave us the " + RoleName(welcome.role) + " side");
  } else {
    game_ = welcome;
    started_ = true;
  }
}

void Link::Greet(ENetPeer* peer, const Hello& hello) {
  Peer* info = InfoOf(peer);
  if (info == nullptr || info->greeted) {
    Refuse(peer, Reason::BadPacket, 0, "a second hello from " + NameOf(peer));
    return;
  }
  info->greeted = true;
  const std::string from = "refused a player from " + NameOf(peer) + ": ";
  if (hello.version != kProtocolVersion) {
    Refuse(peer, Reason::VersionMismatch, kProtocolVersion, from + ReasonText(Reason::VersionMismatch, hello.version));
    return;
  }
  if (hello.wants == Role::Watcher) {
    if (watchers_.size() >= static_cast<size_t>(kMaxWatchers)) {
      Refuse(peer, Reason::Full, 0, "refused a watcher from " + NameOf(peer) + ": " + ReasonText(Reason::Full, 0));
      return;
    }
    info->role = Role::Watcher;
    watchers_.push_back(peer);
    Welcome w = game_;
    w.role = Role::Watcher;
    if (!started_) {
      // The game's settings are known before the other player comes.
      w = {kProtocolVersion, Role::Watcher, options_.timeOfDay, static_cast<uint16_t>(options_.passesPerTick), 0};
    }
    Send(peer, w);
    return;
  }
  if (player_ != nullptr) {
    Refuse(peer, Reason::Full, 0, from + ReasonText(Reason::Full, 0));
    return;
  }
  if (hello.wants == options_.role) {
    Refuse(peer, Reason::SideTaken, 0, from + ReasonText(Reason::SideTaken, 0));
    return;
  }
  info->role = OtherSide(options_.role);
  player_ = peer;
  Send(peer, Ping{NowNanos()});
}

void Link::Refuse(ENetPeer* peer, Reason reason, uint64_t value, const std::string& why) {
  Send(peer, Bye{reason, value});
  enet_peer_disconnect_later(peer, 0);
  std::erase(watchers_, peer);
  if (Peer* info = InfoOf(peer)) info->peer = nullptr;
  peer->data = nullptr;
  if (peer != player_) {
    std::fprintf(stderr, "zorvanek: %s\n", why.c_str());
    return;
  }
  player_ = nullptr;
  if (options_.hosting && !started_) {
    // The host goes on waiting for another player.
    std::fprintf(stderr, "zorvanek: %s\n", why.c_str());
    roundTrips_.clear();
    return;
  }
  // A game that has begun, or the host, refused: the run ends.
  if (!stop_) stop_ = why;
}

void Link::Lost(ENetPeer* peer, const std::string& why) {
  std::erase(watchers_, peer);
  if (Peer* info = InfoOf(peer)) info->peer = nullptr;
  peer->data = nullptr;
  if (peer != player_) return;
  player_ = nullptr;
  if (options_.hosting && !started_) {
    roundTrips_.clear();  // the host goes on waiting
    return;
  }
  if (lockstep_) lockstep_->EndRemote();
  if (!playerGone_) {
    playerGone_ = true;
    goneWhy_ = why;
  }
}

void Link::Send(ENetPeer* peer, const Packet& packet) {
  const std::vector<uint8_t> bytes = Encode(packet);
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (p != nullptr && enet_peer_send(peer, ChannelOf(packet), p) != 0) enet_packet_destroy(p);
}

void Link::SendDigest(uint64_t tick, uint64_t value) {
  if (player_ != nullptr && game_.role != Role::Watcher) Send(player_, Digest{tick, value});
  for (ENetPeer* w : watchers_) Send(w, Digest{tick, value});
  if (const auto differ = digests_->Local(tick, value)) Desync(*differ, true);
}

void Link::Desync(uint64_t tick, bool tellOthers) {
  if (stop_) return;
  stop_ = ReasonText(Reason::Desync, tick);
  desyncTick_ = tick;
  if (tellOthers) Close(Reason::Desync, tick);
}

void Link::FeedWatchers() {
  if (watchers_.empty() || !lockstep_) return;
  const std::vector<KeyEvent>& merged = lockstep_->Merged();
  const Cycle horizon = lockstep_->MergedHorizon();
  for (ENetPeer* w : watchers_) {
    Peer* info = InfoOf(w);
    if (info == nullptr) continue;
    // A late watcher gets the game so far in packets of a bounded size,
    // each horizon within reach of the last.
    while (info->forwarded < merged.size() || horizon - info->forwardedHorizon >= kTickCycles) {
      Keys keys;
      const size_t end = std::min(merged.size(), info->forwarded + kMaxKeysPerPacket);
      keys.events.assign(merged.begin() + static_cast<std::ptrdiff_t>(info->forwarded),
                         merged.begin() + static_cast<std::ptrdiff_t>(end));
      keys.horizon = end < merged.size() ? merged[end].stamp : horizon;
      keys.horizon = std::min(keys.horizon, info->forwardedHorizon + kMaxAhead);
      while (!keys.events.empty() && keys.events.back().stamp >= keys.horizon) keys.events.pop_back();
      if (keys.events.empty() && keys.horizon <= info->forwardedHorizon) break;
      info->forwarded += keys.events.size();
      info->forwardedHorizon = keys.horizon;
      Send(w, keys);
    }
  }
}

void Link::PingIfDue() {
  const auto now = SteadyClock::now();
  if (now - lastPing_ < kPingEvery) return;
  lastPing_ = now;
  if (player_ != nullptr) Send(player_, Ping{NowNanos()});
}

void Link::Close(Reason reason, uint64_t value) {
  if (host_ == nullptr) return;
  if (auto keys = lockstep_ ? lockstep_->TakeOutgoing(0, true) : std::nullopt; keys && player_ != nullptr)
    Send(player_, *keys);
  FeedWatchers();
  std::vector<ENetPeer*> everyone = watchers_;
  if (player_ != nullptr && game_.role != Role::Watcher) everyone.push_back(player_);
  else if (player_ != nullptr) enet_peer_disconnect_later(player_, 0);
  for (ENetPeer* p : everyone) {
    Send(p, Bye{reason, value});
    enet_peer_disconnect_later(p, 0);
  }
  // Until every peer has gone or the wait is over.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kCloseWaitMs);
  ENetEvent event;
  while (SteadyClock::now() < deadline) {
    size_t connected = 0;
    for (size_t i = 0; i < host_->peerCount; ++i)
      if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) ++connected;
    if (connected == 0) break;
    if (enet_host_service(host_, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
      enet_packet_destroy(event.packet);
  }
  player_ = nullptr;
  watchers_.clear();
}

Link::Peer* Link::InfoOf(ENetPeer* peer) { return peer == nullptr ? nullptr : static_cast<Peer*>(peer->data); }

std::string Link::NameOf(ENetPeer* peer) const {
  if (!options_.hosting) return "the host";
  char ip[64] = "?";
  enet_address_get_host_ip(&peer->address, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(peer->address.port);
}

std::string Link::Describe() const {
  char rtt[32];
  std::snprintf(rtt, sizeof rtt, "%.0f ms", roundTripMs_);
  std::string out;
  if (game_.role == Role::Watcher) {
    out = "watching " + options_.address + (player_ != nullptr ? std::string(", round trip ") + rtt : ", host gone");
  } else {
    out = RoleName(game_.role) + " ship, " + RoleName(OtherSide(game_.role)) + ": ";
    if (player_ == nullptr) out += playerGone_ ? "gone" : "waiting";
    else out += std::string(options_.hosting ? NameOf(player_) : options_.address) + ", round trip " + rtt;
  }
  if (!watchers_.empty())
    out += ", " + std::to_string(watchers_.size()) + (watchers_.size() == 1 ? " watcher" : " watchers");
  return out;
}

uint64_t Link::BytesSent() const { return host_ == nullptr ? 0 : host_->totalSentData; }
uint64_t Link::BytesReceived() const { return host_ == nullptr ? 0 : host_->totalReceivedData; }

}  // namespace zv::net
