// The golden replays' tool.
//
//   zorvanek_golden check DIR [--out OUT] [--sync-test R] [NAME...]
//       replays the goldens (all, or those named) and compares them with their
//       digests; on a difference says where and writes the pictures to OUT
//       (default: $TMPDIR or /tmp, then zorvanek-golden). Status 1 if any differs.
//       With --sync-test every match goes back R ticks at each pass point and
//       plays them again; a re-run that differs fails the golden too.
//   zorvanek_golden record DIR NAME...
//       writes NAME.digest and NAME.detail.gz from NAME.log. Only
//       tools/golden/regen.sh calls this: a golden changes on purpose only.
//   zorvanek_golden sync-robots COUNT R [K [JOBS]]
//       plays COUNT robot-against-robot matches (time-of-day seeds 1000 + 7919 i,
//       K passes a tick, at most kRobotMatchTicks each) straight, then as a sync
//       test going back R ticks at every pass point, and compares the two runs'
//       traces and pictures tick for tick, JOBS matches at a time. Status 1 if
//       any differs.
//   zorvanek_golden scan LOG FIRST COUNT [--hyper]
//       replays LOG with the time-of-day seeds FIRST to FIRST+COUNT-1 and prints
//       for each the tick at which the first ship is destroyed, and whether a
//       hyperspace effect was running then; with --hyper only those seeds.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/replay.h"
#include "golden/golden_set.h"
#include "host/sync_test.h"
#include "host/trace.h"
#include "machine/scancodes.h"
#include "state/timing.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zorvanek_golden check DIR [--out OUT] [--sync-test R] [NAME...]\n"
               "       zorvanek_golden record DIR NAME...\n"
               "       zorvanek_golden sync-robots COUNT R [K [JOBS]]\n"
               "       zorvanek_golden scan LOG FIRST COUNT [--hyper]\n");
  return 2;
}

int CheckAll(const std::string& dir, const std::string& out, std::vector<std::string> names, int syncTest) {
  if (names.empty()) names = zv::golden::ListGoldens(dir);
  if (names.empty()) {
    std::fprintf(stderr, "zorvanek_golden: no goldens in %s\n", dir.c_str());
    return 2;
  }
  int failed = 0;
  uint64_t ticks = 0, rollbacks = 0, rerun = 0;
  for (const std::string& name : names) {
    zv::golden::Definition def;
    std::string error;
    if (!zv::golden::LoadDefinition(dir, name, def, error)) {
      std::fprintf(stderr, "zorvanek_golden: %s\n", error.c_str());
      ++failed;
      continue;
    }
    const zv::golden::CheckResult r = zv::golden::Check(def, dir, out, syncTest);
    ticks += r.ticks;
    rollbacks += r.rollbacks;
    rerun += r.ticksRerun;
    if (!r.ok) {
      std::printf("FAIL %s\n", r.message.c_str());
      ++failed;
    } else {
      std::printf("ok   %s (%llu ticks)\n", name.c_str(), static_cast<unsigned long long>(r.ticks));
    }
  }
  std::printf("%zu goldens, %llu ticks, %d differ\n", names.size(), static_cast<unsigned long long>(ticks), failed);
  if (syncTest > 0)
    std::printf("sync test %d: %llu rollbacks, %llu ticks played again\n", syncTest,
                static_cast<unsigned long long>(rollbacks), static_cast<unsigned long long>(rerun));
  return failed == 0 ? 0 : 1;
}

int RecordAll(const std::string& dir, const std::vector<std::string>& names) {
  if (names.empty()) return Usage();
  for (const std::string& name : names) {
    zv::golden::Definition def;
    std::string error, summary;
    if (!zv::golden::LoadDefinition(dir, name, def, error) || !zv::golden::Record(def, dir, summary, error)) {
      std::fprintf(stderr, "zorvanek_golden: %s\n", error.c_str());
      return 1;
    }
    std::printf("recorded %s\n", summary.c_str());
  }
  return 0;
}

// A match is cut off here (the longer ones run an hour or more).
constexpr uint64_t kRobotMatchTicks = 6000;

