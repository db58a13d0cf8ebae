#include "host/net/lockstep.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "host/net/packet.h"
#include "machine/scancodes.h"

namespace zv::net {
namespace {

const KeySet kLeftKeys = SideKeys(KeyBindings, Role::Left);
const KeySet kRightKeys = SideKeys(KeyBindings, Role::Right);

TEST(Lockstep, KeyBytesPilingUpAheadAreRefused) {
  // This side's clock stands, so that nothing of the other's is merged.
  Lockstep host(Role::Left, 3 * kTickCycles, kRightKeys);
  std::string error;
  size_t taken = 0;
  for (Cycle at = 1;; ++at) {
    const Keys flood{at + 1, std::vector<KeyEvent>(kMaxKeysPerPacket, KeyEvent{at, scan::KP8}), taken, 0};
    if (!host.AcceptRemote(flood, 0, error)) break;
    taken += flood.events.size();
  }
  EXPECT_LE(taken, kMaxPendingKeys);
  EXPECT_EQ(error, "more than " + std::to_string(kMaxPendingKeys) + " key bytes ahead");
}

// Two sides in one process: what one sends, the other takes.
struct Pair {
  Lockstep left{Role::Left, 3 * kTickCycles, kRightKeys};
  Lockstep right{Role::Right, 3 * kTickCycles, kLeftKeys};
  void Exchange(Cycle now) {
    std::string error;
    if (auto k = left.TakeOutgoing(0, true)) {
      ASSERT_TRUE(right.AcceptRemote(*k, now, error)) << error;
    }
    if (auto k = right.TakeOutgoing(0, true)) {
      ASSERT_TRUE(left.AcceptRemote(*k, now, error)) << error;
    }
  }
  static std::vector<KeyEvent> Drain(Lockstep& s, Cycle limit) {
    std::vector<KeyEvent> out;
    for (auto n = s.Peek(limit); n.answer == Lockstep::Answer::Key; n = s.Peek(limit)) {
      out.push_back(n.key);
      s.Pop();
    }
    return out;
  }
};

TEST(Lockstep, ALostKeyPacketIsMadeUpByTheNext) {
  // Every second packet of each side is lost; each repeats what the other
  // has not acknowledged, so both merge the same stream all the same.
  Pair p;
  int leftSent = 0, rightSent = 0;
  std::string error;
  for (uint64_t tick = 0; tick < 205; ++tick) {
    const Cycle now = TickStamp(tick);
    if (tick % 5 == 0 && tick < 200)
      p.left.AddLocal(now + p.left.Delay(), tick % 10 == 0 ? scan::W : scan::W | scan::kBreak);
    if (tick % 7 == 0 && tick < 200) p.right.AddLocal(now + p.right.Delay(), scan::KP8);
    p.left.AdvanceLocal(now);
    p.right.AdvanceLocal(now);
    const bool lose = tick < 200;  // the last few all come
    if (auto k = p.left.TakeOutgoing(0, true); k && (!lose || ++leftSent % 2 == 0)) {
      ASSERT_TRUE(p.right.AcceptRemote(*k, now, error)) << error;
    }
    if (auto k = p.right.TakeOutgoing(0, true); k && (!lose || ++rightSent % 2 == 1)) {
      ASSERT_TRUE(p.left.AcceptRemote(*k, now, error)) << error;
    }
  }
  EXPECT_EQ(p.left.Merged(), p.right.Merged());
  EXPECT_EQ(p.left.Merged().size(), 40u + 29u);
}

TEST(Lockstep, ARepeatedByteIsTakenQuietlyAChangedOneRefused) {
  Lockstep host(Role::Left, 3 * kTickCycles, kRightKeys);
  std::string error;
  const Keys first{TickStamp(5), {{TickStamp(2), scan::KP8}, {TickStamp(3), scan::KP4}}, 0, 0};
  ASSERT_TRUE(host.AcceptRemote(first, 0, error)) << error;
  ASSERT_TRUE(host.AcceptRemote(first, 0, error)) << "the same packet again: " << error;
  const Keys more{TickStamp(6), {{TickStamp(3), scan::KP4}, {TickStamp(5), scan::KP6}}, 1, 0};
  ASSERT_TRUE(host.AcceptRemote(more, 0, error)) << "a repeat and a new byte: " << error;
  EXPECT_EQ(host.RemoteCount(), 3u);
  EXPECT_EQ(host.RemoteHorizon(), TickStamp(6));
  const Keys changed{TickStamp(7), {{TickStamp(5), scan::KP9}}, 2, 0};
  EXPECT_FALSE(host.AcceptRemote(changed, 0, error));
  EXPECT_EQ(error, "the key byte 2 changed in a repeat");
  const Keys gap{TickStamp(8), {{TickStamp(7), scan::KP6}}, 4, 0};
  EXPECT_FALSE(host.AcceptRemote(gap, 0, error));
  const Keys unsent{TickStamp(8), {}, 3, 1};
  EXPECT_FALSE(host.AcceptRemote(unsent, 0, error)) << "an acknowledgement of bytes never sent";
  EXPECT_EQ(host.RemoteCount(), 3u);
}

TEST(Lockstep, BothSidesMergeTheSameStreamLeftFirstAtOneStamp) {
  Pair p;
  const Cycle t = TickStamp(1);
  p.right.AddLocal(t + 3 * kTickCycles, scan::KP8);
  p.left.AddLocal(t + 3 * kTickCycles, scan::E);
  p.left.AddLocal(t + 4 * kTickCycles, scan::W);
  // Nothing may run past the other side's horizon before it has spoken.
  EXPECT_EQ(p.left.Peek(t).answer, Lockstep::Answer::Wait);
  for (Cycle now = 0; now <= TickStamp(8); now += kTickCycles) {
    p.left.AdvanceLocal(now);
    p.right.AdvanceLocal(now);
    p.Exchange(now);
  }
  const std::vector<KeyEvent> want = {
      {t + 3 * kTickCycles, scan::E}, {t + 3 * kTickCycles, scan::KP8}, {t + 4 * kTickCycles, scan::W}};
  EXPECT_EQ(Pair::Drain(p.left, TickStamp(9)), want);
  EXPECT_EQ(Pair::Drain(p.right, TickStamp(9)), want);
  EXPECT_EQ(p.left.Merged(), want);
  EXPECT_EQ(p.left.Peek(TickStamp(9)).answer, Lockstep::Answer::None);
  EXPECT_EQ(p.left.Peek(TickStamp(11)).answer, Lockstep::Answer::Wait);
}

TEST(Lockstep, AByteAfterTheAnnouncedHorizonGoesInAtItAndLeavesWithTheNext) {
  Pair p;
  p.left.AdvanceLocal(TickStamp(10));  // horizon: tick 13
  p.left.AddLocal(TickStamp(5), scan::E);
  std::string error;
  const auto first = p.left.TakeOutgoing(0, true);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->events.empty());
  ASSERT_TRUE(p.right.AcceptRemote(*first, 0, error)) << error;
  p.left.AdvanceLocal(TickStamp(11));
  const auto second = p.left.TakeOutgoing(0, true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->events, (std::vector<KeyEvent>{{TickStamp(13), scan::E}}));
  EXPECT_TRUE(p.right.AcceptRemote(*second, 0, error)) << error;
}

// The delay follows the round trip between matches; a shorter one holds the
// horizon where it was announced, and bytes meanwhile go in at it.
TEST(Lockstep, ANewDelayNeverMovesTheHorizonBack) {
  Pair p;
  p.left.SetDelay(TickStamp(6));
  p.left.AdvanceLocal(TickStamp(10));
  EXPECT_EQ(p.left.LocalHorizon(), TickStamp(16));
  p.left.SetDelay(TickStamp(2));
  p.left.AdvanceLocal(TickStamp(11));
  EXPECT_EQ(p.left.LocalHorizon(), TickStamp(16));
  p.left.AddLocal(TickStamp(11) + p.left.Delay(), scan::E);
  p.left.AdvanceLocal(TickStamp(15));
  EXPECT_EQ(p.left.LocalHorizon(), TickStamp(17));
  const auto keys = p.left.TakeOutgoing(0, true);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->events, (std::vector<KeyEvent>{{TickStamp(16), scan::E}}));
  // The shortest is a match's that runs ahead: the cycle after the next tick.
  p.left.SetDelay(0);
  EXPECT_EQ(p.left.Delay(), kRollbackDelay);
}

