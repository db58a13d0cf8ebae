// zorvanek: the command a player types. Headless runs (replays, tests, a
// headless online peer) run here, in a program that links no window, sound
// or X library; a run that asks for a window becomes the window program
// (src/app/main.cpp) by exec, with the same command line, process and
// standard streams, before anything of the run is done.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/entry.h"
#include "host/key_names.h"

namespace {

// This program's own folder, from the kernel rather than from argv[0] or the
// environment, so that nothing from outside chooses the program run.
std::string OwnFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// The window program: installed, in its folder relative to this one's
// (ZV_WINDOW_PROGRAM_DIR, from the install's layout); in a build tree, beside
// this one.
int RunWindowProgram(char** argv) {
  const std::string own = OwnFolder();
  if (own.empty()) {
    std::fprintf(stderr, "zorvanek: cannot find the window program: /proc/self/exe: %s\n", std::strerror(errno));
    return 1;
  }
  std::string tried;
  for (const std::string& folder : {own + ZV_WINDOW_PROGRAM_DIR "/", own}) {
    const std::string program = folder + ZV_WINDOW_PROGRAM;
    if (access(program.c_str(), X_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + program;
      continue;
    }
    execv(program.c_str(), argv);
    std::fprintf(stderr, "zorvanek: cannot start the window program %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "zorvanek: the window program is missing (looked for %s)\n", tried.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  zv::WindowHost window;
  window.handOff = [argv] { return RunWindowProgram(argv); };
  window.keyPlace = zv::KeyPlaceByName;
  return zv::ZorvanekMain(argc, argv, window);
}
