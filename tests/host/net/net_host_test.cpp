// The online host's timing over the in-memory loopback, against a player
// whose horizons the test writes by hand: where each side's clock is, as the
// other's horizon shows it, and which waits held the game up. The host's
// wall clock is the network's own, so no test waits for real time.
#include "host/net/net_host.h"

#include <gtest/gtest.h>

#include "host/net/loopback_transport.h"
#include "host/virtual_clock.h"

namespace zv::net {
namespace {

constexpr const char* kHostAddress = "10.0.0.1";
constexpr Cycle kMs = kTimerHz / 1000;

// A window's host with no window: no keys, no sleep, a clock the test reads.
struct WallClocked : Host {
  std::function<void()> meanwhile;  // what the rest of the world does while the host looks up
  std::optional<KeyEvent> PeekKey(Cycle, Cycle) override { return std::nullopt; }
  void PopKey() override {}
  void Print(std::string_view) override {}
  bool QuitRequested() override {
    if (meanwhile) meanwhile();
    return false;
  }
};

// The host flies the left ship; the right one's player is the test, which
// answers pings and announces the horizon `lead` past the host's wall clock
// as the network's time goes by.
struct Timed {
  LoopbackNetwork net;
  std::unique_ptr<Link> link;
  std::unique_ptr<Transport> player = net.Open("10.0.0.2", std::nullopt);
  ConnId conn = 0;
  NetClock::time_point start{};
  Cycle shift = 0;      // how far the host's clock has caught up
  Cycle announced = 0;  // the player's horizon
  WallClocked inner;
  std::unique_ptr<NetHost> host;

  Cycle PlayersWall() const { return NanosToCycles(std::chrono::duration_cast<Nanos>(net.Now() - start).count()); }

  Timed(int64_t lead, bool catchUp) {
    LinkOptions o;
    o.hosting = true;
    o.bindings = KeyBindings;
    std::string error;
    link = Link::Start(o, net.Open(kHostAddress, kDefaultPort), error);
    conn = *player->Connect(kHostAddress, kDefaultPort, error);
    Send(Hello{kProtocolVersion, Role::EitherSide});
    Link::Progress p = Link::Progress::Pending;
    for (int i = 0; i < 1000 && p == Link::Progress::Pending; ++i) {
      p = link->Handshake(1, error);
      Answer();
    }
    EXPECT_EQ(p, Link::Progress::Ready) << error;
    start = net.Now();
    NetHostOptions h;
    h.wallNow = [this](Cycle& now) {
      now = PlayersWall() + shift;
      return true;
    };
    if (catchUp) h.advanceClock = [this](Cycle by) { shift += by; };
    host = std::make_unique<NetHost>(inner, *link, h);
    inner.meanwhile = [this, lead] {
      Answer();
      const int64_t horizon = static_cast<int64_t>(PlayersWall() + link->Stream().Delay()) + lead;
      if (horizon < static_cast<int64_t>(announced + kAnnounceStep)) return;
      announced = static_cast<Cycle>(horizon);
      Send(Keys{announced, {}, 0, 0});
    };
  }

  void Send(const Packet& p) { player->Send(conn, 0, true, Encode(p)); }
  void Answer() {
    while (auto e = player->Receive(0)) {
      Packet p;
      std::string error;
      if (e->kind != TransportEvent::Kind::Received || !Decode(e->bytes, p, error)) continue;
      if (std::holds_alternative<Challenge>(p)) Send(Proof{RandomNonce(), false, {}});
      if (const Ping* ping = std::get_if<Ping>(&p)) Send(Pong{ping->sent});
    }
  }

  // The machine's loop: every tick it asks for the tick's keys, then waits for the next.
  void Run(uint64_t ticks) {
    for (uint64_t t = 0; t < ticks; ++t) {
      host->PeekKey(TickStamp(t), TickStamp(t + 1));
      host->WaitUntil(TickStamp(t + 1));
    }
  }
};

TEST(NetHost, AClockBehindTheOtherPlayersCatchesUpAndOneAheadStays) {
  struct Case {
    const char* name;
    int64_t ahead;  // how far the player's clock is ahead of the host's
  };
  for (const Case& c : {Case{"behind by 55 ms", static_cast<int64_t>(55 * kMs)},
                        Case{"behind by 400 ms", static_cast<int64_t>(400 * kMs)},
                        Case{"ahead by 55 ms", -static_cast<int64_t>(55 * kMs)}}) {
    Timed game(c.ahead, true);
    game.Run(300);
    const auto caughtUp = static_cast<int64_t>(game.shift);
    EXPECT_EQ(game.host->CaughtUp(), game.shift) << c.name;
    if (c.ahead < 0) {
      EXPECT_EQ(caughtUp, 0) << c.name;
    } else {
      // Caught up to within the measure's error, never past the other.
      EXPECT_GE(caughtUp, c.ahead - static_cast<int64_t>(5 * kMs)) << c.name;
      EXPECT_LE(caughtUp, c.ahead + static_cast<int64_t>(2 * kMs)) << c.name;
    }
  }
}

TEST(NetHost, OnlyAWaitThatHoldsTheGameUpIsCounted) {
  struct Case {
    const char* name;
    int64_t lead;  // the player's horizon past the host's wall clock, beyond the delay
    bool held;
  };
  const auto tick = static_cast<int64_t>(kTickCycles);
  for (const Case& c : {
           // The tick's keys are spoken for at its start.
           Case{"a full delay ahead", 0, false},
           // Not yet at the tick's start, but before the wall clock comes to its end.
           Case{"half a tick ahead", -static_cast<int64_t>(kMinDelay) + tick / 2, false},
           // The horizon lags the wall clock: the game falls behind it.
           Case{"behind the wall clock", -static_cast<int64_t>(kMinDelay) - tick / 4, true},
       }) {
    Timed game(c.lead, false);
    game.link->Stream().SetDelay(kMinDelay);
    game.Run(100);
    if (c.held)
      EXPECT_GE(game.host->Waits(), 90u) << c.name;
    else
      EXPECT_EQ(game.host->Waits(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace zv::net
