// Long runs with every combination of planet, gravity and robots, checking
// the invariants on every tick. A ship without its robot is flown by a
// scripted player pressing its keys at random (a fixed generator, so every
// run is the same); F2 is pressed every few seconds so that a new match
// starts after each one, and F7 and F8 now and then.
//
//   zorvanek_soak [--minutes M] [--only N] [--logs DIR]
//
// M minutes of game time per run (default 30); --only runs combination N
// (0 to 15) alone; --logs writes each run's input log to DIR, to replay it
// with `zorvanek --headless --input`. A run stops at its first fault; the
// exit status is 1 if any run had one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/replay.h"
#include "machine/scancodes.h"
#include "soak/invariants.h"

namespace {

using namespace zv;

constexpr int kCombinations = 16;
constexpr uint64_t kF2Period = 150;      // ticks between two presses of F2
constexpr uint64_t kPausePeriod = 5003;  // F7 pressed twice, 40 ticks apart
constexpr uint64_t kSoundPeriod = 2999;  // F8 pressed once

struct Combination {
  int index;
  bool leftRobot, rightRobot, planet, gravity;
  int passesPerTick;
  uint32_t seed;
};

Combination CombinationOf(int index) {
  return {index,
          (index & 1) != 0,
          (index & 2) != 0,
          (index & 4) != 0,
          (index & 8) != 0,
          1 + index % 3,
          static_cast<uint32_t>(1000 + 7919 * index)};
}

std::string Describe(const Combination& c) {
  std::string world = c.planet && c.gravity ? "planet+gravity" : c.planet ? "planet" : c.gravity ? "gravity" : "open";
  std::string robots = c.leftRobot && c.rightRobot ? "robots L+R"
                       : c.leftRobot               ? "robot L, scripted R"
                       : c.rightRobot              ? "scripted L, robot R"
                                                   : "scripted L+R";
  return "#" + std::to_string(c.index) + " " + world + ", " + robots + ", " + std::to_string(c.passesPerTick) +
         " passes/tick, time-of-day " + std::to_string(c.seed);
}

// A small fixed generator for the scripted players.
struct Lcg {
  uint64_t s;
  uint32_t Next(uint32_t n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((s >> 33) % n);
  }
};

void Press(std::vector<KeyEvent>& events, uint64_t tick, uint64_t held, uint8_t make) {
  events.push_back({TickStamp(tick), make});
  events.push_back({TickStamp(tick + held), static_cast<uint8_t>(make | scan::kBreak)});
}

// One player's keys: a key held for a while, a gap, another key; turns and
// thrust are held longest, the hyperspace key is pressed least.
void ScriptPlayer(std::vector<KeyEvent>& events, const uint8_t (&keys)[9], uint64_t from, uint64_t to, Lcg& rng) {
  // fire phasers, cloak, torpedo, left, thrust, right, weapons, hyperspace, shields
  static const uint32_t kWeights[9] = {10, 3, 14, 12, 12, 12, 4, 1, 4};
  for (uint64_t t = from; t < to;) {
    uint32_t pick = rng.Next(72), k = 0;
    while (pick >= kWeights[k]) pick -= kWeights[k++];
    const uint64_t held = 1 + rng.Next(k == 3 || k == 4 || k == 5 ? 90 : 12);
    Press(events, t, held, keys[k]);
    t += held + rng.Next(30);
  }
}

InputLog LogOf(const Combination& c, uint64_t ticks) {
  InputLog log;
  log.timeOfDay = c.seed;
  log.passesPerTick = c.passesPerTick;
  std::vector<KeyEvent> ev;
  uint64_t t = 4;
  for (auto [on, key] :
       {std::pair{c.leftRobot, scan::F3}, {c.rightRobot, scan::F4}, {c.planet, scan::F5}, {c.gravity, scan::F6}}) {
    if (on) Press(ev, t, 1, key);
    t += 3;
  }
  for (uint64_t f = 30; f < ticks; f += kF2Period) Press(ev, f, 1, scan::F2);
  for (uint64_t f = kPausePeriod; f + 40 < ticks; f += kPausePeriod) {
    Press(ev, f, 1, scan::F7);
    Press(ev, f + 40, 1, scan::F7);
  }
  for (uint64_t f = kSoundPeriod; f < ticks; f += kSoundPeriod) Press(ev, f, 1, scan::F8);
  Lcg rng{c.seed * 2654435761ull + 1};
  static const uint8_t kLeft[9] = {scan::Q, scan::W, scan::E, scan::A, scan::S, scan::D, scan::Z, scan::X, scan::C};
  static const uint8_t kRight[9] = {scan::KP7, scan::KP8, scan::KP9, scan::KP4, scan::KP5,
                                    scan::KP6, scan::KP1, scan::KP2, scan::KP3};
  if (!c.leftRobot) ScriptPlayer(ev, kLeft, 40, ticks, rng);
  if (!c.rightRobot) ScriptPlayer(ev, kRight, 40, ticks, rng);
  std::stable_sort(ev.begin(), ev.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.stamp < b.stamp; });
  log.events = std::move(ev);
  return log;
}

