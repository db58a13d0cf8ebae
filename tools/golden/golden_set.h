// The golden replays: whole runs of the program kept as input logs with what
// they must give, tick by tick. For every golden NAME in the data directory:
//
//   NAME.log        the input log; two comment lines define the golden:
//                     # golden-ticks: N        (how many ticks it runs at most)
//                     # golden-covers: A B ... (what it is there to show; see
//                                               FeatureNames, checked on replay)
//   NAME.digest     one line per tick, "tick traceHash pictureHash" (FNV-1a 64
//                   in hex of the trace line and of the PBM picture), then
//                   "end TICKS limit" or "end TICKS exit STATUS"
//   NAME.detail.gz  the expected trace lines and pictures themselves, coded
//                   as changes from the tick before, to explain a difference
//
// Used by the golden test, the golden tool and the proof script's builds.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/input_log.h"
#include "host/trace.h"

namespace zv::golden {

struct Definition {
  std::string name;
  InputLog log;
  uint64_t ticks = 0;
  std::vector<std::string> covers;
};

// The names of the goldens in `dir` (every NAME.log), sorted.
std::vector<std::string> ListGoldens(const std::string& dir);

bool LoadDefinition(const std::string& dir, const std::string& name, Definition& out, std::string& error);

// What a run shows, by name: "robot-left", "robot-right", "human-left",
// "human-right", "open", "planet", "gravity", "planet+gravity" (the world of a
// match), "hyperspace", "hyper-during-explosion", "ship-destroyed",
// "pause-match", "pause-attract", "sound-toggle", "f1-ends-match",
// "program-end".
const std::vector<std::string>& FeatureNames();

// Replays the golden's log and writes NAME.digest and NAME.detail.gz. Fails
// (and writes nothing) when the run does not show every feature the
// definition claims. `summary` gets a line about the run.
bool Record(const Definition& def, const std::string& dir, std::string& summary, std::string& error);

struct CheckResult {
  bool ok = false;
  uint64_t ticks = 0;                      // ticks compared
  std::string message;                     // on failure: what differs, and where the pictures went
  uint64_t rollbacks = 0, ticksRerun = 0;  // with a sync test
};

// Replays the golden and compares it with its digest. On a difference the
// actual and expected pictures of the first differing tick and their
// exclusive-or are written as PBMs into `outDir`/NAME/.
// With `syncTest` R, the replay is a sync test (see Replay): every match goes
// back R ticks at each pass point, and a re-run that differs fails it too.
CheckResult Check(const Definition& def, const std::string& dir, const std::string& outDir, int syncTest = 0);

using ::zv::TraceFields;

}  // namespace zv::golden