// F3 and F4 hand both ships to the robots, F2 starts the match.
zv::InputLog RobotMatch(uint32_t seed, int passesPerTick) {
  using zv::TickStamp;
  zv::InputLog log;
  log.timeOfDay = seed;
  log.passesPerTick = passesPerTick;
  using namespace zv::scan;
  const std::pair<uint64_t, uint8_t> keys[] = {{2, F3},          {4, F3 | kBreak}, {6, F4},
                                               {8, F4 | kBreak}, {10, F2},         {12, F2 | kBreak}};
  for (const auto& [tick, byte] : keys) log.events.push_back({TickStamp(tick), static_cast<uint8_t>(byte)});
  return log;
}

// A quick digest of display memory, a word at a time (FNV-1a's steps).
uint64_t VideoHash(const zv::VideoMemory& video) {
  uint64_t hash = zv::kFnvOffset;
  for (size_t i = 0; i < video.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, video.data() + i, 8);
    hash = (hash ^ word) * zv::kFnvPrime;
  }
  return hash;
}

// One robot match played straight and then as a sync test; empty when the
// two agree, otherwise where they first differ.
struct RobotResult {
  std::string differs;
  uint64_t ticks = 0, rollbacks = 0, rerun = 0;
};

RobotResult SyncRobot(uint32_t seed, int syncTest, int passesPerTick) {
  const zv::InputLog log = RobotMatch(seed, passesPerTick);
  // Up to the first attract tick after the match.
  auto stopAfterMatch = [](bool& seen, const zv::Game& g) {
    if (g.tickMode == zv::TickMode::Match) seen = true;
    if (seen && g.tickMode == zv::TickMode::Attract) throw zv::StopReplay{};
  };
  std::vector<std::string> lines;
  std::vector<uint64_t> pictures;
  bool seen = false;
  zv::Replay(log, kRobotMatchTicks, [&](uint64_t tick, const zv::Game& g, const zv::VideoMemory& video) {
    lines.push_back(zv::TraceLine(g, tick));
    pictures.push_back(VideoHash(video));
    stopAfterMatch(seen, g);
  });
  RobotResult out;
  std::string& differs = out.differs;
  seen = false;
  const zv::ReplayResult r = zv::Replay(
      log, kRobotMatchTicks,
      [&](uint64_t tick, const zv::Game& g, const zv::VideoMemory& video) {
        const std::string line = zv::TraceLine(g, tick);
        if (tick > lines.size()) {
          differs = "tick " + std::to_string(tick) + ": the straight run ended before it";
        } else if (line != lines[tick - 1]) {
          const auto now = zv::TraceFields(line), straight = zv::TraceFields(lines[tick - 1]);
          differs = "tick " + std::to_string(tick) + ": the trace differs";
          for (size_t f = 0; f < now.size() && f < straight.size(); ++f)
            if (now[f] != straight[f]) {
              differs = "tick " + std::to_string(tick) + ": " + now[f].first + " is " + now[f].second + ", straight " +
                        straight[f].second;
              break;
            }
        } else if (VideoHash(video) != pictures[tick - 1]) {
          differs = "tick " + std::to_string(tick) + ": the picture differs from the straight run's";
        }
        if (!differs.empty()) throw zv::StopReplay{};
        stopAfterMatch(seen, g);
      },
      syncTest);
  if (differs.empty() && !r.mismatch.empty()) differs = r.mismatch;
  if (differs.empty() && r.ticks != lines.size())
    differs = "the run gives " + std::to_string(r.ticks) + " ticks, the straight run " + std::to_string(lines.size());
  out.ticks = r.ticks;
  out.rollbacks = r.rollbacks;
  out.rerun = r.ticksRerun;
  return out;
}