std::atomic<uint64_t> progress{0};

// Ends the whole program if no tick arrives for a minute of wall-clock time:
// the program is stuck somewhere without spending virtual time.
void Watchdog() {
  uint64_t last = progress.load();
  int still = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t now = progress.load();
    still = now == last ? still + 1 : 0;
    last = now;
    if (still >= 60) {
      std::fprintf(stderr, "soak: FAULT: no tick delivered for 60 seconds (stalled after %llu ticks of this run)\n",
                   static_cast<unsigned long long>(now));
      std::fflush(stderr);
      _exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30;
  int only = -1;
  std::string logs;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--minutes") && i + 1 < argc) {
      minutes = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      only = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--logs") && i + 1 < argc) {
      logs = argv[++i];
    } else {
      std::fprintf(stderr, "usage: zorvanek_soak [--minutes M] [--only N] [--logs DIR]\n");
      return 2;
    }
  }
  // 72.8 ticks a second: 4,368 a minute.
  const auto ticks = static_cast<uint64_t>(minutes * 4368 + 0.5);
  std::thread(Watchdog).detach();

  int faults = 0;
  for (int i = 0; i < kCombinations; ++i) {
    if (only >= 0 && i != only) continue;
    const Combination c = CombinationOf(i);
    const InputLog log = LogOf(c, ticks);
    const std::string logPath = logs.empty() ? "" : logs + "/soak-" + std::to_string(i) + ".log";
    std::string error;
    if (!logPath.empty() && !WriteInputLog(logPath, log, error)) {
      std::fprintf(stderr, "soak: %s\n", error.c_str());
      return 2;
    }
    proof::InvariantChecker checker;
    bool faulty = false;
    unsigned left = 0, right = 0;
    const auto start = std::chrono::steady_clock::now();
    const ReplayResult r = Replay(log, ticks, [&](uint64_t tick, const Game& g, const VideoMemory&) {
      progress.store(tick);
      left = g.leftScore;
      right = g.rightScore;
      if (!checker.Check(tick, g)) {
        faulty = true;
        throw StopReplay{};
      }
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The program never ends by itself here: F1 is never pressed.
    std::string fault = checker.Fault();
    if (!faulty && (r.ended || r.ticks != ticks)) {
      faulty = true;
      fault = "the run ended after tick " + std::to_string(r.ticks);
    } else if (!faulty && checker.MatchesStarted() == 0) {
      faulty = true;
      fault = "no match started, though F2 was pressed every " + std::to_string(kF2Period) + " ticks";
    }
    std::printf("soak %s: %llu ticks, %llu matches, score %u:%u, %.1f s\n", Describe(c).c_str(),
                static_cast<unsigned long long>(r.ticks), static_cast<unsigned long long>(checker.MatchesStarted()),
                left, right, seconds);
    if (faulty) {
      ++faults;
      std::printf("soak: FAULT in %s %s\n", Describe(c).c_str(), fault.c_str());
      std::printf(
          "soak: reproduce with: zorvanek_soak --only %d --minutes %g --logs DIR, then\n"
          "      zorvanek --headless --input DIR/soak-%d.log --ticks %llu --trace trace.jsonl\n",
          i, minutes, i, static_cast<unsigned long long>(r.ticks));
    }
    std::fflush(stdout);
  }
  return faults == 0 ? 0 : 1;
}
