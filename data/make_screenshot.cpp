// Draws the screenshot the AppStream metadata shows: the program's own F12
// picture of the player's 4:3 view in the window's default colours, taken
// from a headless replay right after one tick. Run by the build:
//   zorvanek_make_screenshot LOG TICK FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/options.h"
#include "app/replay.h"
#include "host/input_log.h"
#include "host/picture.h"
#include "host/live/screenshot.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "zorvanek_make_screenshot: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zorvanek_make_screenshot LOG TICK FILE\n");
    return 2;
  }
  std::string why;
  zv::InputLog log;
  if (!zv::ReadInputLog(argv[1], log, why)) return Fail(why);
  char* end = nullptr;
  const unsigned long long tick = std::strtoull(argv[2], &end, 10);
  if (tick == 0 || *end != '\0') return Fail(std::string("bad tick ") + argv[2]);

  zv::Picture shown{};
  const zv::ReplayResult run = zv::Replay(log, tick, [&](uint64_t t, const zv::Game&, const zv::VideoMemory& video) {
    if (t == tick) shown = video;
  });
  if (run.ticks < tick) return Fail("the program ended at tick " + std::to_string(run.ticks));

  const std::string path = argv[3];
  std::remove(path.c_str());
  const zv::Options defaults;
  const zv::live::RgbImage view =
      zv::live::PlayerView(shown, /*squareAspect=*/false, zv::LitColour(static_cast<int>(defaults.palette)));
  if (!zv::live::WritePng(path, zv::live::PngFormat::Rgb8, view.width, view.height, view.rgb, why)) return Fail(why);
  return 0;
}
