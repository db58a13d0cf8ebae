// The program's entry, as main calls it: the command line read and the run
// it asks for.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/settings_file.h"
#include "app/session.h"

namespace zv {

// Runs the program in a window; gives the exit status. The executable's own,
// the one part of the entry that needs the window host.
using WindowRun = int (*)(const Options& options, const RunSettings& run);

// What the executable hands the entry: the window run, and the place of a
// keyboard key by its name, for the settings file's [keys] section.
struct WindowHost {
  WindowRun run = nullptr;
  std::function<int(std::string_view)> keyPlace;
  // Set where the window run is another program's: a run that asks for a
  // window is handed to it as soon as the command line is read, before
  // anything of the run is done. Returns only when that failed, with the
  // status to exit with.
  std::function<int()> handOff = nullptr;
  // The window program's: shows an error that ends a window run where a
  // player started from a menu sees it (standard error has it already).
  std::function<void(const std::string&)> showError = nullptr;
};

// Reads the settings file and the command line and prints the help or the
// version, or runs the program headless or (through `window`) in a window;
// gives the exit status. Errors go to standard error, one line each.
int ZorvanekMain(int argc, const char* const* argv, const WindowHost& window);

}  // namespace zv
