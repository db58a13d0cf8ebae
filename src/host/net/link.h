// The protocol of online play over a transport: the handshake of the host
// and of a joiner or watcher, then the key packets, pings and digests of a
// running game. The host waits for the other player, takes watchers, refuses
// the rest; a joiner or a watcher connects to it.
//
// Each connection is in one state (ConnState), and what a packet does is
// looked up by that state and the packet's type (Act): a packet a
// connection is not ready for is refused, never taken. Everything runs on
// the caller's thread and no handler waits. Refusals and the other notes
// for the user go to the caller's `onNotice`; an error that ends the run is
// given back.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/net/lockstep.h"
#include "host/net/packet.h"
#include "host/net/transport.h"

namespace zv::net {

// No answer within this long ends a join with a message.
inline constexpr std::chrono::seconds kAnswerWithin{10};
// A joiner whose proof of the code has not come this long after it
// connected is dropped.
inline constexpr std::chrono::seconds kProofWithin{3};
// Wrong codes from one address at most in a minute; later hellos from it are
// refused unchecked until the minute is over.
inline constexpr int kWrongCodesAMinute = 5;
// A player whose round trips are not measured within this long is dropped.
inline constexpr std::chrono::seconds kMeasuredWithin{6};
// A round trip longer than this is impossible for a peer that is not yet
// silent; it is not taken.
inline constexpr double kMaxRoundTripMs = 3000;
// A late comer whose replay is this close to the host's present has caught
// up: a player is seated, a watcher told.
inline constexpr Cycle kCaughtUpWithin = kTimerHz;
// The merged bytes a late comer may have been sent and not yet acknowledged:
// what a catch-up costs the host beyond the stream it keeps anyway.
inline constexpr uint64_t kFeedWindow = 4 * kMaxKeysPerPacket;

struct LinkOptions {
  bool hosting = false;
  // Hosting: the game starts at once with this side alone (its keyboard
  // flying both ships); players come late. Otherwise the host waits for
  // its first player, and both clocks start together.
  bool startAlone = false;
  Role role = Role::Left;  // hosting: the host's ship; joining: the ship asked for, or Watcher
  std::string address;     // joining: the host's name or address
  bool webSocket = false;  // joining: over a WebSocket (ws://) rather than ENet
  uint16_t port = kDefaultPort;
  std::optional<Cycle> delay;  // fixed; otherwise measured
  uint32_t timeOfDay = 0;      // hosting: the game's settings
  int passesPerTick = 1;
  BindingTable bindings{};
  // The join code ("7KQ3-M2XD-9HTB"): hosting, the one a joiner must prove
  // (empty: anyone may join); joining, the one to prove (empty: none given).
  std::string code;
  // Refusals and comings and goings, one line each, for the user.
  std::function<void(const std::string&)> onNotice;
};

// Where a connection is in the protocol.
enum class ConnState : uint8_t {
  Connecting,      // joiner: the transport connects
  AwaitHello,      // host: connected, no hello yet
  AwaitProof,      // host: challenged, the joiner's proof of the code not yet come
  AwaitChallenge,  // joiner: hello sent
  AwaitWelcome,    // joiner: the code proved
  Measuring,       // host: the player's round trips are measured
  Playing,         // the game's traffic: with the other player, or a watcher's with the host
  Watched,         // host: a watcher, fed the merged stream
  Seating,         // host: a late player, fed the merged stream and measured until its seat
  CatchingUp,      // a late player or watcher: replays the host's merged stream until told it has caught up
};

// What a packet does to a connection in a state.
enum class Action : uint8_t {
  Refuse,      // not this connection's to send now: it ends
  Ignore,      // harmless here (a late answer)
  Greet,       // a hello: the joiner is challenged, or refused
  Prove,       // the host's challenge: the code is proved
  CheckProof,  // the joiner's proof: a place is given or refused
  Welcomed,    // the host's welcome: the game starts
  Answer,      // a ping: a pong goes back
  Measure,     // a pong: a round trip
  TakeKeys,
  TakeDigest,
  Farewell,  // a goodbye
  TakeAck,   // a late comer's or a watcher's acknowledgement of the feed, with how far it has played
  Seated,    // the host's seat: caught up
};

enum class PacketType : uint8_t { Hello, Welcome, Keys, Ping, Pong, Digest, Bye, Challenge, Proof, Seat };
inline PacketType TypeOf(const Packet& packet) { return static_cast<PacketType>(packet.index()); }
Action Act(ConnState state, PacketType type);

class Link {
 public:
  // Hosting: listens and waits for the other player while `quit` says no.
  // Joining or watching: connects and waits for the welcome. Gives null and
  // a one-line reason when no game comes of it; null and no reason when
  // `quit` said yes.
  static std::unique_ptr<Link> Open(const LinkOptions& options, const std::function<bool()>& quit, std::string& error);

