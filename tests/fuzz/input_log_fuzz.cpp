// Fuzz target: any bytes as an input log. A log the reader refuses must be
// refused with a message naming its line; a log it takes must run, and must
// read back as the same log once written out again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/replay.h"
#include "host/input_log.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "input_log_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Enough ticks to get into a match and through some of it; fewer at high
// pass rates, where a tick costs up to a thousand match-loop passes.
uint64_t TickLimit(int passesPerTick) { return passesPerTick <= 16 ? 2000 : 2000 * 16 / passesPerTick; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zv::InputLog log;
  std::string error;
  if (!zv::ParseInputLog(text, "fuzz.log", log, error)) {
    // "fuzz.log:LINE: what was expected", on one line.
    const size_t colon = error.find(':', 9);
    if (error.rfind("fuzz.log:", 0) != 0 || colon == std::string::npos || colon == 9 ||
        error.find_first_not_of("0123456789", 9) != colon || error.find('\n') != std::string::npos)
      Fault("a refusal that does not name its line", error);
    return 0;
  }
  zv::Replay(log, TickLimit(log.passesPerTick.value_or(1)), {});

  const std::string written = zv::FormatInputLog(log);
  zv::InputLog again;
  if (!zv::ParseInputLog(written, "written.log", again, error)) Fault("a written log that does not read back", error);
  if (!(again == log)) Fault("a written log that reads back as another log", written);
  if (zv::FormatInputLog(again) != written) Fault("a log that is written differently the second time", written);
  return 0;
}
