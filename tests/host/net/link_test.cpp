// The protocol over the in-memory loopback: the handshake, its refusals, a
// vanished peer, a watcher who comes while the game runs, and what a stranger
// on the network can and cannot do. No socket, no thread; the network's own
// clock makes a ten-second wait take no time.
#include "host/net/link.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/net/join_code.h"
#include "host/net/loopback_transport.h"
#include "machine/scancodes.h"

namespace zv::net {
namespace {

constexpr const char* kHostAddress = "10.0.0.1";

// A bare end that speaks packets by hand, as a stranger's program would.
struct RawEnd {
  std::unique_ptr<Transport> transport;
  // Connect sets this when the end dials out. Take also sets it from a Connected event, which is
  // how a listening end learns whom to answer. Send uses it, so one of the two must come first.
  ConnId conn = 0;
  // Changes only inside Take and is never reset, so call Take before checking it.
  bool closed = false;
  std::vector<Packet> got;

  RawEnd(LoopbackNetwork& net, const std::string& address, std::optional<uint16_t> listen = std::nullopt)
      : transport(net.Open(address, listen)) {}
  void Connect(const std::string& to = kHostAddress) {
    std::string error;
    conn = *transport->Connect(to, kDefaultPort, error);
  }
  void Send(const Packet& p) { SendBytes(Encode(p)); }
  void SendBytes(const std::vector<uint8_t>& b) { transport->Send(conn, 0, true, b); }
  // Takes what has come.
  void Take() {
    // Drains everything queued, in order. Bytes that don't decode are dropped without a word, so
    // `got` holds whole packets only.
    while (auto e = transport->Receive(0)) {
      if (e->kind == TransportEvent::Kind::Connected) conn = e->conn;
      if (e->kind == TransportEvent::Kind::Closed) closed = true;
      Packet p;
      std::string error;
      if (e->kind == TransportEvent::Kind::Received && Decode(e->bytes, p, error)) got.push_back(p);
    }
  }
  // Answers the host's challenge (with no code) and its pings, as a player would.
  void Play() {
    // `got` is emptied at the end so that no challenge or ping is answered twice. A test that
    // wants to look at the packets with Last must therefore call Take, not Play.
    Take();
    for (const Packet& p : got) {
      if (std::holds_alternative<Challenge>(p)) Send(Proof{RandomNonce(), false, {}});
      if (const Ping* ping = std::get_if<Ping>(&p)) Send(Pong{ping->sent});
    }
    got.clear();
  }
  template <typename T>
  std::optional<T> Last() const {
    // Searches from the newest packet back and returns a copy, which stays valid after `got` is
    // cleared.
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (const T* p = std::get_if<T>(&*it)) return *p;
    return std::nullopt;
  }
};

struct Game {
  // Declared before `host` because members are destroyed in reverse order: the link goes first,
  // while the network and the notes its callback writes to still exist.
  LoopbackNetwork net;
  std::vector<std::string> notes;  // the host's
  std::unique_ptr<Link> host;
  std::string hostError;

  explicit Game(Role hostRole = Role::Left, const std::string& code = "", bool alone = false) {
    LinkOptions o;
    o.hosting = true;
    o.startAlone = alone;
    o.code = code;
    o.role = hostRole;
    o.bindings = KeyBindings;
    o.timeOfDay = 4321;
    // The callback keeps `this`, so a Game must stay where it was built and can't be moved or
    // copied.
    o.onNotice = [this](const std::string& line) { notes.push_back(line); };
    host = Link::Start(o, net.Open(kHostAddress, kDefaultPort), hostError);
  }

  // Also makes watchers, by role. The sender's address matters: the host's notes name it and wrong
  // codes are counted by it, so tests give different people different addresses.
  std::unique_ptr<Link> Joiner(Role wants, const std::string& from = "10.0.0.2", const std::string& to = kHostAddress,
                               const std::string& code = "") {
    LinkOptions o;
    o.code = code;
    o.role = wants;
    o.address = to;
    o.bindings = KeyBindings;
    std::string error;
    return Link::Start(o, net.Open(from, std::nullopt), error);
  }

  // Steps the host and `joiner` until the joiner's handshake ends (or a
  // minute of the network's time); the joiner's error, empty if welcomed.
  std::string Join(Link& joiner, Link::Progress* hostProgress = nullptr) {
    std::string error;
    Link::Progress h = Link::Progress::Pending;
    // Each round waits 5 ms in the host and 5 ms in the joiner, so 6000 rounds make the minute.
    for (int i = 0; i < 6000; ++i) {
      // `h` starts as Pending on each call, so a host that is already playing gets one more
      // Handshake before it is pumped.
      if (h == Link::Progress::Pending)
        h = host->Handshake(5, hostError);
      else
        host->Pump(0, 5, true);
      const Link::Progress j = joiner.Handshake(5, error);
      // A joiner's failure ends the loop at once, without waiting for the host, which after a
      // refusal is still Pending.
      if (j == Link::Progress::Failed) break;
      if (j == Link::Progress::Ready && h == Link::Progress::Ready) break;
    }
    if (hostProgress != nullptr) *hostProgress = h;
    return error;
  }