TEST(Lockstep, AGonePeerEndsTheStreamAtItsLastHorizon) {
  Pair p;
  p.left.AdvanceLocal(0);
  p.right.AdvanceLocal(0);
  p.Exchange(0);
  p.left.EndRemote();
  EXPECT_EQ(p.left.Peek(TickStamp(2)).answer, Lockstep::Answer::None);
  EXPECT_EQ(p.left.Peek(TickStamp(3)).answer, Lockstep::Answer::Gone);
}

TEST(Lockstep, AWatcherFollowsTheHostsMergedStream) {
  Lockstep watcher(Role::Watcher, 0, SideKeys(KeyBindings, Role::Watcher));
  std::string error;
  ASSERT_TRUE(watcher.AcceptRemote({TickStamp(5), {{TickStamp(2), scan::E}, {TickStamp(2), scan::KP8}}}, 0, error));
  EXPECT_FALSE(watcher.TakeOutgoing(0, true));
  EXPECT_EQ(Pair::Drain(watcher, TickStamp(4)).size(), 2u);
  EXPECT_EQ(watcher.Peek(TickStamp(5)).answer, Lockstep::Answer::Wait);
}

TEST(Lockstep, ALatePlayerTakesTheShipFromItsSeatOnAndBothMergeOneStream) {
  // The host alone flies both ships; a late player catches up on the merged
  // stream, is seated at S, and from S on the right ship's bytes are its own.
  Lockstep host(Role::Left, kMinDelay, kRightKeys);
  host.Unpair();
  std::string error;
  for (uint64_t t = 0; t < 100; ++t) {
    if (t % 10 == 0) host.AddLocal(TickStamp(t) + host.Delay(), t % 20 == 0 ? scan::KP8 : scan::W);
    host.AdvanceLocal(TickStamp(t));
  }
  EXPECT_FALSE(host.TakeOutgoing(0, true, true)) << "nobody to send to";
  const Seat seat = host.SeatPlayer(3 * kTickCycles, TickStamp(100), kRightKeys);
  EXPECT_GT(seat.at, TickStamp(100) + host.Delay() - 1);
  ASSERT_EQ(seat.count, host.Merged().size()) << "every byte before the seat is merged at once";
  EXPECT_EQ(host.Merged().back().byte, scan::W);
  EXPECT_EQ(host.MergedHorizon(), seat.at) << "then the host waits for the player";

  Lockstep joiner(Role::Right, kMinDelay, SideKeys(KeyBindings, Role::Watcher));
  joiner.CatchUp();
  joiner.AddLocal(TickStamp(5), scan::KP4);  // before its seat: not the game's
  Keys feed{seat.at, host.Merged(), 0, 0};
  ASSERT_TRUE(joiner.AcceptRemote(feed, 0, error)) << error;
  EXPECT_TRUE(joiner.OnFeed());
  joiner.JoinAt(seat, kLeftKeys);
  EXPECT_FALSE(joiner.OnFeed());
  EXPECT_EQ(joiner.Merged(), host.Merged());

  // Before the seat the joiner has no say, from it on the host none over the right ship.
  EXPECT_FALSE(host.AcceptRemote({seat.at + 10, {{seat.at - 1, scan::KP4}}}, seat.at, error));
  joiner.AddLocal(seat.at, scan::KP4);
  host.AddLocal(seat.at + 5, scan::W);
  bool first = true;
  for (uint64_t t = 100; t < 140; ++t) {
    const Cycle now = TickStamp(t);
    host.AdvanceLocal(now);
    joiner.AdvanceLocal(now);
    if (auto k = host.TakeOutgoing(0, true)) {
      if (std::exchange(first, false)) {
        EXPECT_EQ(k->first, seat.count) << "numbered on from the feed";
      }
      ASSERT_TRUE(joiner.AcceptRemote(*k, now, error)) << error;
    }
    if (auto k = joiner.TakeOutgoing(0, true)) {
      ASSERT_TRUE(host.AcceptRemote(*k, now, error)) << error;
    }
  }
  ASSERT_GT(host.Merged().size(), seat.count + 1);
  EXPECT_EQ(joiner.Merged(), host.Merged());
  EXPECT_FALSE(joiner.AcceptRemote({TickStamp(150), {{TickStamp(149), scan::KP8}}, 0, joiner.RemoteCount()},
                                   TickStamp(140), error))
      << "the right ship is the joiner's now";
}

