// The window host's clock and its key and frame hand-over between threads,
// without a window. Only bounds that hold on any machine are checked here
// (a wait never ends early; a wake-up comes long before the deadline it
// cuts short); how promptly the host wakes is measured by
// tools/bench/live_host_timing.cpp.
#include "host/live/live_host.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "host/key_names.h"
#include "host/key_places.h"
#include "host/live/window.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

double MsSince(WallTime start) { return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count(); }

Cycle CyclesIn(Nanos span) { return NanosToCycles(span.count()); }

// A wait that should be cut short is given this long, and must end in half of it.
constexpr auto kFar = 10s;
constexpr double kCutShortMs = 5000.0;

TEST(LiveHost, ScriptedAndLiveKeysComeInStampOrder) {
  LiveSettings settings;
  const Cycle a = CyclesIn(40ms);
  const Cycle b = CyclesIn(120ms);
  settings.script = {{a, 0x10}, {b, 0x90}};
  LiveHost host(settings, nullptr);
  const WallTime t0 = SteadyClock::now();
  ASSERT_FALSE(host.PeekKey(0, 0));  // starts the clock: cycle 0 is now
  const Nanos startSpread = SteadyClock::now() - t0;
  // A live key that comes between the two scripted ones, at 80 ms.
  const uint8_t live[] = {0xE0, 0x48};
  host.PushKeyBytes(live, t0 + 80ms);

  const Cycle limit = CyclesIn(200ms);
  const auto k1 = host.PeekKey(0, limit);
  ASSERT_TRUE(k1);
  EXPECT_EQ(*k1, (KeyEvent{a, 0x10}));
  host.PopKey();
  const auto k2 = host.PeekKey(a, limit);
  ASSERT_TRUE(k2);
  const Cycle at80 = CyclesIn(80ms);
  EXPECT_EQ(k2->byte, 0xE0);
  EXPECT_LE(k2->stamp, at80);
  EXPECT_GE(k2->stamp + CyclesIn(startSpread) + 1, at80);
  host.PopKey();
  const auto k3 = host.PeekKey(k2->stamp, limit);
  ASSERT_TRUE(k3);
  EXPECT_EQ(*k3, (KeyEvent{k2->stamp, 0x48}));  // a key's bytes share its stamp
  host.PopKey();
  const auto k4 = host.PeekKey(k3->stamp, limit);
  ASSERT_TRUE(k4);
  EXPECT_EQ(*k4, (KeyEvent{b, 0x90}));
  // Peeked, not taken: the same key again.
  const auto k4again = host.PeekKey(k3->stamp, limit);
  ASSERT_TRUE(k4again);
  EXPECT_EQ(*k4again, *k4);
  host.PopKey();

  // Nothing left: blocks to the limit's deadline, never less.
  EXPECT_FALSE(host.PeekKey(b, limit));
  EXPECT_GE(MsSince(t0), 200.0);

  // A live key from before `now` is stamped `now`; one after `limit`, `limit`.
  struct Case {
    const char* what;
    Nanos arrival;
    Cycle want;
  };
  const Case cases[] = {{"early", 10ms, limit}, {"late", 5s, limit + 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.PushKeyBytes(std::span<const uint8_t>(live, 1), t0 + c.arrival);
    const auto key = host.PeekKey(limit, limit + 1000);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->stamp, c.want);
    host.PopKey();
  }
}

TEST(LiveHost, AKeyFromTheMainThreadEndsTheWaitStampedWithItsArrival) {
  LiveHost host(LiveSettings{}, nullptr);
  const WallTime beforeStart = SteadyClock::now();
  ASSERT_FALSE(host.PeekKey(0, 0));
  const WallTime afterStart = SteadyClock::now();
  WallTime sent{};
  std::thread main([&] {
    std::this_thread::sleep_for(50ms);
    const uint8_t b[] = {0x3C};
    sent = SteadyClock::now();
    host.PushKeyBytes(b, sent);
  });
  const WallTime waiting = SteadyClock::now();
  const auto key = host.PeekKey(0, CyclesIn(kFar));
  const double ms = MsSince(waiting);
  main.join();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->byte, 0x3C);
  EXPECT_LT(ms, kCutShortMs);
  // Its arrival on the clock that started between beforeStart and afterStart.
  EXPECT_GE(key->stamp, CyclesIn(sent - afterStart));
  EXPECT_LE(key->stamp, CyclesIn(sent - beforeStart) + 1);
}

