/*
 * Drives a Machine on a HeadlessHost through simulated cycles and checks what it delivers and at
 * which stamp. A test gives the host key bytes with their stamps, installs handlers and then
 * spends cycles; the handlers run inside that spend and reach their state through the void pointer
 * registered with them. A tick comes every 16390 cycles, so expected times are exact numbers. A
 * handler can also cut a spend short by jumping, which the test catches as a ModeJump.
 */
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
  // Key 2 is stamped 16390, the same cycle as the first tick, and must come second. The tick at
  // 49170 falls exactly on the end of the spend and is still delivered.
  const std::vector<std::string> expected = {"key1@16385", "tick@16390", "key2@16390",
                                             "tick@32780", "key3@32787", "tick@49170"};
  EXPECT_EQ(log.events, expected);
  EXPECT_EQ(m.Now(), TickStamp(3));
  EXPECT_EQ(m.TicksDelivered(), 3u);
}

TEST(Machine, PassSlotsSpreadEvenlyOverATick) {
  struct Case {
    int k;
    std::vector<Cycle> slots;  // the first slots after cycle 0
  };
  // Slot n lies at n * 16390 / K rounded down, so rounding never builds up: for K = 3 the third
  // slot is 16390, where adding 5463 three times would give 16389.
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
  // The host hears of tick 1 although its handler threw, and the clock stays at that tick instead
  // of going on to tick 5.
  EXPECT_EQ(seen, 1u);
  EXPECT_FALSE(m.InterruptsEnabled());
  EXPECT_FALSE(m.InHandler());
  EXPECT_EQ(m.Now(), TickStamp(1));
}

// A host that notes every picture offered after a handler: the first byte
// of display memory, and the time.
struct PictureHost : HeadlessHost {
  using HeadlessHost::HeadlessHost;
  void AfterHandler(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override {
    pictures.push_back(std::to_string(video[0]) + "@" + std::to_string(now));
  }
  std::vector<std::string> pictures;
};

void DrawingTick(void* context) {
  auto* m = static_cast<Machine*>(context);
  // Drawn before the jump, so on the third tick the byte changes but no picture of it may be
  // offered.
  ++m->video[0];
  if (m->TicksDelivered() == 3) m->Jump(Entry::Match);
}

void DrawingKey(void* context) {
  auto* m = static_cast<Machine*>(context);
  m->video[0] = static_cast<uint8_t>(m->video[0] + 100);
}

// Inside one long spend the host is offered the picture after every
// handler, with what that handler drew; a handler that jumps offers none.
TEST(Machine, OffersThePictureAfterEveryHandlerThatReturnsInsideASpend) {
  PictureHost host({{TickStamp(1) + 9, 1}});
  Machine m(host, 0);
  m.SetTickHandler(DrawingTick, &m);
  m.SetKeyHandler(DrawingKey, &m);
  EXPECT_THROW(m.Spend(TickStamp(10)), ModeJump);
  // The byte goes 1 at the first tick, 101 after the key nine cycles later, 102 at the second
  // tick; the 103 of the third is missing because that handler jumps.
  const std::vector<std::string> expected = {"1@16390", "101@16399", "102@32780"};
  EXPECT_EQ(host.pictures, expected);
}

TEST(Machine, InterruptGuardRestoresTheCallersFlag) {
  HeadlessHost host;
  Machine m(host, 0);
  {
    Machine::InterruptGuard guard(m);
    EXPECT_FALSE(m.InterruptsEnabled());
  }
  EXPECT_TRUE(m.InterruptsEnabled());
  // Already masked before the guard, so its end must not switch interrupts on.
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
  // A click of 0 leaves bit 1 as it is: the next click of 1 takes it from 0 to 2, where two flips
  // would have ended at 0.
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
