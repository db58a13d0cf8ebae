#include "app/entry.h"

#include <cstdio>
#include <string>

namespace zv {

namespace {

int Fail(const std::string& line, int status) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}

}  // namespace

int ZorvanekMain(int argc, const char* const* argv, WindowRun runInWindow) {
  const ParsedOptions parsed = ParseOptions(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "%s\n%s\n", parsed.error.c_str(), std::string(UsageLine()).c_str());
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("zorvanek " ZV_VERSION);
    return 0;
  }
  RunSettings run;
  std::string error;
  if (!ResolveSettings(options, run, error)) return Fail(error, 2);
  if (options.headless) {
    const int status = RunHeadless(options, run, error);
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return status;
  }
  return runInWindow(options, run);
}

}  // namespace zv
