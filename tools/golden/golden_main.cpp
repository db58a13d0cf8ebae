// The golden replays' tool.
//
//   zorvanek_golden check DIR [--out OUT] [NAME...]
//       replays the goldens (all, or those named) and compares them with their
//       digests; on a difference says where and writes the pictures to OUT
//       (default: $TMPDIR or /tmp, then zorvanek-golden). Status 1 if any differs.
//   zorvanek_golden record DIR NAME...
//       writes NAME.digest and NAME.detail.gz from NAME.log. Only
//       tools/golden/regen.sh calls this: a golden changes on purpose only.
//   zorvanek_golden scan LOG FIRST COUNT [--hyper]
//       replays LOG with the time-of-day seeds FIRST to FIRST+COUNT-1 and prints
//       for each the tick at which the first ship is destroyed, and whether a
//       hyperspace effect was running then; with --hyper only those seeds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/replay.h"
#include "golden/golden_set.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zorvanek_golden check DIR [--out OUT] [NAME...]\n"
               "       zorvanek_golden record DIR NAME...\n"
               "       zorvanek_golden scan LOG FIRST COUNT [--hyper]\n");
  return 2;
}

int CheckAll(const std::string& dir, const std::string& out, std::vector<std::string> names) {
  if (names.empty()) names = zv::golden::ListGoldens(dir);
  if (names.empty()) {
    std::fprintf(stderr, "zorvanek_golden: no goldens in %s\n", dir.c_str());
    return 2;
  }
  int failed = 0;
  uint64_t ticks = 0;
  for (const std::string& name : names) {
    zv::golden::Definition def;
    std::string error;
    if (!zv::golden::LoadDefinition(dir, name, def, error)) {
      std::fprintf(stderr, "zorvanek_golden: %s\n", error.c_str());
      ++failed;
      continue;
    }
    const zv::golden::CheckResult r = zv::golden::Check(def, dir, out);
    ticks += r.ticks;
    if (!r.ok) {
      std::printf("FAIL %s\n", r.message.c_str());
      ++failed;
    } else {
      std::printf("ok   %s (%llu ticks)\n", name.c_str(), static_cast<unsigned long long>(r.ticks));
    }
  }
  std::printf("%zu goldens, %llu ticks, %d differ\n", names.size(), static_cast<unsigned long long>(ticks), failed);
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
    for (int i = 3; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
        out = argv[++i];
      } else {
        names.emplace_back(argv[i]);
      }
    }
    return CheckAll(argv[2], out, names);
  }
  if (command == "record") return RecordAll(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (command == "scan" && (argc == 5 || (argc == 6 && !std::strcmp(argv[5], "--hyper"))))
    return Scan(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)), argc == 6);
  return Usage();
}
