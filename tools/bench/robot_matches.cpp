// Plays robot-against-robot matches headless, one per time-of-day seed, and
// prints how long each lasted and who won: zorvanek_robot_matches [N] [K]
// (N matches, K match-loop passes per tick). Two robots can circle each
// other for good: a match still running after an hour of game time counts
// as unended.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "program/program.h"
#include "state/timing.h"
#include "host/headless_host.h"
#include "machine/scancodes.h"

namespace {

struct Outcome {
  uint64_t ticks = 0;  // match ticks from the first to the last
  bool leftWon = false;
  bool ended = false;
};

// F3 and F4 hand both ships to the robots, F2 starts the match; the run
// stops at the first attract tick after the match. Each key is held down
// over two ticks, in stamp order, so that an attract tick sees it down.
Outcome PlayOne(uint32_t seed, int passesPerTick) {
  using namespace zv;
  HeadlessHost host({{TickStamp(2), scan::F3},
                     {TickStamp(4), scan::F3 | scan::kBreak},
                     {TickStamp(6), scan::F4},
                     {TickStamp(8), scan::F4 | scan::kBreak},
                     {TickStamp(10), scan::F2},
                     {TickStamp(12), scan::F2 | scan::kBreak}});
  host.echoPrint = false;
  Machine machine(host, seed);
  machine.passesPerTick = passesPerTick;
  Game game(machine);
  Outcome outcome;
  uint64_t first = 0;
  constexpr uint64_t kLimit = 3600ull * kTimerHz / kTickCycles;  // an hour of game time
  host.onTick = [&](uint64_t tick) {
    if (game.tickMode == TickMode::Match && first == 0) {
      first = tick;
      if (game.robotFlags != (kLeftRobot | kRightRobot)) {
        std::fprintf(stderr, "seed %u: the match began without both robots (flags %d)\n", seed, game.robotFlags);
        std::exit(2);
      }
    }
    if (first != 0 && game.tickMode == TickMode::Attract) {
      outcome.ticks = tick - first;
      outcome.leftWon = game.leftScore > 0;
      outcome.ended = game.leftScore + game.rightScore == 1;
      throw ProgramEnd{0};
    }
    if (tick > kLimit) throw ProgramEnd{1};
  };
  RunProgram(game);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 50;
  const int k = argc > 2 ? std::atoi(argv[2]) : zv::kDefaultPassesPerTick;
  std::vector<uint64_t> lengths;
  int leftWins = 0, rightWins = 0, unended = 0;
  for (int i = 0; i < n; ++i) {
    const Outcome o = PlayOne(static_cast<uint32_t>(1000 + 7919 * i) % zv::kTimeOfDayWrap, k);
    if (!o.ended) {
      ++unended;
      continue;
    }
    lengths.push_back(o.ticks);
    (o.leftWon ? leftWins : rightWins) += 1;
  }
  std::sort(lengths.begin(), lengths.end());
  const uint64_t median = lengths.empty() ? 0 : lengths[lengths.size() / 2];
  std::printf(
      "matches %d, passes per tick %d: median %llu ticks (%.1f s), min %llu, max %llu; left wins %d, right wins %d, "
      "unended %d\n",
      n, k, static_cast<unsigned long long>(median), static_cast<double>(median) * zv::kTickCycles / zv::kTimerHz,
      static_cast<unsigned long long>(lengths.empty() ? 0 : lengths.front()),
      static_cast<unsigned long long>(lengths.empty() ? 0 : lengths.back()), leftWins, rightWins, unended);
  return 0;
}