int SyncRobots(int count, int syncTest, int passesPerTick, int jobs) {
  std::vector<RobotResult> results(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < jobs; ++w)
    workers.emplace_back([&] {
      for (int i; (i = next++) < count;)
        results[static_cast<size_t>(i)] =
            SyncRobot(static_cast<uint32_t>(1000 + 7919 * i) % zv::kTimeOfDayWrap, syncTest, passesPerTick);
    });
  for (std::thread& w : workers) w.join();
  int failed = 0;
  uint64_t ticks = 0, rollbacks = 0, rerun = 0;
  for (int i = 0; i < count; ++i) {
    const RobotResult& r = results[static_cast<size_t>(i)];
    ticks += r.ticks;
    rollbacks += r.rollbacks;
    rerun += r.rerun;
    if (!r.differs.empty()) {
      std::printf("FAIL robots seed %u: %s\n", static_cast<uint32_t>(1000 + 7919 * i) % zv::kTimeOfDayWrap,
                  r.differs.c_str());
      ++failed;
    }
  }
  std::printf(
      "%d robot matches, %d passes a tick, sync test %d: %llu ticks, %llu rollbacks, %llu ticks played again, %d "
      "differ\n",
      count, passesPerTick, syncTest, static_cast<unsigned long long>(ticks),
      static_cast<unsigned long long>(rollbacks), static_cast<unsigned long long>(rerun), failed);
  return failed == 0 ? 0 : 1;
}

int Scan(const std::string& path, uint32_t first, uint32_t count, bool onlyHyper) {
  zv::InputLog log;
  std::string error;
  if (!zv::ReadInputLog(path, log, error)) {
    std::fprintf(stderr, "zorvanek_golden: %s\n", error.c_str());
    return 2;
  }
  int hits = 0;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    log.timeOfDay = seed;
    bool hyper = false;
    uint64_t destroyed = 0;
    unsigned scores = 0;
    zv::Replay(log, 20000, [&](uint64_t tick, const zv::Game& g, const zv::VideoMemory&) {
      const unsigned now = g.leftScore + g.rightScore;
      if (now > scores) {
        destroyed = tick;
        throw zv::StopReplay{};
      }
      scores = now;
      hyper = g.tickMode == zv::TickMode::Match && (g.hyperCounter[0] != 0 || g.hyperCounter[1] != 0);
    });
    hyper = hyper && destroyed != 0;
    hits += hyper ? 1 : 0;
    if (onlyHyper && !hyper) continue;
    if (destroyed == 0) {
      std::printf("seed %u: no ship destroyed in 20000 ticks\n", seed);
    } else {
      std::printf("seed %u: a ship is destroyed at tick %llu%s\n", seed, static_cast<unsigned long long>(destroyed),
                  hyper ? " while a hyperspace effect runs" : "");
    }
  }
  std::printf("%d of %u seeds: a ship destroyed while a hyperspace effect runs\n", hits, count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "check") {
    const char* tmp = std::getenv("TMPDIR");
    std::string out = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorvanek-golden";
    std::vector<std::string> names;
    int syncTest = 0;
    for (int i = 3; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
        out = argv[++i];
      } else if (!std::strcmp(argv[i], "--sync-test") && i + 1 < argc) {
        syncTest = std::atoi(argv[++i]);
        if (syncTest < 1 || syncTest > zv::kMaxSyncTestTicks) return Usage();
      } else {
        names.emplace_back(argv[i]);
      }
    }
    return CheckAll(argv[2], out, names, syncTest);
  }
  if (command == "sync-robots" && argc >= 4 && argc <= 6) {
    const int count = std::atoi(argv[2]), syncTest = std::atoi(argv[3]);
    const int k = argc >= 5 ? std::atoi(argv[4]) : zv::kDefaultPassesPerTick;
    const int jobs = argc == 6 ? std::atoi(argv[5]) : 1;
    if (count < 1 || syncTest < 1 || syncTest > zv::kMaxSyncTestTicks || k < 1 || k > zv::kMaxPassesPerTick ||
        jobs < 1 || jobs > 64)
      return Usage();
    return SyncRobots(count, syncTest, k, jobs);
  }
  if (command == "record") return RecordAll(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (command == "scan" && (argc == 5 || (argc == 6 && !std::strcmp(argv[5], "--hyper"))))
    return Scan(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)), argc == 6);
  return Usage();
}
