// A stand-in program for the window host, for host_keys.sh and
// host_picture.sh: `host_driver window RECORD [options]` runs a test picture
// in the window and writes every key byte the machine delivered to RECORD;
// `host_driver pattern [inverted]` prints that picture as a PBM.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "host/live/live_host.h"
#include "host/live/live_run.h"
#include "host/live/window.h"
#include "machine/machine.h"

namespace {

using namespace zv;
using namespace zv::live;

// A picture whose every pixel is known: a left-half block on the top
// quarter, a hashed field below, and a one-pixel frame round the edge.
bool PatternPixel(int x, int y) {
  if (x == 0 || y == 0 || x == 639 || y == 199) return true;
  if (y < 50) return x < 320;
  if (y < 60) return false;
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (h & 1) != 0;
}

// With `inverted`, the lower half of the picture turned over: a change to
// some rows only, as most of a game's pictures are.
bool ShownPixel(int x, int y, bool inverted) { return PatternPixel(x, y) != (inverted && y >= 100); }

void DrawPattern(std::array<uint8_t, kVideoBytes>& video, bool inverted) {
  video.fill(0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (ShownPixel(x, y, inverted))
        video[VideoRowOffset(y) + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

struct FakeGame {
  Machine& machine;
  bool escape = false;
  bool inverted = false;
  bool dirty = true;
  static void OnKey(void* p) {
    auto* g = static_cast<FakeGame*>(p);
    const uint8_t b = g->machine.ReadScanByte();
    if (b == 0x01) g->escape = true;
    if (b == 0x39) {  // Space: the lower half turns over
      g->inverted = !g->inverted;
      g->dirty = true;
    }
  }
  static void OnTick(void*) {}
};

int Window(int argc, char** argv) {
  LiveSettings settings;
  const std::string record = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--square")
      settings.squareAspect = true;
    else if (a == "--fullscreen")
      settings.fullscreen = true;
    else if (a == "--no-laptop-keys")
      settings.laptopKeys = false;
    else if (a.rfind("--scale=", 0) == 0)
      settings.scale = std::atoi(a.c_str() + 8);
    else if (a.rfind("--palette=", 0) == 0)
      settings.palette = std::atoi(a.c_str() + 10);
    else {
      std::fprintf(stderr, "host_driver: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::string why;
  auto host = OpenLiveHost(settings, why);
  if (!host) {
    HeadlessHost none;
    none.displayPresent = false;
    Machine machine(none, 0);
    if (!machine.ProbeVideoMemory()) machine.DosPrintString("no display");
    std::fprintf(stderr, "host_driver: %s\n", why.c_str());
    return 1;
  }
  std::vector<KeyEvent> delivered;
  const int status = RunLive(*host, [&](Host& h) {
    Machine machine(h, 0);
    machine.recordKeys = true;
    FakeGame game{machine};
    machine.SetKeyHandler(&FakeGame::OnKey, &game);
    machine.SetTickHandler(&FakeGame::OnTick, &game);
    machine.SetVideoMode(6);
    int result = 0;
    try {
      while (!game.escape) {
        if (game.dirty) {
          DrawPattern(machine.video, game.inverted);
          game.dirty = false;
        }
        machine.SpendToNextPass();
      }
    } catch (const ModeJump& jump) {
      result = jump.target == Entry::Shutdown ? 3 : 4;  // 3: the window was closed
    }
    delivered = machine.recorded;
    return result;
  });
  std::ofstream out(record);
  for (const KeyEvent& k : delivered) {
    char line[48];
    std::snprintf(line, sizeof line, "%llu %02X\n", static_cast<unsigned long long>(k.stamp), k.byte);
    out << line;
  }
  std::fprintf(stderr, "host_driver: %s\n", FormatLiveStats(host->Stats()).c_str());
  std::fprintf(stderr, "host_driver: fullscreen %d\n", host->window()->Fullscreen() ? 1 : 0);
  std::fprintf(stderr, "host_driver: own pixels %d\n", host->window()->DrawsOwnPixels() ? 1 : 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "window") == 0) return Window(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "pattern") == 0) {
    // The test picture as a PBM (lit pixels white, bit 0), for comparing screenshots against.
    std::printf("P1\n640 200\n");
    const bool inverted = argc >= 3 && std::strcmp(argv[2], "inverted") == 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 640; ++x) std::putchar(ShownPixel(x, y, inverted) ? '0' : '1');
      std::putchar('\n');
    }
    return 0;
  }
  std::fprintf(stderr, "usage: host_driver window RECORD [options] | pattern [inverted]\n");
  return 2;
}
