// Draws the program's icon: the left ship, as the screen shows it (its
// pixels 2.4 times as tall as wide on a 4:3 monitor), white on a black
// rounded square with a few stars. Run by the build:
//   zorvanek_make_icon DIR SIZE...   writes DIR/zorvanek-SIZE.png for each SIZE
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/images.h"
#include "host/live/screenshot.h"

namespace {

constexpr int kImage = 14;            // pointing up and to the right
constexpr double kPixelAspect = 2.4;  // a screen pixel's height over its width
constexpr double kShipShare = 0.74;   // of the icon's side the ship may take
constexpr double kCorner = 0.18;      // radius of the corners, of the side

bool ShipBit(int x, int y) { return (zv::LeftShipSprites[kImage * zv::kShipRows + y] >> (15 - x)) & 1; }

struct Star {
  double x, y, size;
};
constexpr Star kStars[] = {
    {0.16, 0.22, 0.035}, {0.80, 0.14, 0.03}, {0.91, 0.42, 0.04}, {0.22, 0.84, 0.03}, {0.52, 0.93, 0.025}};

std::vector<uint8_t> Draw(int size) {
  // The ship's lit box, in image pixels.
  int x0 = 16, x1 = 0, y0 = 16, y1 = 0;
  for (int y = 0; y < zv::kShipRows; ++y)
    for (int x = 0; x < 16; ++x)
      if (ShipBit(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
  const double shipW = x1 - x0, shipH = (y1 - y0) * kPixelAspect;
  const double scale = kShipShare * size / std::max(shipW, shipH);  // icon pixels per image column
  const double left = (size - shipW * scale) / 2, top = (size - shipH * scale) / 2;

  constexpr int kSub = 8;  // samples across and down each icon pixel
  std::vector<uint8_t> rgba(4 * static_cast<size_t>(size) * size);
  const double radius = kCorner * size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int inside = 0, lit = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double x = px + (sx + 0.5) / kSub, y = py + (sy + 0.5) / kSub;
          // Within the rounded square?
          const double cx = std::clamp(x, radius, size - radius), cy = std::clamp(y, radius, size - radius);
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
          ++inside;
          const double ix = (x - left) / scale + x0, iy = (y - top) / (scale * kPixelAspect) + y0;
          bool on = ix >= x0 && ix < x1 && iy >= y0 && iy < y1 && ShipBit(static_cast<int>(ix), static_cast<int>(iy));
          for (const Star& s : kStars)
            on = on || (std::fabs(x / size - s.x) < s.size / 2 && std::fabs(y / size - s.y) < s.size / 2);
          if (on) ++lit;
        }
      }
      uint8_t* p = rgba.data() + 4 * (static_cast<size_t>(py) * size + px);
      constexpr int kAll = kSub * kSub;
      // Lit samples over black, as the share of the pixel's covered part.
      const int grey = inside == 0 ? 0 : (255 * lit + inside / 2) / inside;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(grey);
      p[3] = static_cast<uint8_t>((255 * inside + kAll / 2) / kAll);
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zorvanek_make_icon DIR SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "zorvanek_make_icon: bad size %s\n", argv[i]);
      return 2;
    }
    const std::string path = std::string(argv[1]) + "/zorvanek-" + std::to_string(size) + ".png";
    std::remove(path.c_str());
    std::string why;
    if (!zv::live::WritePng(path, zv::live::PngFormat::Rgba8, size, size, Draw(size), why)) {
      std::fprintf(stderr, "zorvanek_make_icon: %s\n", why.c_str());
      return 1;
    }
  }
  return 0;
}