  // Steps the host (and whatever `also` does) for `ms` of the network's time.
  void Wait(int ms, const std::function<void()>& also = {}) {
    // The end is taken from the network's clock, which moves as the host waits. `also` runs after
    // the host in each step, so it can pick up what the host has just sent.
    const auto end = net.Now() + std::chrono::milliseconds(ms);
    while (net.Now() < end) {
      host->Handshake(5, hostError);
      if (also) also();
    }
  }
};

// One packet type can mean three things, depending on the connection's state. Keys are refused
// while Measuring, count as a mere acknowledgement while Seating, and are the game's input while
// Playing. A new state or packet type needs its row here.
TEST(Act, APacketIsTakenOnlyByAConnectionReadyForIt) {
  struct Case {
    const char* why;
    ConnState state;
    PacketType type;
    Action action;
  } cases[] = {
      {"key bytes before the welcome are not the game's yet", ConnState::AwaitWelcome, PacketType::Keys,
       Action::Refuse},
      {"a watcher's key packet only acknowledges the feed", ConnState::Watched, PacketType::Keys, Action::TakeAck},
      {"a late player's too, until it is seated", ConnState::Seating, PacketType::Keys, Action::TakeAck},
      {"a late player catching up sends no digest", ConnState::Seating, PacketType::Digest, Action::Refuse},
      {"a late player is measured while it catches up", ConnState::Seating, PacketType::Pong, Action::Measure},
      {"the seat comes to one catching up", ConnState::CatchingUp, PacketType::Seat, Action::Seated},
      {"the feed comes to one catching up", ConnState::CatchingUp, PacketType::Keys, Action::TakeKeys},
      {"no second seat", ConnState::Playing, PacketType::Seat, Action::Refuse},
      {"a joiner never seats the host", ConnState::Seating, PacketType::Seat, Action::Refuse},
      {"a stranger's digest reaches no game", ConnState::AwaitHello, PacketType::Digest, Action::Refuse},
      {"a stranger's goodbye ends only its own connection", ConnState::AwaitHello, PacketType::Bye, Action::Farewell},
      {"a forged pong from one not measured is harmless", ConnState::Watched, PacketType::Pong, Action::Ignore},
      {"a second hello", ConnState::Playing, PacketType::Hello, Action::Refuse},
      {"a second welcome", ConnState::Playing, PacketType::Welcome, Action::Refuse},
      {"the player's keys", ConnState::Playing, PacketType::Keys, Action::TakeKeys},
      {"the host measures the player", ConnState::Measuring, PacketType::Pong, Action::Measure},
      {"keys before the host's welcome has gone", ConnState::Measuring, PacketType::Keys, Action::Refuse},
  };
  for (const Case& c : cases) EXPECT_EQ(Act(c.state, c.type), c.action) << c.why;
}

TEST(Link, AJoinerIsWelcomedToTheOtherSideWithTheHostsSettings) {
  // Both sides are tried, so a joiner who leaves the choice open must get the opposite of the
  // host's side, not a fixed one.
  for (Role hostRole : {Role::Left, Role::Right}) {
    Game game(hostRole);
    auto joiner = game.Joiner(Role::EitherSide);
    Link::Progress host;
    EXPECT_EQ(game.Join(*joiner, &host), "");
    EXPECT_EQ(host, Link::Progress::Ready);
    EXPECT_EQ(joiner->Game().role, hostRole == Role::Left ? Role::Right : Role::Left);
    EXPECT_EQ(joiner->Game().timeOfDay, 4321u);
    // The host's options above set no delay, so the joiner's is compared with the host's own value
    // instead of a constant.
    EXPECT_EQ(joiner->Game().delay, game.host->Game().delay);
  }
}

TEST(Link, RefusalsTellTheJoinerWhyAndTheHostGoesOnWaiting) {
  struct Case {
    const char* name;
    Role wants;
    bool secondPlayer;  // another player is in first
    std::string joinError;
    std::string hostNote;  // the start of it
  } cases[] = {
      {"side taken", Role::Left, false, "the host refused to play: the side asked for is the host's",
       "refused a player from 10.0.0.3:"},
      {"game full", Role::EitherSide, true, "the host refused to play: the game is full",
       "refused a player from 10.0.0.3:"},
  };
  for (const Case& c : cases) {
    // A new game for each case keeps the notes apart, so the last note can only come from this
    // case's refusal.
    Game game;
    std::unique_ptr<Link> first;
    if (c.secondPlayer) {
      first = game.Joiner(Role::Right);
      ASSERT_EQ(game.Join(*first), "") << c.name;
    }
    auto joiner = game.Joiner(c.wants, "10.0.0.3");
    EXPECT_EQ(game.Join(*joiner), c.joinError) << c.name;
    ASSERT_FALSE(game.notes.empty()) << c.name;
    // rfind with position 0 looks only at the start of the string, so a result of 0 means that the
    // note begins with the expected text.
    EXPECT_EQ(game.notes.back().rfind(c.hostNote, 0), 0u) << c.name << ": " << game.notes.back();
    EXPECT_FALSE(game.host->Stop()) << c.name;
    // Only in the first case is the seat still free; in the other, the first player holds it.
    if (!c.secondPlayer) {
      auto next = game.Joiner(Role::Right, "10.0.0.4");
      EXPECT_EQ(game.Join(*next), "") << c.name << ": the next player is not taken";
    }
  }
}

TEST(Link, AnotherVersionIsRefusedOnBothSides) {
  // A joiner of another version: the host says which it speaks and goes on.
  Game game;
  RawEnd other(game.net, "10.0.0.9");
  other.Connect();
  // Gives the connection time to come up before the hello is sent.
  game.Wait(20, [&] { other.Take(); });
  other.Send(Hello{kProtocolVersion + 1, Role::EitherSide});
  game.Wait(20, [&] { other.Take(); });
  // The goodbye's second value is the version the host speaks, from which the other end can tell
  // its user what differs.
  EXPECT_EQ(other.Last<Bye>(), (Bye{Reason::VersionMismatch, kProtocolVersion}));
  ASSERT_FALSE(game.notes.empty());
  EXPECT_NE(game.notes.back().find("the versions differ (protocol " + std::to_string(kProtocolVersion + 1)),
            std::string::npos);
  // The refused end has not hung up by itself, yet the next joiner must get the seat from the same
  // host.
  auto joiner = game.Joiner(Role::EitherSide);
  EXPECT_EQ(game.Join(*joiner), "");

  // A host of another version: the joiner says so.
  LoopbackNetwork net;
  // Here the roles are turned round: the hand-driven end listens on the default port, and a real
  // Link dials it.
  RawEnd oldHost(net, "10.0.0.7", kDefaultPort);
  LinkOptions o;
  o.address = "10.0.0.7";
  std::string error;
  auto join = Link::Start(o, net.Open("10.0.0.2", std::nullopt), error);
  Link::Progress p = Link::Progress::Pending;
  for (int i = 0; i < 100 && p == Link::Progress::Pending; ++i) {
    oldHost.Take();
    // The empty Bye pushed into the end's own `got` only marks that the answer has gone. Without
    // it each later round would find the Hello again and send another refusal.
    if (oldHost.Last<Hello>() && !oldHost.Last<Bye>()) {
      oldHost.Send(Bye{Reason::VersionMismatch, 7});
      oldHost.got.push_back(Bye{});
    }
    p = join->Handshake(5, error);
  }
  EXPECT_EQ(error, "the host refused to play: the versions differ (protocol 7 there, " +
                       std::to_string(kProtocolVersion) + " here)");
}

TEST(Link, NobodyAtTheAddressOrAHostWhoVanishesEndsTheJoin) {
  {
    Game game;
    auto joiner = game.Joiner(Role::EitherSide, "10.0.0.2", "10.0.0.5");
    const auto started = game.net.Now();
    EXPECT_EQ(game.Join(*joiner), "no answer from 10.0.0.5:28713 within 10 s");
    // The error text alone could come too early, so this also checks that the full waiting time
    // went by on the network's clock.
    EXPECT_GE(game.net.Now() - started, kAnswerWithin);
  }
  {
    // The host goes before its welcome.
    Game game;
    auto joiner = game.Joiner(Role::EitherSide);
    std::string error;
    // One step gets the joiner under way without finishing, so the host's end falls in the middle
    // of the handshake.
    joiner->Handshake(5, error);
    game.host.reset();
    // The work is in the condition: each test of it runs one handshake step, until the joiner
    // stops being Pending.
    for (int i = 0; i < 10 && joiner->Handshake(5, error) == Link::Progress::Pending; ++i) {
    }
    EXPECT_EQ(error, "the host at 10.0.0.1 closed the connection");
  }
  {
    // The host goes during the game: its stream ends where it was.
    Game game;
    auto joiner = game.Joiner(Role::EitherSide);
    ASSERT_EQ(game.Join(*joiner), "");
    game.host.reset();
    joiner->Pump(0, 5, true);
    EXPECT_EQ(joiner->GoneWhy(), "the host closed the connection or went silent");
    // Tick 1000 lies far past anything received. The answer is Gone, which tells the game that no
    // more keys will come.
    EXPECT_EQ(joiner->Stream().Peek(TickStamp(1000)).answer, Lockstep::Answer::Gone);
    // Stop stays empty because a vanished peer is reported by GoneWhy. Stop is set when the games
    // differ, as the digest test shows.
    EXPECT_FALSE(joiner->Stop());
  }
}

// Both players run `ticks` ticks with a few key bytes; the watcher, if any,
// is pumped along.
void Play(Link& host, Link& joiner, Link* watcher, uint64_t fromTick, uint64_t ticks) {
  // The host presses a key on ticks 0, 7, 14 and so on, the joiner on 0, 11, 22. On ticks such as
  // 0 and 77 both press, so the merged order of keys with the same stamp is tried too.
  for (uint64_t t = fromTick; t < fromTick + ticks; ++t) {
    const Cycle now = TickStamp(t);
    // A key is stamped with the present plus the delay. It is added before AdvanceLocal, which
    // moves the local horizon up to that same stamp.
    if (t % 7 == 0) host.Stream().AddLocal(now + host.Stream().Delay(), scan::W);
    if (t % 11 == 0) joiner.Stream().AddLocal(now + joiner.Stream().Delay(), scan::KP8);
    for (Link* l : {&host, &joiner}) {
      l->Stream().AdvanceLocal(now);
      l->Pump(now, 0, true);
    }
    if (watcher != nullptr) watcher->Pump(now, 0, true);
  }
}

TEST(Link, AWatcherWhoComesWhileTheGameRunsFollowsItFromTheStart) {
  Game game;
  auto joiner = game.Joiner(Role::EitherSide);
  ASSERT_EQ(game.Join(*joiner), "");
  Play(*game.host, *joiner, nullptr, 0, 300);
  ASSERT_FALSE(game.host->Stream().Merged().empty());

  // The welcome and the game so far come in one go: every key packet after the welcome.
  auto watcher = game.Joiner(Role::Watcher, "10.0.0.3");
  std::string error;
  Link::Progress p = Link::Progress::Pending;
  for (int i = 0; i < 100 && p == Link::Progress::Pending; ++i) {
    // The players are held at tick 300 while the watcher shakes hands, so all it gets in this loop
    // is the game already played.
    game.host->Pump(TickStamp(300), 0, true);
    joiner->Pump(TickStamp(300), 0, true);
    p = watcher->Handshake(5, error);
  }
  ASSERT_EQ(p, Link::Progress::Ready) << error;
  EXPECT_EQ(watcher->Game().role, Role::Watcher);
  EXPECT_EQ(game.host->Describe().find("1 watcher") != std::string::npos, true) << game.host->Describe();
  Play(*game.host, *joiner, watcher.get(), 300, 100);
  EXPECT_FALSE(watcher->Stop());
  const auto& seen = watcher->Stream().Merged();
  const auto& played = game.host->Stream().Merged();
  // A watcher may lag behind, so equality can't be asked for yet. What it has must be a non-empty
  // beginning of what was played, in the same order.
  ASSERT_GT(seen.size(), 0u);
  ASSERT_LE(seen.size(), played.size());
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), played.begin()));
  EXPECT_EQ(joiner->Stream().Merged(), played);

  // Closing, the host sends the rest to its very last horizon before its goodbye.
  for (const Cycle now : {TickStamp(399), TickStamp(399) + 5})
    for (int i = 0; i < 3; ++i)
      for (Link* l : {game.host.get(), joiner.get()}) {
        // Several rounds at each time let both players' horizons cross. The second time is 5
        // cycles past a tick, so the last horizon falls between ticks and rounding to whole ticks
        // would show.
        l->Stream().AdvanceLocal(now);
        l->Pump(now, 0, true);
      }
  const Cycle end = TickStamp(399) + 5;
  const Cycle last = game.host->Stream().MergedHorizon();
  // With both players at `end`, the merged horizon is the one they have both reached: the present
  // plus the delay.
  ASSERT_EQ(last, end + game.host->Stream().Delay());
  game.host->Close(Reason::Ended, 0);
  // The host is not pumped again after Close, so whatever the watcher still lacks must have been
  // sent by Close itself.
  for (int i = 0; i < 20; ++i) watcher->Pump(TickStamp(399), 0, true);
  EXPECT_EQ(watcher->Stream().RemoteHorizon(), last);
  EXPECT_EQ(watcher->Stream().Merged(), game.host->Stream().Merged());
}

