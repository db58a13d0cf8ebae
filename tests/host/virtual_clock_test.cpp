/*
 * Checks the conversion between timer cycles and wall time, the clock built on it, the record of
 * how late ticks ran, and the game time as text. Times are computed from one starting point, with
 * no sleeping, so the results do not depend on the machine's speed.
 */
#include "host/virtual_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

// 2^50 cycles times 10^9 needs about 80 bits, too many for a 64-bit product.
__extension__ typedef unsigned __int128 Wide;

TEST(VirtualClock, CyclesAndNanosecondsConvertExactlyBothWays) {
  const auto exactNanos = [](Cycle c) {
    // Rounds up, so that a deadline is not before its cycle: cycle 1 falls at 838.1 ns and gives
    // 839, which converts back to 1, while 838 gives 0.
    return static_cast<int64_t>((static_cast<Wide>(c) * 1'000'000'000u + kTimerHz - 1) / kTimerHz);
  };
  const Cycle cycles[] = {
      0, 1, kTickCycles, kTimerHz - 1, kTimerHz, TickStamp(728), TickStamp(72'800'000), Cycle(1) << 50};
  for (Cycle c : cycles) {
    SCOPED_TRACE(testing::Message() << "cycle " << c);
    EXPECT_EQ(CyclesToNanos(c), exactNanos(c));
    // The cycle due at a cycle's own deadline is that cycle, and a
    // nanosecond before it the one before.
    EXPECT_EQ(NanosToCycles(CyclesToNanos(c)), c);
    if (c > 0) {
      EXPECT_EQ(NanosToCycles(CyclesToNanos(c) - 1), c - 1);
    }
  }
  EXPECT_EQ(NanosToCycles(-5), 0u);
  EXPECT_EQ(NanosToCycles(1'000'000'000), kTimerHz);
  EXPECT_EQ(CyclesToNanos(kTimerHz), 1'000'000'000);
}

TEST(VirtualClock, DeadlinesComeFromTheOriginAndADelayMovesThemAll) {
  VirtualClock clock;
  const WallTime t0 = SteadyClock::now();
  clock.Start(TickStamp(100), t0);
  EXPECT_EQ(clock.Deadline(TickStamp(100)), t0);
  EXPECT_EQ(clock.CycleAt(t0), TickStamp(100));
  EXPECT_EQ(clock.Deadline(TickStamp(100) + kTimerHz), t0 + std::chrono::seconds(1));
  // The origin itself moves, so deadlines already asked for must be asked for again.
  clock.Delay(std::chrono::milliseconds(250));
  EXPECT_EQ(clock.Deadline(TickStamp(100)), t0 + std::chrono::milliseconds(250));
}

TEST(VirtualClock, LatenessQuantilesWorstAndRate) {
  LatenessRecord r;
  EXPECT_EQ(r.Quantile(0.5), Nanos(0));
  EXPECT_EQ(r.Rate(), 0.0);
  const WallTime t0 = SteadyClock::now();
  // 98 ticks 15 us late, one 2 ms late, one 300 ms late, over 99 periods of 1/72.8 s.
  for (int i = 0; i < 100; ++i) {
    const Nanos late = i == 50 ? Nanos(2'000'000) : i == 70 ? Nanos(300'000'000) : Nanos(15'000);
    r.Add(late, t0 + Nanos(CyclesToNanos(TickStamp(static_cast<uint64_t>(i)))));
  }
  r.Add(Nanos(-4), t0 + Nanos(CyclesToNanos(TickStamp(100))));  // early counts as on time
  EXPECT_EQ(r.Count(), 101u);
  EXPECT_EQ(r.Quantile(0.5), Nanos(20'000));  // to the 10 us step above
  // Of 101 entries the 100th in order is the 2 ms one, reported as the upper edge of its 10 us
  // step. The last quantile gives the worst value itself.
  EXPECT_EQ(r.Quantile(0.99), Nanos(2'010'000));
  EXPECT_EQ(r.Quantile(1.0), Nanos(300'000'000));
  EXPECT_EQ(r.Worst(), Nanos(300'000'000));
  // 101 ticks span 100 periods; dividing the count by the time would give about 73.5 instead of
  // 72.8.
  EXPECT_NEAR(r.Rate(), 1193182.0 / 16390.0, 0.01);
}

TEST(VirtualClock, GameTimeIsMinutesAndSecondsAndHoursFromAnHour) {
  EXPECT_EQ(GameTime(0), "0:00");
  EXPECT_EQ(GameTime(59 * Cycle{kTimerHz} + kTimerHz - 1), "0:59");
  EXPECT_EQ(GameTime(61 * Cycle{kTimerHz}), "1:01");
  // 3725 seconds are 4,444,602,950 cycles, beyond 32 bits, so the product is formed in Cycle.
  EXPECT_EQ(GameTime(3725 * Cycle{kTimerHz}), "1:02:05");
}

}  // namespace
}  // namespace zv
