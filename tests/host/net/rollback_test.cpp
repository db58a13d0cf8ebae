// Rollback over the in-memory loopback: one side's machine runs a match
// ahead of the other side, whose bytes come late, go back and play again;
// what it hands on (the ticks, the record) is the straight run of the merged
// stream, which is what lockstep gives. The other side is driven by hand,
// its clock some ticks behind the machine's, so that no thread is needed.
#include "host/net/rollback.h"

#include <gtest/gtest.h>

#include "host/headless_host.h"
#include "host/host_tap.h"
#include "host/net/link.h"
#include "host/net/loopback_transport.h"
#include "host/net/net_host.h"
#include "host/trace.h"
#include "machine/scancodes.h"
#include "program/program.h"

namespace zv::net {
namespace {

// The machine's own host, whose waits move the other side's clock on.
class DrivingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  std::function<void(Cycle)> onWait;
  void WaitUntil(Cycle when) override {
    HeadlessHost::WaitUntil(when);
    if (onWait) onWait(when);
  }
};

std::vector<std::string> StraightTrace(const std::vector<KeyEvent>& keys, uint64_t ticks,
                                       std::vector<uint64_t>* digests = nullptr) {
  HeadlessHost host(keys);
  Machine m(host, 0);
  m.passesPerTick = 2;
  Game g(m);
  std::vector<std::string> lines;
  host.onTick = [&](uint64_t tick) {
    lines.push_back(TraceLine(g, tick));
    if (digests != nullptr) digests->push_back(TraceDigest(g, tick));
    if (tick == ticks) throw ProgramEnd{0};
  };
  RunProgram(g);
  return lines;
}

struct Outcome {
  std::vector<std::string> trace;                      // the ticks handed on
  std::vector<std::pair<uint64_t, uint64_t>> digests;  // the tick and digest the other side is sent
  std::vector<KeyEvent> merged;                        // the record
  Rollback::Stats stats;
};

// The left side's machine against a right side whose clock lags `lag` ticks
// and which presses its keys at its own clock's `presses`.
Outcome Play(int rollbackTicks, uint64_t lag, const std::vector<std::pair<uint64_t, uint8_t>>& presses,
             uint64_t ticks) {
  LoopbackNetwork net;
  std::string error;
  LinkOptions ho;
  ho.hosting = true;
  ho.role = Role::Left;
  ho.bindings = KeyBindings;
  ho.passesPerTick = 2;
  ho.delay = TickStamp(12);
  std::unique_ptr<Link> left = Link::Start(ho, net.Open("10.0.0.1", kDefaultPort), error);
  LinkOptions jo;
  jo.role = Role::Right;
  jo.address = "10.0.0.1";
  jo.bindings = KeyBindings;
  std::unique_ptr<Link> right = Link::Start(jo, net.Open("10.0.0.2", std::nullopt), error);
  Link::Progress h = Link::Progress::Pending, j = Link::Progress::Pending;
  for (int i = 0; i < 6000 && !(h == Link::Progress::Ready && j == Link::Progress::Ready); ++i) {
    if (h == Link::Progress::Pending) h = left->Handshake(5, error);
    if (j == Link::Progress::Pending) j = right->Handshake(5, error);
  }
  EXPECT_EQ(h, Link::Progress::Ready);
  EXPECT_EQ(j, Link::Progress::Ready);
  right->Stream().AdvanceLocal(0);
  right->Pump(0, 0, true);

  // The left player starts the match and flies a little.
  DrivingHost inner(std::vector<KeyEvent>{{TickStamp(20), scan::F2},
                                          {TickStamp(21), scan::F2 | scan::kBreak},
                                          {TickStamp(60), scan::E},
                                          {TickStamp(90), scan::E | scan::kBreak}});
  size_t pressed = 0;
  Cycle rightNow = 0;
  inner.onWait = [&](Cycle when) {
    // The right side's clock, `lag` ticks behind; once the match has begun
    // its bytes are stamped right after its next tick, as a match's are.
    const Cycle now = when > TickStamp(lag) ? when - TickStamp(lag) : 0;
    if (now <= rightNow) return;
    rightNow = now;
    Lockstep& stream = right->Stream();
    if (now >= TickStamp(25)) stream.SetDelay(kRollbackDelay);
    while (pressed < presses.size() && TickStamp(presses[pressed].first) <= now)
      stream.AddLocal(now + stream.Delay(), presses[pressed++].second);
    stream.AdvanceLocal(now);
    right->Pump(now, 0, false);
  };
  Outcome out;
  Game* running = nullptr;
  NetHostOptions no;
  no.stampAhead = false;
  no.digest = [&](uint64_t tick) {
    const uint64_t digest = TraceDigest(*running, tick);
    out.digests.emplace_back(tick, digest);
    return digest;
  };
  NetHost netHost(inner, *left, no);
  HostTap tap(netHost, [&](uint64_t tick) {
    out.trace.push_back(TraceLine(*running, tick));
    if (tick == ticks) throw ProgramEnd{0};
  });
  std::optional<Rollback> rollback;
  if (rollbackTicks > 0) rollback.emplace(tap, left->Stream(), rollbackTicks);
  Machine m(rollback ? static_cast<Host&>(*rollback) : tap, left->Game().timeOfDay);
  m.passesPerTick = left->Game().passesPerTick;
  m.recordKeys = true;
  Game g(m);
  running = &g;
  netHost.Attach(m);
  if (rollback) rollback->Attach(g);
  EXPECT_EQ(RunProgram(g), 0) << netHost.Stopped().value_or("");
  if (rollback) {
    rollback->Settle();
    out.stats = rollback->Statistics();
  }
  out.merged = m.recorded;
  return out;
}

TEST(Rollback, LateBytesOfTheOtherSideAreTakenBackAndTheRunIsTheStraightOne) {
  constexpr uint64_t kTicks = 400;
  // Turns, thrust and a torpedo of the right ship, each seen 8 ticks late.
  const std::vector<std::pair<uint64_t, uint8_t>> presses = {
      {70, scan::KP4},  {75, scan::KP4 | scan::kBreak},  {100, scan::KP8}, {140, scan::KP8 | scan::kBreak},
      {150, scan::KP6}, {151, scan::KP6 | scan::kBreak}, {200, scan::KP5}, {203, scan::KP5 | scan::kBreak}};
  const Outcome ahead = Play(15, 8, presses, kTicks);
  ASSERT_EQ(ahead.trace.size(), kTicks);
  EXPECT_GE(ahead.stats.rollbacks, presses.size());
  EXPECT_GE(ahead.stats.deepest, 6u);
  EXPECT_LE(ahead.stats.deepest, 15u);
  size_t fromRight = 0;
  for (const KeyEvent& e : ahead.merged) fromRight += (e.byte & 0x7F) == scan::KP4 || (e.byte & 0x7F) == scan::KP8;
  EXPECT_EQ(fromRight, 4u) << "the right side's bytes are in the record";
  std::vector<uint64_t> digests;
  EXPECT_EQ(ahead.trace, StraightTrace(ahead.merged, kTicks, &digests));
  // The digests sent are of confirmed ticks, the straight run's: a side
  // that differs is still caught at the first one.
  ASSERT_EQ(ahead.digests.size(), kTicks / kDigestEvery);
  for (const auto& [tick, digest] : ahead.digests) EXPECT_EQ(digest, digests[tick - 1]) << "tick " << tick;
}

}  // namespace
}  // namespace zv::net