TEST(Lockstep, HeldKeysAreTheDownsWithoutTheirUps) {
  Lockstep host(Role::Left, kMinDelay, kRightKeys);
  host.Unpair();
  for (uint8_t b : {scan::KP8, scan::KP4, static_cast<uint8_t>(scan::KP8 | scan::kBreak), scan::KP5, scan::W})
    host.AddLocal(TickStamp(3), b);
  host.AdvanceLocal(TickStamp(3));
  const std::vector<uint8_t> held = host.Held(KeyBindings[1]);
  EXPECT_EQ(std::set<uint8_t>(held.begin(), held.end()), (std::set<uint8_t>{scan::KP4, scan::KP5}));
}

TEST(Lockstep, AHeldHorizonMovesOnlyWhereHeldAndMergesWhatLiesBelowIt) {
  // The watchers are fed up to MergedHorizon(): every byte below it must be merged.
  Lockstep host(Role::Left, kMinDelay, kRightKeys);
  host.Unpair();
  host.AdvanceLocal(TickStamp(10));
  const Cycle h = host.LocalHorizon();
  host.Hold(h);
  host.AddLocal(h, scan::F1);
  host.Hold(h + 1);
  EXPECT_EQ(host.MergedHorizon(), h + 1);
  ASSERT_EQ(host.Merged().size(), 1u);
  host.AdvanceLocal(TickStamp(50));
  EXPECT_EQ(host.LocalHorizon(), h + 1);
  host.Hold(std::nullopt);
  host.AdvanceLocal(TickStamp(50));
  EXPECT_EQ(host.LocalHorizon(), TickStamp(50) + host.Delay());
}