TEST(Link, ALatePlayerIsSeatedOnceCaughtUpAndOneWhoStopsCatchingUpFreesTheShip) {
  Game game(Role::Left, "", true);
  ASSERT_EQ(game.host->Handshake(0, game.hostError), Link::Progress::Ready) << "a host alone plays at once";
  EXPECT_TRUE(game.host->Alone());
  // Puts a long stretch of play behind the host, so a newcomer has a real feed to catch up on
  // before it can be seated.
  game.host->Stream().AdvanceLocal(TickStamp(1000));  // the game has run a while
  // Game::Wait steps the host by Handshake; this host is already playing, so it is stepped by
  // Pump.
  const auto step = [&](const std::function<void()>& also, int ms) {
    const auto end = game.net.Now() + std::chrono::milliseconds(ms);
    while (game.net.Now() < end) {
      game.host->Pump(0, 5, true);
      also();
    }
  };
  // One who proves the code and answers pings but never acknowledges the feed.
  RawEnd stalled(game.net, "10.0.0.9");
  stalled.Connect();
  stalled.Send(Hello{kProtocolVersion, Role::EitherSide});
  // Play answers the challenge and the pings but sends no Keys, and a Keys packet is what
  // acknowledges the feed in this state.
  step([&] { stalled.Play(); }, 200);
  EXPECT_NE(game.host->Describe().find("catching up"), std::string::npos) << game.host->Describe();
  // Someone catching up already holds the place, so the host is no longer alone even before the
  // seat is given.
  EXPECT_FALSE(game.host->Alone());
  // Six seconds outlast the host's patience with a feed that goes unacknowledged. Answering pings
  // does not count as progress, so the ship is freed.
  step([&] { stalled.Play(); }, 6000);
  EXPECT_TRUE(game.host->Alone());
  EXPECT_TRUE(std::any_of(game.notes.begin(), game.notes.end(),
                          [](const std::string& n) { return n.find("no progress in catching up") != n.npos; }));

  // A real one catches up and takes the ship.
  auto joiner = game.Joiner(Role::EitherSide);
  std::string error;
  Link::Progress p = Link::Progress::Pending;
  step(
      [&] {
        // The joiner shakes hands first and is then pumped with the host's merged horizon as its
        // time, so it runs through the feed up to where the host is.
        if (p == Link::Progress::Pending)
          p = joiner->Handshake(0, error);
        else
          joiner->Pump(game.host->Stream().MergedHorizon(), 0, true);
      },
      500);
  ASSERT_EQ(p, Link::Progress::Ready) << error;
  EXPECT_FALSE(game.host->Alone());
  // The seat has changed hands only when both ends agree: the host's stream is paired, and the
  // joiner's has left the feed and is no longer behind.
  EXPECT_TRUE(game.host->Stream().Paired()) << game.host->Describe();
  EXPECT_FALSE(joiner->Stream().OnFeed());
  EXPECT_FALSE(joiner->CatchingUp(game.host->Stream().MergedHorizon()));
  EXPECT_TRUE(std::any_of(game.notes.begin(), game.notes.end(),
                          [](const std::string& n) { return n.find("took the right ship") != n.npos; }));
}

