// The program's entry, as main calls it: the command line read and the run
// it asks for.
#pragma once

#include "app/options.h"
#include "app/session.h"

namespace zv {

// Runs the program in a window; gives the exit status. The executable's own,
// the one part of the entry that needs the window host.
using WindowRun = int (*)(const Options& options, const RunSettings& run);

// Reads the command line and prints the help or the version, or runs the
// program headless or (through `runInWindow`) in a window; gives the exit
// status. Errors go to standard error, one line each.
int ZorvanekMain(int argc, const char* const* argv, WindowRun runInWindow);

}  // namespace zv