TEST(DigestCheck, TheFirstDifferingTickInEitherOrder) {
  DigestCheck d;
  EXPECT_FALSE(d.Local(64, 1));
  EXPECT_FALSE(d.Remote(64, 1));
  EXPECT_FALSE(d.Remote(128, 7));
  EXPECT_EQ(d.Local(128, 8), 128u);
  EXPECT_FALSE(d.Local(192, 3));
  EXPECT_EQ(d.Remote(192, 4), 192u);
}

TEST(ChooseDelay, HalfTheRoundTripAndTwiceTheJitterInWholeTicksAndOneMore) {
  EXPECT_EQ(ChooseDelay(0, 0), kMinDelay);
  // 100 ms round trip, 10 ms jitter: 70 ms is 83,523 cycles, 6 ticks, and one.
  EXPECT_EQ(ChooseDelay(100, 10), TickStamp(7));
  EXPECT_EQ(ChooseDelay(200, 0), TickStamp(9));
  // From measured round trips: median 100, median distance from it 10.
  double median = 0;
  EXPECT_EQ(ChooseDelay({90, 100, 110, 100, 120, 80}, median), ChooseDelay(100, 10));
  EXPECT_EQ(median, 100);
  // One ping resent after a loss (a second late) changes nothing.
  EXPECT_EQ(ChooseDelay({100, 100, 102, 98, 1100, 100, 101, 99}, median), ChooseDelay(100, 1));
}

}  // namespace
}  // namespace zv::net
