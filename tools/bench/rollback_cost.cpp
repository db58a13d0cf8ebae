// What a rollback costs in a busy match (tools/bench/busy_match.log, seven
// torpedoes a side): a snapshot, putting one back, one match tick, and going
// back 1, 4, 8 and 15 ticks and playing them again up to the present.
//
//   zorvanek_rollback_cost [LOG [REPEATS]]   (default: the busy match, 2000)
//
// Each figure is the median and the worst of REPEATS, in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "host/input_log.h"
#include "program/program.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Figure {
  double median = 0, worst = 0;
};

Figure Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

// The match is well under way here: every torpedo flies.
constexpr uint64_t kFrom = 3000;

// At the first pass point from tick kFrom on it takes a snapshot; `back`
// ticks later it goes back to it, again and again, timing each return.
class Rollbacks : public zv::PassWatch {
 public:
  Rollbacks(uint64_t back, int repeats) : back_(back), repeats_(repeats) {}
  std::vector<double> times, snapshots, putBacks;

  void AtPassPoint(zv::Game& g, zv::MatchPoint at) override {
    const uint64_t tick = g.machine.TicksDelivered();
    if (!taken_ && tick >= kFrom) {
      for (int i = 0; i < repeats_; ++i) {
        const auto s = Clock::now();
        zv::TakeSnapshot(g, at, snapshot_);
        snapshots.push_back(Micros(Clock::now() - s));
      }
      for (int i = 0; i < repeats_; ++i) {
        const auto s = Clock::now();
        zv::PutBack(g, snapshot_);
        putBacks.push_back(Micros(Clock::now() - s));
      }
      taken_ = true;
      return;
    }
    if (!taken_ || tick < snapshot_.machine.ticks + back_) return;
    if (origin_ == 0) origin_ = g.machine.Now();
    if (g.machine.Now() != origin_) {
      std::fprintf(stderr, "the re-run passed the point it went back from\n");
      std::exit(1);
    }
    if (started_) times.push_back(Micros(Clock::now() - start_));
    if (static_cast<int>(times.size()) == repeats_) throw zv::ProgramEnd{0};
    started_ = true;
    start_ = Clock::now();
    throw zv::GoBack{&snapshot_};
  }

 private:
  uint64_t back_;
  int repeats_;
  bool taken_ = false, started_ = false;
  zv::Cycle origin_ = 0;
  zv::MatchSnapshot snapshot_;
  Clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(ZV_BENCH_DIR) + "/busy_match.log";
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 2000;
  zv::InputLog log;
  std::string error;
  if (!zv::ReadInputLog(path, log, error) || repeats < 1) {
    std::fprintf(stderr, "usage: zorvanek_rollback_cost [LOG [REPEATS]]\n%s\n", error.c_str());
    return 2;
  }
  auto run = [&](zv::PassWatch* watch, uint64_t ticks) {
    zv::HeadlessHost host(log.events);
    host.echoPrint = false;
    zv::Machine machine(host, log.timeOfDay.value_or(0));
    machine.passesPerTick = log.passesPerTick.value_or(2);
    zv::Game game(machine);
    game.passWatch = watch;
    host.onTick = [&](uint64_t tick) {
      if (tick == ticks) throw zv::ProgramEnd{0};
    };
    zv::RunProgram(game);
  };

  // One tick of the match, from a straight run of kFrom ticks to kFrom + 4000.
  std::vector<double> tick;
  for (int i = 0; i < 5; ++i) {
    const auto s = Clock::now();
    run(nullptr, kFrom + 4000);
    tick.push_back(Micros(Clock::now() - s) / static_cast<double>(kFrom + 4000));
  }
  std::printf("%s, passes per tick %d\n", path.c_str(), log.passesPerTick.value_or(2));
  std::printf("  one tick (whole run, attract and match): median %.2f us of 5 runs\n", Of(tick).median);
  std::printf("  snapshot size: %zu bytes\n", sizeof(zv::MatchSnapshot));
  for (const uint64_t back : {1, 4, 8, 15}) {
    Rollbacks watch(back, repeats);
    run(&watch, kFrom + 4000);
    if (back == 1) {
      const Figure s = Of(watch.snapshots), p = Of(watch.putBacks);
      std::printf("  take a snapshot: median %.2f us, worst %.2f\n", s.median, s.worst);
      std::printf("  put one back: median %.2f us, worst %.2f\n", p.median, p.worst);
    }
    const Figure f = Of(watch.times);
    std::printf("  go back %2llu ticks and play them again: median %.1f us, worst %.1f\n",
                static_cast<unsigned long long>(back), f.median, f.worst);
  }
  return 0;
}
