// Measures how promptly the window host's simulation side wakes, without a
// window: zorvanek_live_host_timing [ROUNDS] (default 50).
//   - a key wait with nothing to deliver: how long past its deadline it returns;
//   - a key pushed from another thread: from the push to the wait's return;
//   - the window closed during a wait: from the request to the wait's return;
//   - 73 tick waits with 20 ms of work every seventh tick: the second's end
//     against 1002.7 ms, and the host's own lateness figures.
// Prints medians, 99th percentiles and the worst of each; fails only if it
// cannot take them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/live/window.h"
#include "host/live/live_host.h"
#include "host/live/live_settings.h"

namespace {

using namespace std::chrono_literals;
using zv::Cycle;
using zv::LiveHost;
using zv::LiveSettings;
using zv::Nanos;
using zv::NanosToCycles;
using zv::SteadyClock;
using zv::WallTime;

double Ms(Nanos n) { return static_cast<double>(n.count()) / 1e6; }

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
  std::printf("  %-44s median %.3f ms, 99%% %.3f ms, worst %.3f ms (%zu)\n", what, at(0.5), at(0.99), ms.back(),
              ms.size());
}

Cycle CyclesIn(Nanos span) { return NanosToCycles(span.count()); }

// A wait for keys up to 20 ms ahead, none coming.
std::vector<double> Overshoots(int rounds) {
  LiveHost host(LiveSettings{}, nullptr);
  const WallTime origin = SteadyClock::now();
  host.PeekKey(0, 0);
  std::vector<double> ms;
  for (int i = 1; i <= rounds; ++i) {
    const Nanos limit = i * 20ms;
    host.PeekKey(CyclesIn(limit - 20ms), CyclesIn(limit));
    ms.push_back(Ms(SteadyClock::now() - origin - limit));
  }
  return ms;
}

// A key pushed 5 ms into a wait that would otherwise last a second.
std::vector<double> KeyWakes(int rounds) {
  LiveHost host(LiveSettings{}, nullptr);
  host.PeekKey(0, 0);
  std::vector<double> ms;
  Cycle now = 0;
  for (int i = 0; i < rounds; ++i) {
    WallTime pushed{};
    std::thread main([&] {
      std::this_thread::sleep_for(5ms);
      const uint8_t byte[] = {0x1E};
      pushed = SteadyClock::now();
      host.PushKeyBytes(byte, pushed);
    });
    const auto key = host.PeekKey(now, now + CyclesIn(1s));
    const WallTime woke = SteadyClock::now();
    main.join();
    if (!key) {
      std::fprintf(stderr, "live_host_timing: a pushed key did not come\n");
      std::exit(1);
    }
    now = key->stamp;
    host.PopKey();
    ms.push_back(Ms(woke - pushed));
  }
  return ms;
}

// The window closed 5 ms into a wait of a second.
std::vector<double> QuitWakes(int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    LiveHost host(LiveSettings{}, nullptr);
    host.PeekKey(0, 0);
    WallTime asked{};
    std::thread main([&] {
      std::this_thread::sleep_for(5ms);
      asked = SteadyClock::now();
      host.RequestQuit();
    });
    host.PeekKey(0, CyclesIn(1s));
    const WallTime woke = SteadyClock::now();
    main.join();
    ms.push_back(Ms(woke - asked));
  }
  return ms;
}

void TickSecond() {
  LiveHost host(LiveSettings{}, nullptr);
  const WallTime start = SteadyClock::now();
  host.WaitUntil(0);
  for (uint64_t tick = 1; tick <= 73; ++tick) {
    if (tick % 7 == 0) std::this_thread::sleep_for(20ms);
    host.WaitUntil(zv::TickStamp(tick));
  }
  const double want = 1000.0 * static_cast<double>(zv::TickStamp(73)) / zv::kTimerHz;
  std::printf("  73 tick waits, 20 ms of work every 7th: %.3f ms against %.3f ms\n", Ms(SteadyClock::now() - start),
              want);
  std::printf("    %s\n", zv::FormatLiveStats(host.Stats()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  std::puts("window host without a window");
  Report("key wait past its deadline:", Overshoots(rounds));
  Report("key pushed to the wait's return:", KeyWakes(rounds));
  Report("window closed to the wait's return:", QuitWakes(rounds));
  TickSecond();
  return 0;
}