TEST(LiveHost, ClosingTheWindowEndsTheWaitAndEveryLaterOne) {
  LiveHost host(LiveSettings{}, nullptr);
  ASSERT_FALSE(host.PeekKey(0, 0));
  const WallTime start = SteadyClock::now();
  std::thread main([&] {
    std::this_thread::sleep_for(50ms);
    host.RequestQuit();
  });
  const auto key = host.PeekKey(CyclesIn(100ms), CyclesIn(kFar));
  main.join();
  EXPECT_FALSE(key);
  EXPECT_TRUE(host.QuitRequested());
  host.WaitUntil(CyclesIn(4 * kFar));
  EXPECT_LT(MsSince(start), kCutShortMs);
}

// 73 ticks with uneven work between them end no sooner than one second (and
// 2.7 ms) after the start: every deadline comes from the origin; the late
// ticks are counted as late.
TEST(LiveHost, TickWaitsHoldToTheWallClockFromTheOrigin) {
  LiveHost host(LiveSettings{}, nullptr);
  const WallTime start = SteadyClock::now();
  host.WaitUntil(0);
  for (uint64_t tick = 1; tick <= 73; ++tick) {
    if (tick % 7 == 0) std::this_thread::sleep_for(20ms);  // late: catches up
    host.WaitUntil(TickStamp(tick));
    host.AfterTick(tick);
  }
  EXPECT_GE(MsSince(start), 1000.0 * static_cast<double>(TickStamp(73)) / kTimerHz);
  const LiveStats s = host.Stats();
  EXPECT_EQ(s.ticks, 73u);
  EXPECT_GE(s.lateWorstMs, 5.0);  // a tick after a sleep: 20 ms of work in a 13.7 ms tick
  EXPECT_EQ(s.resyncs, 0u);
}

// The steps of a busy delay, 0.29 ms each, run up to kRunAhead ahead of the
// clock between sleeps, never further; a tick after them still waits for
// its own time.
TEST(LiveHost, ShortStepsRunAheadBetweenSleepsAndTicksKeepTime) {
  LiveHost host(LiveSettings{}, nullptr);
  const Picture video{};
  const WallTime start = SteadyClock::now();  // the clock's origin is no earlier
  host.WaitUntil(0);
  constexpr Cycle kStep = 350;
  uint64_t steps = 0;
  for (Cycle now = 0; now + kStep < TickStamp(3); now += kStep, ++steps) {
    if (now / kTickCycles != (now + kStep) / kTickCycles) {  // a tick inside the step
      host.WaitUntil(TickStamp(now / kTickCycles + 1));
      EXPECT_GE(MsSince(start), 1000.0 * static_cast<double>(TickStamp(now / kTickCycles + 1)) / kTimerHz);
    }
    host.AtSpendPoint(video, now);
    EXPECT_FALSE(host.PeekKey(now, now + kStep));
    host.WaitUntil(now + kStep);
    const double ahead = 1000.0 * static_cast<double>(now + kStep) / kTimerHz - MsSince(start);
    // (The clock's origin came a little after `start`.)
    EXPECT_LE(ahead, 1e3 * std::chrono::duration<double>(LiveHost::kRunAhead).count() + 0.5) << "step " << steps;
  }
  host.WaitUntil(TickStamp(3));
  EXPECT_GE(MsSince(start), 1000.0 * static_cast<double>(TickStamp(3)) / kTimerHz);
  // A sleep at most every third step (about one in seven here; fewer where
  // the machine is slow).
  EXPECT_LE(host.Stats().sleeps, steps / 3) << steps << " steps";
}

