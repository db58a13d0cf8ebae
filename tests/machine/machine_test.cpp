#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless_host.h"
#include "machine/machine.h"

namespace zv {
namespace {

// Handlers that log what ran and when.
struct Log {
  Machine* m = nullptr;
  std::vector<std::string> events;
};

void OnTick(void* context) {
  auto* log = static_cast<Log*>(context);
  log->events.push_back("tick@" + std::to_string(log->m->Now()));
}

void OnKey(void* context) {
  auto* log = static_cast<Log*>(context);
  log->events.push_back("key" + std::to_string(log->m->ReadScanByte()) + "@" + std::to_string(log->m->Now()));
}

TEST(Machine, DeliversTicksAndKeysInStampOrderTickFirstOnATie) {
  HeadlessHost host({{TickStamp(1) - 5, 1}, {TickStamp(1), 2}, {TickStamp(2) + 7, 3}});
  Machine m(host, 0);
  Log log{&m, {}};
  m.SetTickHandler(OnTick, &log);
  m.SetKeyHandler(OnKey, &log);
  m.Spend(TickStamp(3));
  const std::vector<std::string> expected = {
      "key1@16385", "tick@16390", "key2@16390", "tick@32780", "key3@32787", "tick@49170"};
  EXPECT_EQ(log.events, expected);
  EXPECT_EQ(m.Now(), TickStamp(3));
  EXPECT_EQ(m.TicksDelivered(), 3u);
}

TEST(Machine, PassSlotsSpreadEvenlyOverATick) {
  struct Case {
    int k;
    std::vector<Cycle> slots;  // the first slots after cycle 0
  };
  const std::vector<Case> cases = {
      {1, {16390, 32780}},
      {2, {8195, 16390, 24585}},
      {3, {5463, 10926, 16390, 21853}},
  };
  for (const Case& c : cases) {
    HeadlessHost host;
    Machine m(host, 0);
    m.passesPerTick = c.k;
    for (Cycle expected : c.slots) {
      m.SpendToNextPass();
      EXPECT_EQ(m.Now(), expected) << "K " << c.k;
    }
  }
}

TEST(Machine, TimeOfDayRollsOverAtMidnight) {
  HeadlessHost host;
  Machine m(host, kTimeOfDayWrap - 2);
  m.AdvanceTimeOfDay();
  EXPECT_EQ(m.ReadTimeOfDay(), kTimeOfDayWrap - 1);
  EXPECT_EQ(m.MidnightFlag(), 0);
  m.AdvanceTimeOfDay();
  EXPECT_EQ(m.ReadTimeOfDay(), 0u);
  EXPECT_EQ(m.MidnightFlag(), 1);
}

void JumpingTick(void* context) { static_cast<Machine*>(context)->Jump(Entry::Match); }

TEST(Machine, AJumpOutOfATickLeavesInterruptsMaskedAndIsSeenAfterTheTick) {
  HeadlessHost host;
  uint64_t seen = 0;
  host.onTick = [&](uint64_t tick) { seen = tick; };
  Machine m(host, 0);
  m.SetTickHandler(JumpingTick, &m);
  try {
    m.Spend(TickStamp(5));
    FAIL() << "the jump did not leave Spend";
  } catch (const ModeJump& jump) {
    EXPECT_EQ(jump.target, Entry::Match);
  }
  EXPECT_EQ(seen, 1u);
  EXPECT_FALSE(m.InterruptsEnabled());
  EXPECT_FALSE(m.InHandler());
  EXPECT_EQ(m.Now(), TickStamp(1));
}

TEST(Machine, InterruptGuardRestoresTheCallersFlag) {
  HeadlessHost host;
  Machine m(host, 0);
  {
    Machine::InterruptGuard guard(m);
    EXPECT_FALSE(m.InterruptsEnabled());
  }
  EXPECT_TRUE(m.InterruptsEnabled());
  m.DisableInterrupts();
  { Machine::InterruptGuard guard(m); }
  EXPECT_FALSE(m.InterruptsEnabled());
}

TEST(MachineDeathTest, SpendingWithInterruptsMaskedIsAProgrammingError) {
  HeadlessHost host;
  Machine m(host, 0);
  m.DisableInterrupts();
  EXPECT_DEATH(m.Spend(1), "interrupts masked");
}

TEST(Machine, SpeakerOperationsAreStampedAndFollowPort61) {
  HeadlessHost host;
  host.keepSpeakerEvents = true;
  Machine m(host, 0);
  m.Spend(100);
  m.SpeakerTone(128);
  EXPECT_EQ(m.SpeakerPort() & 3, 3);
  m.SpeakerClick(1);
  EXPECT_EQ(m.SpeakerPort() & 3, 0);  // bit 1 flipped, gate closed
  m.SpeakerClick(0);
  m.SpeakerClick(1);
  EXPECT_EQ(m.SpeakerPort() & 3, 2);
  m.SpeakerOff();
  const std::vector<SpeakerEvent> expected = {{100, SpeakerOp::Tone, 128},
                                              {100, SpeakerOp::Click, 1},
                                              {100, SpeakerOp::Click, 0},
                                              {100, SpeakerOp::Click, 1},
                                              {100, SpeakerOp::Off, 0}};
  EXPECT_EQ(host.speakerEvents, expected);
}

}  // namespace
}  // namespace zv