  // The same in steps, over any transport (`transport` listening when
  // hosting): Start, then Handshake until it is not Pending.
  static std::unique_ptr<Link> Start(const LinkOptions& options, std::unique_ptr<Transport> transport,
                                     std::string& error);
  enum class Progress { Pending, Ready, Failed };
  // Takes what has come, waiting up to `waitMs`; Failed sets `error`.
  Progress Handshake(uint32_t waitMs, std::string& error);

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
  // Hosting: no other player in the game (nor one catching up).
  bool Alone() const;
  // A late comer that has not caught up yet at its clock `now`.
  bool CatchingUp(Cycle now) const;
  // "catching up: 1:02 of 12:40"
  std::string CatchUpText(Cycle now) const;
  // Hosting: no player is seated while held (the host is busy leaving the
  // last one's game).
  void HoldSeat(bool held) { seatHeld_ = held; }
  double RoundTripMs() const { return roundTripMs_; }
  // The median of the last few round trips (the last one while there is
  // none), and their jitter: the median distance from it.
  double MedianRoundTripMs(double* jitterMs = nullptr) const;
  // The delay the last few round trips (one a second) ask for; none while
  // too few have been measured, or with a fixed delay.
  std::optional<Cycle> MeasuredDelay() const;
  uint64_t BytesSent() const { return transport_->BytesSent(); }
  uint64_t BytesReceived() const { return transport_->BytesReceived(); }
  size_t Watchers() const;

 private:
  struct Conn;

  explicit Link(const LinkOptions& options, std::unique_ptr<Transport> transport);
  void StartGame(Role local, Cycle delay, bool late = false);

  void Service(uint32_t waitMs, Cycle now);
  void Handle(TransportEvent& event, Cycle now);
  void Received(Conn& conn, const Packet& packet, Cycle now);
  void DropLateHandshakes();
  void RoundTrip(Conn& conn, const Pong& pong);
  void Greet(Conn& conn, const Hello& hello);
  void Prove(Conn& conn, const Challenge& challenge);
  void CheckProof(Conn& conn, const Proof& proof);
  void Place(Conn& conn);
  bool TooManyTries(const std::string& address);
  void WrongTry(const std::string& address);
  void Farewell(Conn& conn, const Bye& bye);
  void Welcomed(Conn& conn, const Welcome& welcome);
  void Seated(Conn& conn, const Seat& seat);
  void TakeAck(Conn& conn, const Keys& keys);
  void SeatLateComers(Cycle now);
  void SeatPlayer(Conn& conn, Cycle now);
  void Acknowledge(Cycle now);
  void Refuse(Conn& conn, Reason reason, uint64_t value, const std::string& why);
  // `told`: what the watchers are told at the end when it was the other player.
  void Lost(Conn& conn, const std::string& why, Reason told = Reason::PlayerSilent);
  void PlayerGone(const std::string& why, Reason told);
  void Forget(ConnId id);
  void Send(ConnId conn, const Packet& packet, bool reliable = true);
  void SendPing(Conn& conn);
  // `all`: the rest, unbounded (at the end).
  void FeedWatchers(bool all = false);
  void Desync(uint64_t tick, bool tellOthers);
  void PingIfDue();
  void Notice(const std::string& line) const;
  Conn* ConnOf(ConnId id);
  Conn* Player();
  std::string NameOf(ConnId id) const;
  uint64_t NowNanos() const;

  LinkOptions options_;
  std::unique_ptr<Transport> transport_;
  std::map<ConnId, Conn> conns_;
  std::optional<ConnId> player_;  // the other player (for a watcher: the host)
  Welcome game_;
  bool started_ = false;
  NetClock::time_point startAt_{};   // hosting: when the clock starts, once welcomed
  NetClock::time_point deadline_{};  // joining: when waiting for the host ends
  std::unique_ptr<Lockstep> lockstep_;
  std::optional<DigestCheck> digests_;
  std::optional<std::string> stop_;
  std::optional<uint64_t> desyncTick_;
  bool playerGone_ = false;
  Reason goneTold_ = Reason::PlayerLeft;  // hosting: what the watchers are told of it at the end
  std::string goneWhy_;
  std::string refusedWhy_;  // joining: why the host refused us
  double roundTripMs_ = 0;
  static constexpr size_t kRecentTrips = 8;
  std::deque<double> recentTrips_;  // the latest round trips, for MeasuredDelay
  NetClock::time_point lastPing_{};
  NetClock::time_point lastKeysSent_{};
  struct Tries {
    int wrong = 0;
    NetClock::time_point since{};
  };
  std::map<std::string, Tries> tries_;  // hosting: wrong codes by address (no port)
  bool seatHeld_ = false;
  bool late_ = false;                // joining: welcomed while the game ran
  std::optional<Cycle> caughtUpAt_;  // joining late: the host's seat
  uint64_t ackedCount_ = 0;          // joining late: the feed acknowledged so far
  NetClock::time_point lastAck_{};
};

}  // namespace zv::net