TEST(Link, KeyPacketsLostOnTheWayCostNothingButTheirRepeat) {
  Game game;
  auto joiner = game.Joiner(Role::EitherSide);
  ASSERT_EQ(game.Join(*joiner), "");
  // Every third loss hits packets of both players. LoseEvery(0) below turns the loss off.
  game.net.LoseEvery(3);
  Play(*game.host, *joiner, nullptr, 0, 400);
  game.net.LoseEvery(0);
  // Ten ticks without loss let the repeats of the last lost packets arrive; otherwise the two
  // streams could differ at their very end.
  Play(*game.host, *joiner, nullptr, 400, 10);
  EXPECT_FALSE(game.host->Stop());
  EXPECT_FALSE(joiner->Stop());
  // In 410 ticks the host adds 59 keys (ticks 0 to 406 by 7) and the joiner 38 (0 to 407 by 11),
  // 97 in all. The bound rules out two streams that are equal only because they are nearly empty.
  EXPECT_GT(game.host->Stream().Merged().size(), 90u);
  EXPECT_EQ(game.host->Stream().Merged(), joiner->Stream().Merged());
}

TEST(Link, DifferingDigestsStopBothSidesNamingTheTick) {
  Game game;
  auto joiner = game.Joiner(Role::EitherSide);
  ASSERT_EQ(game.Join(*joiner), "");
  // Equal digests at tick 64 must not stop anything, so the tick named afterwards has to be 128,
  // the first that differs.
  game.host->SendDigest(64, 1);
  joiner->SendDigest(64, 1);
  game.host->SendDigest(128, 5);
  joiner->SendDigest(128, 6);
  // Each side finds the difference from the other's digest, so both are pumped until both have
  // stopped.
  for (int i = 0; i < 10 && !(game.host->Stop() && joiner->Stop()); ++i) {
    game.host->Pump(0, 0, true);
    joiner->Pump(0, 0, true);
  }
  ASSERT_TRUE(game.host->Stop() && joiner->Stop());
  EXPECT_EQ(*game.host->Stop(), "the two games differ at tick 128");
  EXPECT_EQ(*joiner->Stop(), "the two games differ at tick 128");
  EXPECT_EQ(game.host->DesyncTick(), 128u);
}

