// Times the whole path a player feels: from a key event at the X server to
// the first picture on screen that shows its effect.
//
//   key_to_picture WINDOW KEY X Y W H PRESSES
//
// For each press: the area W x H at X, Y of the window is read back, KEY is
// pressed with xdotool (a real X key event, through the server's test
// extension), and the area is read back again and again until it differs.
// The clock starts when this program's own connection receives the key
// event (it listens to the window's key events too) and stops at the first
// read-back that shows the change; then the key is released and the next
// press follows 150 to 350 ms later, so that presses fall at every phase of
// the game's tick. Prints one line per press (microseconds) and a summary.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs `xdotool ACTION KEY` and waits for it.
bool Xdotool(const char* action, const char* key) {
  char prog[] = "xdotool";
  std::string a = action, k = key;
  char* argv[] = {prog, a.data(), k.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Area {
  Display* display;
  Window window;
  int x, y, w, h;

  std::vector<unsigned long> Read() const {
    std::vector<unsigned long> pixels;
    XImage* image =
        XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) pixels.push_back(XGetPixel(image, col, row));
    XDestroyImage(image);
    return pixels;
  }
};

// True once a key press event for the window has come in on our connection.
bool KeyPressSeen(Display* display) {
  bool seen = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress) seen = true;
  }
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: key_to_picture WINDOW KEY X Y W H PRESSES\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "key_to_picture: no X display\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const char* key = argv[2];
  const Area area{display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
  const int presses = std::atoi(argv[7]);
  if (area.w <= 0 || area.h <= 0 || presses <= 0) {
    std::fprintf(stderr, "key_to_picture: the area and the number of presses must be positive\n");
    return 2;
  }
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
  XSync(display, False);

  std::vector<double> micros;
  int missed = 0;
  unsigned spacing = 12345;
  for (int i = 0; i < presses; ++i) {
    spacing = spacing * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + (spacing >> 16) % 201));
    KeyPressSeen(display);  // what came before this press
    const std::vector<unsigned long> before = area.Read();
    if (!Xdotool("keydown", key)) {
      std::fprintf(stderr, "key_to_picture: xdotool failed\n");
      return 1;
    }
    // The key event was delivered before xdotool ended; look for it, then
    // for the picture.
    Clock::time_point pressed{};
    bool changed = false;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < giveUp) {
      if (pressed == Clock::time_point{} && KeyPressSeen(display)) pressed = Clock::now();
      if (pressed != Clock::time_point{} && area.Read() != before) {
        changed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const Clock::time_point shown = Clock::now();
    Xdotool("keyup", key);
    if (!changed) {
      ++missed;
      continue;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(shown - pressed).count());
    std::printf("press %d %.0f\n", i + 1, micros.back());
  }
  XCloseDisplay(display);
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) {
    std::printf("no press showed on screen (%d missed)\n", missed);
    return 1;
  }
  std::printf("presses %zu: median %.1f ms, worst %.1f ms, best %.1f ms; missed %d\n", micros.size(),
              micros[micros.size() / 2] / 1000, micros.back() / 1000, micros.front() / 1000, missed);
  return 0;
}
