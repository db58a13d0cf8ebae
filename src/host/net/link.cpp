#include "host/net/link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/net/join_code.h"
#include "host/virtual_clock.h"

namespace zv::net {
namespace {

// Round trips measured before the welcome, to choose the delay.
constexpr size_t kHandshakePings = 5;
constexpr auto kPingEvery = std::chrono::seconds(1);
// Pings of ours a pong may answer; older ones are forgotten.
constexpr size_t kPingsOut = 8;
// Goodbyes are given this long to leave before the transport goes.
constexpr uint32_t kCloseWaitMs = 1000;
// Events taken in one service at most, so that a flood cannot hold the game.
constexpr int kEventsPerService = 256;
// While a side waits, its key packet goes again this often.
constexpr auto kRepeatEvery = std::chrono::milliseconds(15);
// A late comer acknowledges the feed this often at least (and at once after
// a full packet's worth).
constexpr auto kAckEvery = std::chrono::milliseconds(5);
// Feed packets to one late comer in one pump at most.
constexpr int kFeedPacketsPerPump = 64;

// A player not heard from for this long is shown as silent, not by its round trip.
constexpr auto kQuietAfter = std::chrono::seconds(2);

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

const char* PacketName(PacketType type) {
  switch (type) {
    case PacketType::Hello: return "a hello";
    case PacketType::Welcome: return "a welcome";
    case PacketType::Keys: return "key bytes";
    case PacketType::Ping: return "a ping";
    case PacketType::Pong: return "a pong";
    case PacketType::Digest: return "a digest";
    case PacketType::Bye: return "a goodbye";
    case PacketType::Challenge: return "a challenge";
    case PacketType::Proof: return "a proof of the join code";
    case PacketType::Seat: return "a seat";
  }
  return "a packet";
}

}  // namespace

Action Act(ConnState state, PacketType type) {
  using A = Action;
  using T = PacketType;
  switch (state) {
    case ConnState::Connecting: return type == T::Bye ? A::Farewell : A::Refuse;
    case ConnState::AwaitHello: return type == T::Hello ? A::Greet : type == T::Bye ? A::Farewell : A::Refuse;
    case ConnState::AwaitProof: return type == T::Proof ? A::CheckProof : type == T::Bye ? A::Farewell : A::Refuse;
    case ConnState::AwaitChallenge: return type == T::Challenge ? A::Prove : type == T::Bye ? A::Farewell : A::Refuse;
    case ConnState::AwaitWelcome:
      switch (type) {
        case T::Welcome: return A::Welcomed;
        case T::Ping: return A::Answer;
        case T::Pong: return A::Ignore;
        case T::Bye: return A::Farewell;
        default: return A::Refuse;
      }
    case ConnState::Measuring:
      switch (type) {
        case T::Ping: return A::Answer;
        case T::Pong: return A::Measure;
        case T::Bye: return A::Farewell;
        default: return A::Refuse;
      }
    case ConnState::Playing:
      switch (type) {
        case T::Keys: return A::TakeKeys;
        case T::Digest: return A::TakeDigest;
        case T::Ping: return A::Answer;
        case T::Pong: return A::Measure;
        case T::Bye: return A::Farewell;
        default: return A::Refuse;
      }
    case ConnState::Watched:
      switch (type) {
        case T::Keys: return A::TakeAck;
        case T::Ping: return A::Answer;
        case T::Pong: return A::Ignore;
        case T::Bye: return A::Farewell;
        default: return A::Refuse;
      }
    case ConnState::Seating:
      switch (type) {
        case T::Keys: return A::TakeAck;
        case T::Ping: return A::Answer;
        case T::Pong: return A::Measure;
        case T::Bye: return A::Farewell;
        default: return A::Refuse;
      }
    case ConnState::CatchingUp:
      switch (type) {
        case T::Keys: return A::TakeKeys;
        case T::Digest: return A::TakeDigest;
        case T::Seat: return A::Seated;
        case T::Ping: return A::Answer;
        case T::Pong: return A::Measure;
        case T::Bye: return A::Farewell;
        default: return A::Refuse;
      }
  }
  return A::Refuse;
}

// What this side knows of one connection.
struct Link::Conn {
  ConnId id = 0;
  ConnState state = ConnState::AwaitHello;
  std::string name;  // "10.0.0.2:28713"
  Role role = Role::Watcher;
  Role wants = Role::EitherSide;  // AwaitProof: what the hello asked for
  Nonce challenge{};              // AwaitProof: the nonce sent
  NetClock::time_point since{};
  NetClock::time_point heard{};   // when its last packet came
  std::deque<uint64_t> pingsOut;  // the stamps of our pings not yet answered
  std::vector<double> trips;      // Measuring: the round trips so far
  size_t forwarded = 0;           // Watched, Seating: merged bytes sent
  Cycle forwardedHorizon = 0;
  uint64_t acked = 0;                 // of them, acknowledged
  Cycle progress = 0;                 // how far its machine has played, as it says
  NetClock::time_point progressed{};  // Seating: when that last moved (or it came)
  bool told = false;                  // Watched: told it has caught up (or came early)
  std::optional<Seat> feedTo;         // Playing: a late player's feed still to finish before its own stream
};

Link::Link(const LinkOptions& options, std::unique_ptr<Transport> transport)
    : options_(options), transport_(std::move(transport)) {}

Link::~Link() = default;

std::unique_ptr<Link> Link::Start(const LinkOptions& options, std::unique_ptr<Transport> transport,
                                  std::string& error) {
  std::unique_ptr<Link> link(new Link(options, std::move(transport)));
  if (options.hosting && options.startAlone) {
    // On at once, alone, with the smallest delay; whoever comes is late.
    link->game_ = {kProtocolVersion, options.role, options.timeOfDay, static_cast<uint16_t>(options.passesPerTick),
                   static_cast<uint32_t>(kMinDelay)};
    link->StartGame(options.role, kMinDelay);
    link->lockstep_->Unpair();
    link->startAt_ = link->transport_->Now();
  }
  if (options.hosting) return link;
  const std::optional<ConnId> id = link->transport_->Connect(options.address, options.port, error);
  if (!id) return nullptr;
  Conn& conn = link->conns_[*id];
  conn.id = *id;
  conn.state = ConnState::Connecting;
  conn.since = link->transport_->Now();
  link->player_ = *id;
  link->deadline_ = conn.since + kAnswerWithin;
  return link;
}

Link::Progress Link::Handshake(uint32_t waitMs, std::string& error) {
  const NetClock::time_point now = transport_->Now();
  if (options_.hosting && started_) {
    // The welcome takes half a round trip to arrive: the clocks start together.
    if (now >= startAt_) return Progress::Ready;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(startAt_ - now).count();
    waitMs = std::min<uint32_t>(waitMs, static_cast<uint32_t>(left));
  }
  Service(waitMs, 0);
  if (stop_) {
    error = *stop_;
    return Progress::Failed;
  }
  if (options_.hosting) return Progress::Pending;
  if (started_) return Progress::Ready;
  const Conn* host = Player();
  const std::string where = options_.address + ":" + std::to_string(options_.port);
  if (host == nullptr) {
    error = "the host at " + options_.address + " closed the connection";
    return Progress::Failed;
  }
  if (transport_->Now() >= deadline_) {
    error = (host->state == ConnState::Connecting ? "no answer from " + where : "no welcome from " + options_.address) +
            " within " + std::to_string(kAnswerWithin.count()) + " s";
    return Progress::Failed;
  }
  return Progress::Pending;
}

void Link::StartGame(Role local, Cycle delay, bool late) {
  // A late player's first stream is the host's merged one, both ships' keys.
  const KeySet remote = local == Role::Watcher || late ? SideKeys(options_.bindings, Role::Watcher)
                                                       : SideKeys(options_.bindings, OtherSide(local));
  lockstep_ = std::make_unique<Lockstep>(local, delay, remote);
  if (late) lockstep_->CatchUp();
  late_ = late;
  digests_.emplace();
  lastPing_ = transport_->Now();
  started_ = true;
}

void Link::Service(uint32_t waitMs, Cycle now) {
  for (int i = 0; i < kEventsPerService; ++i) {
    std::optional<TransportEvent> event = transport_->Receive(i == 0 ? waitMs : 0);
    if (!event) break;
    Handle(*event, now);
  }
  DropLateHandshakes();
}

void Link::Pump(Cycle now, uint32_t waitMs, bool force) {
  // Waiting, the last packet is repeated now and then, in case it was lost.
  const NetClock::time_point wall = transport_->Now();
  const bool repeat = force && wall - lastKeysSent_ >= kRepeatEvery;
  // The other player's own stream goes once it is in the game (a late
  // player's after the feed up to its seat).
  const Conn* player = Player();
  if (player != nullptr && player->state == ConnState::Playing && !player->feedTo && !playerGone_) {
    if (auto keys = lockstep_->TakeOutgoing(kAnnounceStep, force, repeat)) {
      Send(*player_, *keys, false);
      lastKeysSent_ = wall;
    }
  }
  if (!options_.hosting) Acknowledge(now);
  FeedWatchers();
  if (options_.hosting) SeatLateComers(now);
  PingIfDue();
  Service(waitMs, now);
}

void Link::Handle(TransportEvent& event, Cycle now) {
  switch (event.kind) {
    case TransportEvent::Kind::Connected:
      if (options_.hosting) {
        Conn& conn = conns_[event.conn];
        conn.id = event.conn;
        conn.state = ConnState::AwaitHello;
        conn.name = transport_->AddressOf(event.conn);
        conn.since = conn.heard = transport_->Now();
      } else if (Conn* conn = ConnOf(event.conn); conn != nullptr && conn->state == ConnState::Connecting) {
        conn->state = ConnState::AwaitChallenge;
        deadline_ = transport_->Now() + kAnswerWithin;
        Send(conn->id, Hello{kProtocolVersion, options_.role});
      }
      break;
    case TransportEvent::Kind::Received: {
      Conn* conn = ConnOf(event.conn);
      if (conn == nullptr) break;
      conn->heard = transport_->Now();
      Packet packet;
      std::string why;
      if (!Decode(event.bytes, packet, why)) {
        Refuse(*conn, Reason::BadPacket, 0, "a bad packet from " + NameOf(conn->id) + ": " + why);
        break;
      }
      Received(*conn, packet, now);
      break;
    }
    case TransportEvent::Kind::Closed:
      if (Conn* conn = ConnOf(event.conn)) Lost(*conn, NameOf(conn->id) + " closed the connection or went silent");
      break;
  }
}

void Link::Received(Conn& conn, const Packet& packet, Cycle now) {
  switch (Act(conn.state, TypeOf(packet))) {
    case Action::Refuse:
      Refuse(conn, Reason::BadPacket, 0,
             std::string("refused ") + PacketName(TypeOf(packet)) + " from " + NameOf(conn.id) +
                 ", who may not send it now");
      break;
    case Action::Ignore: break;
    case Action::Greet: Greet(conn, std::get<Hello>(packet)); break;
    case Action::Prove: Prove(conn, std::get<Challenge>(packet)); break;
    case Action::CheckProof: CheckProof(conn, std::get<Proof>(packet)); break;
    case Action::Welcomed: Welcomed(conn, std::get<Welcome>(packet)); break;
    case Action::Answer: Send(conn.id, Pong{std::get<Ping>(packet).sent}); break;
    case Action::Measure: RoundTrip(conn, std::get<Pong>(packet)); break;
    case Action::TakeKeys: {
      std::string why;
      const Keys& keys = std::get<Keys>(packet);
      if (conn.feedTo) conn.acked = std::max(conn.acked, std::min<uint64_t>(keys.ack, conn.forwarded));
      if (!lockstep_->AcceptRemote(keys, now, why))
        Refuse(conn, Reason::BadPacket, 0, "a bad packet from " + NameOf(conn.id) + ": " + why);
      break;
    }
    case Action::TakeAck: TakeAck(conn, std::get<Keys>(packet)); break;
    case Action::Seated: Seated(conn, std::get<Seat>(packet)); break;
    case Action::TakeDigest: {
      const Digest& digest = std::get<Digest>(packet);
      // A digest is of a tick the sender's key stream has reached, so that
      // none is kept for long.
      const uint64_t reached = lockstep_->RemoteHorizon() / kTickCycles + 2 * kDigestEvery;
      if (digest.tick % kDigestEvery != 0 || digest.tick > reached)
        Refuse(conn, Reason::BadPacket, 0,
               "a bad packet from " + NameOf(conn.id) + ": a digest of tick " + std::to_string(digest.tick));
      else if (const auto differ = digests_->Remote(digest.tick, digest.value))
        Desync(*differ, true);
      break;
    }
    case Action::Farewell: Farewell(conn, std::get<Bye>(packet)); break;
  }
}

void Link::DropLateHandshakes() {
  const NetClock::time_point now = transport_->Now();
  // A peer that pings every second and has said nothing for kSilentFor is
  // gone, whatever the transport has noticed.
  std::vector<ConnId> silent;
  for (const auto& [id, conn] : conns_)
    if ((conn.state == ConnState::Playing || conn.state == ConnState::Watched || conn.state == ConnState::Seating ||
         conn.state == ConnState::CatchingUp) &&
        now - conn.heard >= kSilentFor)
      silent.push_back(id);
  for (ConnId id : silent)
    if (Conn* conn = ConnOf(id)) Lost(*conn, NameOf(id) + " closed the connection or went silent");
  if (!options_.hosting) return;
  std::vector<ConnId> late;
  for (const auto& [id, conn] : conns_)
    if ((conn.state == ConnState::AwaitHello && now - conn.since >= kHelloWithin) ||
        (conn.state == ConnState::AwaitProof && now - conn.since >= kProofWithin) ||
        (conn.state == ConnState::Measuring && now - conn.since >= kMeasuredWithin) ||
        (conn.state == ConnState::Seating && now - conn.progressed >= kSilentFor))
      late.push_back(id);
  for (ConnId id : late) {
    if (conns_.at(id).state == ConnState::Measuring)
      Notice("dropped a player from " + NameOf(id) + ": no round trip measured within " +
             std::to_string(kMeasuredWithin.count()) + " s");
    // One catching up that stops holds the free ship no longer.
    if (conns_.at(id).state == ConnState::Seating)
      Notice("dropped a player from " + NameOf(id) + ": no progress in catching up for " +
             std::to_string(kSilentFor.count()) + " s; the ship is free again");
    transport_->Close(id, true);
    Forget(id);
  }
}

void Link::RoundTrip(Conn& conn, const Pong& pong) {
  // Only an answer to a ping of ours counts, and only a possible one.
  const auto ours = std::find(conn.pingsOut.begin(), conn.pingsOut.end(), pong.sent);
  if (ours == conn.pingsOut.end()) return;
  conn.pingsOut.erase(conn.pingsOut.begin(), ours + 1);
  const double ms = static_cast<double>(NowNanos() - pong.sent) / 1e6;
  if (ms > kMaxRoundTripMs) return;
  roundTripMs_ = ms;
  recentTrips_.push_back(ms);
  if (recentTrips_.size() > kRecentTrips) recentTrips_.pop_front();
  if (conn.state == ConnState::Seating && conn.trips.size() < kHandshakePings) {
    // A late player is measured while it catches up; seated later.
    conn.trips.push_back(ms);
    if (conn.trips.size() < kHandshakePings) SendPing(conn);
    return;
  }
  if (conn.state != ConnState::Measuring) return;
  // The host measures a few round trips before it welcomes the player.
  conn.trips.push_back(ms);
  if (conn.trips.size() < kHandshakePings) {
    SendPing(conn);
    return;
  }
  double median = 0;
  const Cycle measured = ChooseDelay(conn.trips, median);
  roundTripMs_ = median;
  const Cycle delay = options_.delay.value_or(measured);
  game_ = {kProtocolVersion, options_.role, options_.timeOfDay, static_cast<uint16_t>(options_.passesPerTick),
           static_cast<uint32_t>(delay)};
  game_.delay = std::max<uint32_t>(game_.delay, static_cast<uint32_t>(kMinDelay));  // never 0: that is a late comer's
  Welcome theirs = game_;
  theirs.role = OtherSide(options_.role);
  Send(conn.id, theirs);
  conn.state = ConnState::Playing;
  StartGame(options_.role, delay);
  startAt_ = transport_->Now() + std::chrono::duration_cast<NetClock::duration>(
                                     std::chrono::duration<double, std::milli>(StartWaitMs(median)));
}

double Link::MedianRoundTripMs(double* jitterMs) const {
  if (jitterMs != nullptr) *jitterMs = 0;
  if (recentTrips_.empty()) return roundTripMs_;
  const auto middle = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> trips(recentTrips_.begin(), recentTrips_.end());
  const double median = middle(trips);
  for (double& t : trips) t = std::abs(t - median);
  if (jitterMs != nullptr) *jitterMs = middle(trips);
  return median;
}

std::optional<Cycle> Link::MeasuredDelay() const {
  if (options_.delay || recentTrips_.size() < kRecentTrips) return std::nullopt;
  double median = 0;
  return ChooseDelay({recentTrips_.begin(), recentTrips_.end()}, median);
}

void Link::Farewell(Conn& conn, const Bye& bye) {
  switch (conn.state) {
    case ConnState::AwaitHello:
    case ConnState::AwaitProof:
    case ConnState::Watched:
    case ConnState::Measuring:
    case ConnState::Seating:
    case ConnState::Connecting:
      // A goodbye from whoever plays no part in the game ends only its own connection.
      Lost(conn, NameOf(conn.id) + " left");
      return;
    case ConnState::AwaitChallenge:
    case ConnState::AwaitWelcome: stop_ = "the host refused to play: " + ReasonText(bye.reason, bye.value); return;
    case ConnState::Playing:
    case ConnState::CatchingUp: break;
  }
  if (bye.reason == Reason::Ended) {
    Lost(conn, NameOf(conn.id) + " left the game", Reason::PlayerLeft);
  } else if (!options_.hosting && (bye.reason == Reason::PlayerLeft || bye.reason == Reason::PlayerSilent)) {
    Lost(conn, "the host's game ended: " + ReasonText(bye.reason, bye.value));
  } else if (bye.reason == Reason::Desync) {
    Desync(bye.value, false);
  } else if (!stop_) {
    stop_ = (options_.hosting ? "the other player ended the game: " : "the host refused to play: ") +
            ReasonText(bye.reason, bye.value);
  }
}

void Link::Welcomed(Conn& conn, const Welcome& welcome) {
  if (welcome.version != kProtocolVersion) {
    Refuse(conn, Reason::VersionMismatch, kProtocolVersion,
           "the host refused to play: " + ReasonText(Reason::VersionMismatch, welcome.version));
  } else if (welcome.role != options_.role && options_.role != Role::EitherSide) {
    Refuse(conn, Reason::BadPacket, 0, "the host gave us the " + RoleName(welcome.role) + " side");
  } else {
    game_ = welcome;
    // A welcome with no delay comes to a late comer: the game runs already.
    const bool late = welcome.delay == 0;
    conn.state = late ? ConnState::CatchingUp : ConnState::Playing;
    StartGame(welcome.role, late ? kMinDelay : welcome.delay, late);
  }
}

void Link::Seated(Conn& conn, const Seat& seat) {
  if (seat.at < lockstep_->RemoteHorizon() || seat.count < lockstep_->RemoteCount()) {
    Refuse(conn, Reason::BadPacket, 0, "a bad packet from the host: a seat behind the game so far");
    return;
  }
  caughtUpAt_ = seat.at;
  conn.state = ConnState::Playing;
  if (game_.role == Role::Watcher) return;
  game_.delay = seat.delay;
  lockstep_->JoinAt(seat, SideKeys(options_.bindings, OtherSide(game_.role)));
}

// What a late comer or a watcher says of the feed: how many merged bytes
// have come (its `ack`) and how far its machine has played (its horizon).
// The host feeds it no further ahead than a window past that.
void Link::TakeAck(Conn& conn, const Keys& keys) {
  if (!keys.events.empty()) {
    Refuse(conn, Reason::BadPacket, 0, "refused key bytes from " + NameOf(conn.id) + ", who may not send them");
    return;
  }
  conn.acked = std::max(conn.acked, std::min<uint64_t>(keys.ack, conn.forwarded));
  const Cycle progress = std::min(keys.horizon, conn.forwardedHorizon);
  if (progress > conn.progress) {
    conn.progress = progress;
    conn.progressed = transport_->Now();
  }
}

void Link::Acknowledge(Cycle now) {
  // A late player's own key packets say it once it is seated.
  const Conn* host = Player();
  if (host == nullptr || !lockstep_ || !(game_.role == Role::Watcher || host->state == ConnState::CatchingUp)) return;
  const NetClock::time_point wall = transport_->Now();
  const uint64_t count = lockstep_->RemoteCount();
  if (wall - lastAck_ < kAckEvery && count < ackedCount_ + kMaxKeysPerPacket) return;
  lastAck_ = wall;
  ackedCount_ = count;
  Keys ack;
  ack.horizon = now;
  ack.ack = count;
  Send(host->id, ack, false);
}

// Late comers who have caught up: a watcher is told so, a player seated.
void Link::SeatLateComers(Cycle now) {
  if (!lockstep_) return;
  const Cycle present = lockstep_->MergedHorizon();
  const size_t merged = lockstep_->Merged().size();
  for (auto& [id, conn] : conns_) {
    const bool waiting = (conn.state == ConnState::Watched && !conn.told) || conn.state == ConnState::Seating;
    if (!waiting || conn.forwarded < merged || conn.progress + kCaughtUpWithin < present) continue;
    if (conn.state == ConnState::Watched) {
      conn.told = true;
      Send(id, Seat{conn.forwardedHorizon, conn.forwarded, static_cast<uint32_t>(lockstep_->Delay())});
      Notice("a watcher from " + conn.name + " caught up");
      continue;
    }
    if (conn.trips.size() >= kHandshakePings && !seatHeld_ && !lockstep_->Paired()) {
      SeatPlayer(conn, now);
      return;
    }
  }
}

void Link::SeatPlayer(Conn& conn, Cycle now) {
  double median = 0;
  const Cycle measured = ChooseDelay(conn.trips, median);
  roundTripMs_ = median;
  const Cycle delay = options_.delay.value_or(measured);
  // The ship's keys this keyboard holds are let go before it changes hands.
  for (uint8_t make : lockstep_->Held(options_.bindings[static_cast<size_t>(conn.role)]))
    lockstep_->AddLocal(lockstep_->LocalHorizon(), static_cast<uint8_t>(make | 0x80));
  const Seat seat = lockstep_->SeatPlayer(delay, now, SideKeys(options_.bindings, conn.role));
  game_.delay = seat.delay;
  conn.feedTo = seat;
  conn.state = ConnState::Playing;
  playerGone_ = false;
  goneWhy_.clear();
  Send(conn.id, seat);
  Notice("a player from " + conn.name + " took the " + RoleName(conn.role) + " ship");
}

void Link::Greet(Conn& conn, const Hello& hello) {
  const std::string from = "refused a player from " + NameOf(conn.id) + ": ";
  if (hello.version != kProtocolVersion) {
    Refuse(conn, Reason::VersionMismatch, kProtocolVersion, from + ReasonText(Reason::VersionMismatch, hello.version));
    return;
  }
  if (!options_.code.empty() && TooManyTries(conn.name)) {
    Refuse(conn, Reason::TooManyTries, 0, from + "too many wrong join codes from its address");
    return;
  }
  conn.wants = hello.wants;
  conn.challenge = RandomNonce();
  conn.state = ConnState::AwaitProof;
  Send(conn.id, Challenge{conn.challenge, !options_.code.empty()});
}

void Link::Prove(Conn& conn, const Challenge& challenge) {
  Proof proof;
  proof.nonce = RandomNonce();
  proof.hasCode = !options_.code.empty();
  if (proof.hasCode) proof.mac = ProveCode(options_.code, challenge.nonce, proof.nonce);
  conn.state = ConnState::AwaitWelcome;
  Send(conn.id, proof);
}

void Link::CheckProof(Conn& conn, const Proof& proof) {
  const std::string from = "refused a " + std::string(conn.wants == Role::Watcher ? "watcher" : "player") + " from " +
                           NameOf(conn.id) + ": ";
  if (!options_.code.empty()) {
    if (!proof.hasCode) {
      Refuse(conn, Reason::NoCode, 0, from + "no join code given");
      return;
    }
    if (!CheckCode(options_.code, conn.challenge, proof.nonce, proof.mac)) {
      WrongTry(conn.name);
      Refuse(conn, Reason::WrongCode, 0, from + "a wrong join code");
      return;
    }
  }
  Place(conn);
}

// A joiner who has proved the code takes a watcher's place or the free ship.
void Link::Place(Conn& conn) {
  const std::string from = "refused a player from " + NameOf(conn.id) + ": ";
  if (conn.wants == Role::Watcher) {
    if (Watchers() >= static_cast<size_t>(kMaxWatchers)) {
      Refuse(conn, Reason::Full, 0, "refused a watcher from " + NameOf(conn.id) + ": " + ReasonText(Reason::Full, 0));
      return;
    }
    conn.state = ConnState::Watched;
    conn.role = Role::Watcher;
    // The game's settings are known before the other player comes; one who
    // comes while it runs (no delay given) catches up first.
    Welcome w{kProtocolVersion, Role::Watcher, options_.timeOfDay, static_cast<uint16_t>(options_.passesPerTick),
              started_ ? 0 : static_cast<uint32_t>(kMinDelay)};
    conn.told = !started_;
    Send(conn.id, w);
    Notice("a watcher from " + conn.name + (started_ ? " came; it catches up" : " came"));
    return;
  }
  if (player_) {
    Refuse(conn, Reason::Full, 0, from + ReasonText(Reason::Full, 0));
    return;
  }
  if (conn.wants == options_.role) {
    Refuse(conn, Reason::SideTaken, 0, from + ReasonText(Reason::SideTaken, 0));
    return;
  }
  conn.since = transport_->Now();
  conn.role = OtherSide(options_.role);
  player_ = conn.id;
  if (started_) {
    // The game runs: the newcomer catches up on the merged stream, measured
    // meanwhile, and is seated once it has (see lockstep.h).
    conn.state = ConnState::Seating;
    conn.progressed = transport_->Now();
    Send(conn.id,
         Welcome{kProtocolVersion, conn.role, options_.timeOfDay, static_cast<uint16_t>(options_.passesPerTick), 0});
    Notice("a player from " + conn.name + " came; it catches up");
  } else {
    conn.state = ConnState::Measuring;
  }
  SendPing(conn);
}

namespace {
std::string HostPart(const std::string& address) { return address.substr(0, address.rfind(':')); }
constexpr auto kTriesFor = std::chrono::minutes(1);
constexpr size_t kTriesKept = 4096;  // addresses remembered at most
}  // namespace

bool Link::TooManyTries(const std::string& address) {
  const auto it = tries_.find(HostPart(address));
  if (it == tries_.end()) return false;
  if (transport_->Now() - it->second.since >= kTriesFor) {
    tries_.erase(it);
    return false;
  }
  return it->second.wrong >= kWrongCodesAMinute;
}

void Link::WrongTry(const std::string& address) {
  const NetClock::time_point now = transport_->Now();
  if (tries_.size() >= kTriesKept)
    std::erase_if(tries_, [&](const auto& t) { return now - t.second.since >= kTriesFor; });
  if (tries_.size() >= kTriesKept) tries_.erase(tries_.begin());
  Tries& t = tries_[HostPart(address)];
  if (t.wrong == 0 || now - t.since >= kTriesFor) t = {0, now};
  ++t.wrong;
}

void Link::Refuse(Conn& conn, Reason reason, uint64_t value, const std::string& why) {
  const ConnId id = conn.id;
  const bool wasPlayer = player_ == id;
  const bool inGame = conn.state == ConnState::Playing || !options_.hosting;
  const bool seating = conn.state == ConnState::Seating;
  Send(id, Bye{reason, value});
  transport_->Close(id, false);
  Forget(id);
  // A stranger, a watcher, or a player not yet welcomed: the host goes on.
  if (!wasPlayer || !inGame) {
    Notice(why + (seating ? "; the ship is free again" : ""));
    return;
  }
  // A game that has begun: its other player is gone, for the reason given.
  PlayerGone(why, Reason::PlayerLeft);
  // Before the welcome, the join ends.
  if (!started_ && !stop_) stop_ = why;
}

void Link::Lost(Conn& conn, const std::string& why, Reason told) {
  const ConnId id = conn.id;
  const bool wasPlayer = player_ == id;
  const bool inGame = conn.state == ConnState::Playing || conn.state == ConnState::CatchingUp;
  const bool watcher = conn.state == ConnState::Watched;
  const bool seating = conn.state == ConnState::Seating;
  transport_->Close(id, false);
  Forget(id);
  if (watcher) Notice("a watcher: " + why);
  if (seating) Notice("a player catching up: " + why + "; the ship is free again");
  if (!wasPlayer || !inGame) return;  // the host goes on waiting
  PlayerGone(why, told);
}

void Link::PlayerGone(const std::string& why, Reason told) {
  if (lockstep_) lockstep_->EndRemote();
  if (playerGone_) return;
  playerGone_ = true;
  goneWhy_ = why;
  goneTold_ = told;
}

void Link::Forget(ConnId id) {
  if (player_ == id) player_.reset();
  conns_.erase(id);
}

void Link::Send(ConnId conn, const Packet& packet, bool reliable) {
  const std::vector<uint8_t> bytes = Encode(packet);
  transport_->Send(conn, ChannelOf(packet), reliable, bytes);
}

void Link::SendPing(Conn& conn) {
  const uint64_t stamp = NowNanos();
  conn.pingsOut.push_back(stamp);
  if (conn.pingsOut.size() > kPingsOut) conn.pingsOut.pop_front();
  Send(conn.id, net::Ping{stamp});
}

void Link::SendDigest(uint64_t tick, uint64_t value) {
  // Only to whom the game's stream has reached that tick: a late comer
  // that is still catching up neither sends nor gets one.
  const Conn* player = Player();
  if (player != nullptr && game_.role != Role::Watcher && player->state == ConnState::Playing && !player->feedTo &&
      !lockstep_->OnFeed() && (!caughtUpAt_ || TickStamp(tick) >= *caughtUpAt_))
    Send(*player_, Digest{tick, value});
  for (const auto& [id, conn] : conns_)
    if (conn.state == ConnState::Watched && TickStamp(tick) < conn.forwardedHorizon) Send(id, Digest{tick, value});
  if (const auto differ = digests_->Local(tick, value)) Desync(*differ, true);
}

void Link::Desync(uint64_t tick, bool tellOthers) {
  if (stop_) return;
  stop_ = ReasonText(Reason::Desync, tick);
  desyncTick_ = tick;
  if (tellOthers) Close(Reason::Desync, tick);
}

void Link::FeedWatchers(bool all) {
  if (!lockstep_) return;
  const std::vector<KeyEvent>& merged = lockstep_->Merged();
  for (auto& [id, info] : conns_) {
    const bool fed = info.state == ConnState::Watched || info.state == ConnState::Seating ||
                     (info.state == ConnState::Playing && info.feedTo);
    if (!fed) continue;
    // A late player's feed ends at its seat, with the bytes before it.
    const size_t upTo =
        info.feedTo ? static_cast<size_t>(std::min<uint64_t>(merged.size(), info.feedTo->count)) : merged.size();
    const Cycle horizon =
        info.feedTo ? std::min(lockstep_->MergedHorizon(), info.feedTo->at) : lockstep_->MergedHorizon();
    // At the end the last horizon goes exactly: a watcher short of the
    // host's last tick would take the goodbye for a game that ended early.
    const Cycle step = info.feedTo || all ? 1 : kTickCycles;
    // A late comer gets the game so far in packets of a bounded size, each
    // horizon within reach of the last, and no more than a window ahead of
    // what it has acknowledged: the host holds no copy of the stream for it.
    int packets = 0;
    while (info.forwarded < upTo || (horizon > info.forwardedHorizon && horizon - info.forwardedHorizon >= step)) {
      if (!all && (info.forwarded - info.acked >= kFeedWindow || ++packets > kFeedPacketsPerPump)) break;
      Keys keys;
      const size_t end = std::min(upTo, info.forwarded + kMaxKeysPerPacket);
      keys.events.assign(merged.begin() + static_cast<std::ptrdiff_t>(info.forwarded),
                         merged.begin() + static_cast<std::ptrdiff_t>(end));
      keys.horizon = end < merged.size() ? std::min(merged[end].stamp, horizon) : horizon;
      keys.horizon = std::min(keys.horizon, info.forwardedHorizon + kMaxAhead);
      while (!keys.events.empty() && keys.events.back().stamp >= keys.horizon) keys.events.pop_back();
      keys.first = info.forwarded;
      if (keys.events.empty() && keys.horizon <= info.forwardedHorizon) break;
      info.forwarded += keys.events.size();
      info.forwardedHorizon = keys.horizon;
      Send(id, keys);
    }
    if (info.feedTo && info.forwarded == info.feedTo->count && info.forwardedHorizon == info.feedTo->at)
      info.feedTo.reset();  // fed up to the seat: the host's own stream follows
  }
}

void Link::PingIfDue() {
  const auto now = transport_->Now();
  if (now - lastPing_ < kPingEvery) return;
  lastPing_ = now;
  if (Conn* player = Player()) SendPing(*player);
}

void Link::Close(Reason reason, uint64_t value) {
  if (!transport_) return;
  // Whoever is still catching up gets the rest of the game first.
  FeedWatchers(true);
  const Conn* player = Player();
  if (player != nullptr && player->state == ConnState::Playing && !player->feedTo)
    if (auto keys = lockstep_ ? lockstep_->TakeOutgoing(0, true, true) : std::nullopt) Send(*player_, *keys);
  for (const auto& [id, conn] : conns_) {
    const bool told = conn.state == ConnState::Watched || conn.state == ConnState::Seating ||
                      (id == player_ && (conn.state == ConnState::Playing || conn.state == ConnState::CatchingUp) &&
                       game_.role != Role::Watcher);
    // A game that ends with its other player gone tells the watchers so.
    const bool why = conn.state == ConnState::Watched && reason == Reason::Ended && playerGone_;
    if (told) Send(id, why ? Bye{goneTold_, 0} : Bye{reason, value});
  }
  transport_->Finish(kCloseWaitMs);
  conns_.clear();
  player_.reset();
}

void Link::Notice(const std::string& line) const {
  if (options_.onNotice) options_.onNotice(line);
}

Link::Conn* Link::ConnOf(ConnId id) {
  const auto it = conns_.find(id);
  return it == conns_.end() ? nullptr : &it->second;
}

Link::Conn* Link::Player() { return player_ ? ConnOf(*player_) : nullptr; }

size_t Link::Watchers() const {
  return static_cast<size_t>(
      std::count_if(conns_.begin(), conns_.end(), [](const auto& c) { return c.second.state == ConnState::Watched; }));
}

std::string Link::NameOf(ConnId id) const {
  if (!options_.hosting) return "the host";
  const auto it = conns_.find(id);
  return it == conns_.end() ? transport_->AddressOf(id) : it->second.name;
}

uint64_t Link::NowNanos() const {
  const auto since = transport_->Now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

bool Link::Alone() const { return options_.hosting && !player_; }

bool Link::CatchingUp(Cycle now) const {
  if (options_.hosting || !late_) return false;
  return !caughtUpAt_ || now < *caughtUpAt_;
}

std::string Link::CatchUpText(Cycle now) const {
  return "catching up: " + GameTime(now) + " of " + GameTime(lockstep_ ? lockstep_->RemoteHorizon() : 0);
}

std::string Link::Describe() const {
  char rtt[40] = "";
  std::string out;
  const ConnState state = player_.has_value() ? conns_.at(*player_).state : ConnState::Connecting;
  const bool connected = player_.has_value() && (state == ConnState::Playing || state == ConnState::CatchingUp);
  // A peer not heard from of late shows how long it has been silent.
  if (connected) {
    const auto quiet = transport_->Now() - conns_.at(*player_).heard;
    if (quiet >= kQuietAfter)
      std::snprintf(rtt, sizeof rtt, "silent %lld s",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(quiet).count()));
    else
      std::snprintf(rtt, sizeof rtt, "round trip %.0f ms", roundTripMs_);
  }
  if (game_.role == Role::Watcher) {
    out = "watching " + options_.address + (connected ? std::string(", ") + rtt : ", host gone");
  } else {
    out = RoleName(game_.role) + " ship, " + RoleName(OtherSide(game_.role)) + ": ";
    if (player_.has_value() && state == ConnState::Seating)
      out += NameOf(*player_) + ", catching up";
    else if (!connected)
      out += playerGone_ ? "gone" : "waiting";
    else
      out += std::string(options_.hosting ? NameOf(*player_) : options_.address) + ", " + rtt;
  }
  const size_t watchers = Watchers();
  if (watchers != 0) out += ", " + std::to_string(watchers) + (watchers == 1 ? " watcher" : " watchers");
  return out;
}

}  // namespace zv::net