// A stall past the limit: the clock moves on rather than rushing through
// the backlog.
TEST(LiveHost, AfterALongStallTheClockMovesOn) {
  LiveHost host(LiveSettings{}, nullptr);
  host.WaitUntil(0);
  std::this_thread::sleep_for(LiveHost::kResyncAfter + 200ms);
  host.WaitUntil(TickStamp(1));
  const WallTime after = SteadyClock::now();
  for (uint64_t tick = 2; tick <= 7; ++tick) host.WaitUntil(TickStamp(tick));
  EXPECT_EQ(host.Stats().resyncs, 1u);
  EXPECT_GT(MsSince(after), 75.0);  // six ticks at their own pace
  const std::string line = FormatLiveStats(host.Stats());
  EXPECT_EQ(line.rfind("ticks 7 at ", 0), 0u) << line;
  EXPECT_NE(line.find(", resyncs 1"), std::string::npos) << line;
}

TEST(LiveHost, AFrameIsCopiedOnlyWhenAskedFor) {
  LiveHost host(LiveSettings{}, nullptr);
  Picture video{}, out{};
  Cycle at = 0;
  video[5] = 0xAA;
  host.AtSpendPoint(video, 100);
  EXPECT_FALSE(host.TakeFrame(out, at));  // nobody asked
  host.RequestFrame();
  host.AtSpendPoint(video, 200);
  video[5] = 0x55;
  host.AtSpendPoint(video, 300);  // after the copy asked for: not taken
  ASSERT_TRUE(host.TakeFrame(out, at));
  EXPECT_EQ(out[5], 0xAA);
  EXPECT_EQ(at, 200u);
  EXPECT_FALSE(host.TakeFrame(out, at));
  host.VideoModeSet(6);  // a mode change asks for the cleared picture
  host.AtSpendPoint(video, 400);
  ASSERT_TRUE(host.TakeFrame(out, at));
  EXPECT_EQ(out[5], 0x55);
  EXPECT_EQ(at, 400u);
}

// After a handler, a copy asked for is taken only inside a spend of more
// than a tick (in a shorter one its own spend point is near), and never
// right after the keyboard handler, which draws nothing.
TEST(LiveHost, AFrameIsCopiedAfterATickHandlerInsideALongSpend) {
  LiveHost host(LiveSettings{}, nullptr);
  Picture video{}, out{};
  Cycle at = 0;
  host.AtSpendPoint(video, 400);
  host.RequestFrame();
  host.AfterHandler(video, 400 + kTickCycles);
  EXPECT_FALSE(host.TakeFrame(out, at));
  const Cycle later = 400 + 2 * kTickCycles;
  host.PopKey();
  host.AfterHandler(video, later);
  EXPECT_FALSE(host.TakeFrame(out, at));
  video[5] = 0x0F;
  host.AfterHandler(video, later);
  ASSERT_TRUE(host.TakeFrame(out, at));
  EXPECT_EQ(out[5], 0x0F);
  EXPECT_EQ(at, later);
}

// The key names the settings file is read with, kept without SDL, are SDL's:
// every place SDL names is found by its name in any case, and nothing else.
TEST(LiveKeys, KeyNamesAreSdlsOwn) {
  for (int place = 0; place < SDL_NUM_SCANCODES; ++place) {
    const std::string sdl = SDL_GetScancodeName(static_cast<SDL_Scancode>(place));
    EXPECT_EQ(std::string(KeyNameAt(place)), sdl) << place;
    if (sdl.empty()) continue;
    std::string lower = sdl, upper = sdl;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {sdl, lower, upper})
      EXPECT_EQ(KeyPlaceByName(name), SDL_GetScancodeFromName(name.c_str())) << name;
  }
  for (const char* unknown : {"", "Keypad", "Left ", "F25", "Lef", "\\"})
    EXPECT_EQ(KeyPlaceByName(unknown), SDL_GetScancodeFromName(unknown)) << unknown;
}

}  // namespace
}  // namespace zv