TEST(Link, AStrangersGoodbyeEndsOnlyItsOwnConnection) {
  Game game;
  auto joiner = game.Joiner(Role::EitherSide);
  ASSERT_EQ(game.Join(*joiner), "");
  RawEnd unasked(game.net, "10.0.0.9");
  unasked.Connect();
  RawEnd watcher(game.net, "10.0.0.8");
  watcher.Connect();
  // These short runs of Play carry the game on while giving the host its turns to take the hello
  // and later the proof.
  Play(*game.host, *joiner, nullptr, 0, 5);
  watcher.Send(Hello{kProtocolVersion, Role::Watcher});
  Play(*game.host, *joiner, nullptr, 5, 5);
  watcher.Play();
  Play(*game.host, *joiner, nullptr, 10, 5);
  ASSERT_EQ(game.host->Watchers(), 1u);
  // One sender never said hello and the other is an admitted watcher. Both claim a desync at tick
  // 77, which would end the game if it were taken as a player's word.
  unasked.Send(Bye{Reason::Desync, 77});
  watcher.Send(Bye{Reason::Desync, 77});
  Play(*game.host, *joiner, nullptr, 10, 5);
  EXPECT_FALSE(game.host->Stop());
  EXPECT_FALSE(joiner->Stop());
  EXPECT_EQ(game.host->GoneWhy(), "");
  // The watcher's goodbye still counts for itself: it is taken off the list.
  EXPECT_EQ(game.host->Watchers(), 0u);
}

TEST(Link, AStrangerWhoSaysNothingOrAnswersPingsFalselyIsLetGo) {
  Game game;
  RawEnd silent(game.net, "10.0.0.9");
  silent.Connect();
  // kHelloWithin counts seconds and Wait takes milliseconds; the extra 100 ms lets the host act on
  // the deadline.
  game.Wait(kHelloWithin.count() * 1000 + 100, [&] { silent.Take(); });
  EXPECT_TRUE(silent.closed) << "a connection that never said hello is held";

  // Pongs of times never sent: no round trip is taken, and the seat is freed.
  RawEnd forger(game.net, "10.0.0.8");
  forger.Connect();
  forger.Send(Hello{kProtocolVersion, Role::EitherSide});
  game.Wait(kMeasuredWithin.count() * 1000 + 100, [&] {
    forger.Take();
    for (const Packet& p : forger.got)
      if (std::holds_alternative<Challenge>(p)) {
        forger.Send(Proof{RandomNonce(), false, {}});
      } else if (const Ping* ping = std::get_if<Ping>(&p)) {
        // The two stamps lie far before and 1,000,000,000 after the true one, so a host that
        // believed them would work out an enormous or a negative round trip.
        forger.Send(Pong{ping->sent - 4'600'000'000'000'000'000ull});
        forger.Send(Pong{ping->sent + 1'000'000'000ull});
      }
    forger.got.clear();
  });
  EXPECT_TRUE(forger.closed);
  // No pong matched a ping really sent, so the round trip keeps its starting value of 0.
  EXPECT_EQ(game.host->RoundTripMs(), 0);
  ASSERT_FALSE(game.notes.empty());
  EXPECT_EQ(game.notes.back().rfind("dropped a player from 10.0.0.8:", 0), 0u) << game.notes.back();
  auto joiner = game.Joiner(Role::EitherSide);
  EXPECT_EQ(game.Join(*joiner), "");
}

TEST(Link, APlayersRunawayHorizonsAndFarDigestsAreRefused) {
  // Each case breaks one rule only. The horizons go up by no more than kMaxAhead at a time, so the
  // limit can't be measured from the last one received. Tick 64000 is a multiple of 64 and is
  // refused for its distance alone. Tick 65 is brought within reach by the keys up to tick 200 and
  // is refused for falling between digest ticks.
  struct Case {
    const char* name;
    std::vector<Packet> sent;
    std::string why;  // in the host's reason
  } cases[] = {
      {"each horizon ten seconds past the last",
       {Keys{kMaxAhead, {}}, Keys{2 * kMaxAhead, {}}, Keys{3 * kMaxAhead, {}}, Keys{4 * kMaxAhead, {}}},
       "a horizon more than 10 s ahead ("},
      {"a digest of a tick far ahead", {Digest{64 * 1000, 1}}, "a digest of tick 64000"},
      {"a digest between the digests' ticks", {Keys{TickStamp(200), {}}, Digest{65, 1}}, "a digest of tick 65"},
  };
  for (const Case& c : cases) {
    Game game;
    RawEnd player(game.net, "10.0.0.9");
    player.Connect();
    player.Send(Hello{kProtocolVersion, Role::EitherSide});
    Link::Progress p = Link::Progress::Pending;
    // The host is Ready only when the hand-driven player has answered the challenge and the pings,
    // so Play must run in each round.
    for (int i = 0; i < 100 && p == Link::Progress::Pending; ++i) {
      p = game.host->Handshake(5, game.hostError);
      player.Play();
    }
    ASSERT_EQ(p, Link::Progress::Ready) << c.name;
    for (const Packet& sent : c.sent) player.Send(sent);
    game.host->Pump(0, 0, true);
    player.Take();
    EXPECT_TRUE(player.closed) << c.name;
    const std::string& why = game.host->GoneWhy();
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    // A refused player counts as gone, with the reason in GoneWhy. It does not count as two games
    // that differ, so Stop stays empty.
    EXPECT_FALSE(game.host->Stop()) << c.name;
  }
}

TEST(Link, APlayerWhoGoesSilentIsGoneWithinFiveSeconds) {
  Game game;
  RawEnd player(game.net, "10.0.0.9");
  player.Connect();
  player.Send(Hello{kProtocolVersion, Role::EitherSide});
  Link::Progress p = Link::Progress::Pending;
  for (int i = 0; i < 100 && p == Link::Progress::Pending; ++i) {
    p = game.host->Handshake(5, game.hostError);
    player.Play();
  }
  ASSERT_EQ(p, Link::Progress::Ready);
  // Its connection stays; it only stops speaking.
  const auto silentFrom = game.net.Now();
  // The 20 seconds only keep a failing test from looping for ever. The loop normally ends as soon
  // as the host gives the player up.
  while (game.host->GoneWhy().empty() && game.net.Now() - silentFrom < std::chrono::seconds(20))
    game.host->Pump(0, 50, true);
  EXPECT_EQ(game.host->GoneWhy(), "10.0.0.9:40001 closed the connection or went silent");
  // The clock moves 50 ms a round, so the host may notice a little late; 100 ms allows for two
  // rounds.
  EXPECT_LE(game.net.Now() - silentFrom, kSilentFor + std::chrono::milliseconds(100));
}

TEST(Link, AGameThatEndsWithItsPlayerGoneTellsTheWatchersWhy) {
  struct Case {
    const char* name;
    bool sayGoodbye;  // or go silent
    const char* told;
  };
  for (const Case& c : {Case{"leaves", true, "the host's game ended: the other player left"},
                        Case{"goes silent", false, "the host's game ended: the other player is silent"}}) {
    Game game;
    auto joiner = game.Joiner(Role::EitherSide);
    ASSERT_EQ(game.Join(*joiner), "") << c.name;
    auto watcher = game.Joiner(Role::Watcher, "10.0.0.3");
    std::string error;
    // The players repeat tick 0 while the watcher shakes hands, which keeps the host pumped
    // without moving the game on.
    for (int i = 0; i < 100 && watcher->Handshake(5, error) == Link::Progress::Pending; ++i)
      Play(*game.host, *joiner, nullptr, 0, 1);
    Play(*game.host, *joiner, watcher.get(), 0, 100);
    // The goodbye carries the horizon up to which the leaver's keys are complete.
    if (c.sayGoodbye) joiner->Close(Reason::Ended, joiner->Stream().LocalHorizon());
    // The host and the watcher go on; the joiner says nothing more.
    bool quietShown = false;
    const auto from = game.net.Now();
    for (Cycle now = TickStamp(100); game.host->GoneWhy().empty() && game.net.Now() - from < std::chrono::seconds(20);
         now += kTickCycles) {
      game.host->Stream().AdvanceLocal(now);
      game.host->Pump(now, 5, true);
      watcher->Pump(now, 0, true);
      // Collects whether the warning was ever shown, and looks only while the player is not yet
      // given up, since the description changes to "gone" after that.
      if (game.host->GoneWhy().empty()) quietShown |= game.host->Describe().find("silent 2 s") != std::string::npos;
    }
    // A goodbye reaches the host at once, so the warning belongs to the silent case alone.
    EXPECT_EQ(quietShown, !c.sayGoodbye) << c.name;
    EXPECT_EQ(game.host->Describe(), "left ship, right: gone, 1 watcher") << c.name;
    EXPECT_LE(game.net.Now() - from, kSilentFor + std::chrono::milliseconds(100)) << c.name;
    // The host's game ends there (a headless host's does).
    game.host->Close(Reason::Ended, game.host->Stream().LocalHorizon());
    for (int i = 0; i < 100 && watcher->GoneWhy().empty(); ++i) watcher->Pump(TickStamp(500), 5, true);
    // The host closes with the same reason in both cases, so the difference in the text must come
    // from how its player went.
    EXPECT_EQ(watcher->GoneWhy(), c.told) << c.name;
    EXPECT_FALSE(watcher->Stop()) << c.name;
  }
}

TEST(Link, OnlyWhoProvesTheCodeJoinsAndWrongCodesAreLimitedByAddress) {
  const std::string code = "7KQ3-M2XD-9HTB";
  struct Case {
    const char* name;
    std::string given;
    std::string joinError;
    std::string hostNote;
  } cases[] = {
      {"no code", "", "the host refused to play: the host asks for a join code (give it with --code)",
       "no join code given"},
      {"a wrong code", "7KQ3-M2XD-9HTC", "the host refused to play: the join code is wrong", "a wrong join code"},
  };
  for (const Case& c : cases) {
    Game game(Role::Left, code);
    // The wrong code differs from the right one in its last character only, so a near miss is
    // refused like any other.
    auto joiner = game.Joiner(Role::EitherSide, "10.0.0.3", kHostAddress, c.given);
    EXPECT_EQ(game.Join(*joiner), c.joinError) << c.name;
    ASSERT_FALSE(game.notes.empty()) << c.name;
    EXPECT_NE(game.notes.back().find(c.hostNote), std::string::npos) << c.name << ": " << game.notes.back();
    // A refusal for the code must not hold the seat: the one with the right code gets it from the
    // same host.
    auto right = game.Joiner(Role::EitherSide, "10.0.0.4", kHostAddress, code);
    EXPECT_EQ(game.Join(*right), "") << c.name << ": the seat is not free for the one with the code";
  }

  // Wrong codes from one address: after the fifth, even the right one waits
  // out the minute; another address is not held up.
  Game game(Role::Left, code);
  for (int i = 0; i < kWrongCodesAMinute; ++i) {
    // The number fills the last place of the code, so each guess is well formed and different
    // while `i` has one digit.
    auto guess = game.Joiner(Role::Watcher, "10.0.0.6", kHostAddress, "0000-0000-000" + std::to_string(i));
    EXPECT_EQ(game.Join(*guess), "the host refused to play: the join code is wrong");
  }
  auto late = game.Joiner(Role::Watcher, "10.0.0.6", kHostAddress, code);
  // The limit goes by address and comes before the code is judged, so even the right code is
  // turned away here.
  EXPECT_EQ(game.Join(*late),
            "the host refused to play: too many wrong join codes from this address: try again in a minute");
  auto other = game.Joiner(Role::Watcher, "10.0.0.7", kHostAddress, code);
  EXPECT_EQ(game.Join(*other), "");
  // Moves the clock on without stepping anyone, so the minute passes with no further tries from
  // that address.
  game.net.Advance(std::chrono::minutes(1));
  auto after = game.Joiner(Role::Watcher, "10.0.0.6", kHostAddress, code);
  EXPECT_EQ(game.Join(*after), "");
}

TEST(JoinCode, ReadAsWrittenOrTypedLoosely) {
  std::string error;
  // Small letters and spaces are accepted, and the result has one written form whatever was typed.
  EXPECT_EQ(ParseJoinCode("7kq3 m2xd 9htb", error), "7KQ3-M2XD-9HTB");
  EXPECT_EQ(ParseJoinCode("OIL0-0000-0000", error), "0110-0000-0000");
  EXPECT_EQ(ParseJoinCode("7KQ3-M2XD-9HT", error), "");
  // The length is right here, so the code is refused only for its U. The error checked next is the
  // one this call leaves.
  EXPECT_EQ(ParseJoinCode("7KQ3-M2XD-9HTU", error), "");
  EXPECT_EQ(error, "no 'U' is in a join code");
  const std::string made = MakeJoinCode();
  // A made code must already be in the written form, or the host's code and a joiner's typed copy
  // would not compare equal.
  EXPECT_EQ(ParseJoinCode(made, error), made);
  EXPECT_NE(MakeJoinCode(), made);
  const Nonce a = RandomNonce(), b = RandomNonce();
  const CodeProof proof = ProveCode(made, a, b);
  EXPECT_TRUE(CheckCode(made, a, b, proof));
  // The same two nonces in the other order give another proof, so one side's proof can't serve as
  // the other's.
  EXPECT_FALSE(CheckCode(made, b, a, proof)) << "the nonces' order counts";
  EXPECT_FALSE(CheckCode("7KQ3-M2XD-9HTB", a, b, proof));
}

}  // namespace
}  // namespace zv::net
