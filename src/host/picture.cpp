/*
 * Works out where the picture goes and draws it enlarged. The steps chain: PictureRect gives the
 * rectangle, Prescale turns that into a whole block size, and ExpandPicture fills a texture with
 * blocks of that size. Nothing is kept between calls.
 */
#include "host/picture.h"

#include <algorithm>
#include <cstring>

namespace zv {
namespace {

// Beyond these the texture grows without the picture getting any sharper.
constexpr int kMaxPrescaleAcross = 3;
constexpr int kMaxPrescaleDown = 8;

Rect Centred(Size out, int w, int h) { return {(out.w - w) / 2, (out.h - h) / 2, w, h}; }

}  // namespace

Rect FitRect(Size out, int aw, int ah) {
  if (out.w <= 0 || out.h <= 0) return {};
  // Compares the two shapes by cross products, in 64 bits against overflow. For 1920 x 1080 at
  // 4:3, 5760 >= 4320, so the height limits and the width is (4320 + 1) / 3 = 1440.
  if (static_cast<int64_t>(out.w) * ah >= static_cast<int64_t>(out.h) * aw) {
    const int w = static_cast<int>((static_cast<int64_t>(out.h) * aw + ah / 2) / ah);
    return Centred(out, std::min(w, out.w), out.h);
  }
  const int h = static_cast<int>((static_cast<int64_t>(out.w) * ah + aw / 2) / aw);
  return Centred(out, out.w, std::min(h, out.h));
}

Rect PictureRect(Size out, bool squareAspect) {
  if (!squareAspect) return FitRect(out, 4, 3);
  // 1920 x 1080 has room for 3 across and 5 down, so k is 3.
  const int k = std::min(out.w / kPictureWidth, out.h / kPictureHeight);
  if (k >= 1) return Centred(out, kPictureWidth * k, kPictureHeight * k);
  return FitRect(out, kPictureWidth, kPictureHeight);
}

Size Prescale(Rect rect, Size maxTexture) {
  int across = std::clamp(rect.w / kPictureWidth, 1, kMaxPrescaleAcross);
  int down = std::clamp(rect.h / kPictureHeight, 1, kMaxPrescaleDown);
  // A limit of 0 means none is known. The factor stays at least 1 even if the limit is below the
  // picture's own size.
  if (maxTexture.w > 0) across = std::max(1, std::min(across, maxTexture.w / kPictureWidth));
  if (maxTexture.h > 0) down = std::max(1, std::min(down, maxTexture.h / kPictureHeight));
  return {across, down};
}

uint32_t LitColour(int palette) {
  switch (palette) {
    case 1: return 0xFF33FF33;  // green, a P1 phosphor
    case 2: return 0xFFFFB000;  // amber
    default: return 0xFFFFFFFF;
  }
}

void ExpandPicture(const Picture& video, Size pre, uint32_t lit, uint32_t* pixels, int pitch) {
  const int width = kPictureWidth * pre.w;
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint8_t* src = video.data() + VideoRowOffset(y);
    // `pitch` counts pixels, not bytes, and must be at least `width`.
    uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pre.h * pitch;
    uint32_t* out = row;
    for (int b = 0; b < kRowBytes; ++b) {
      const uint8_t bits = src[b];
      // The top bit is the leftmost pixel.
      for (int bit = 7; bit >= 0; --bit) {
        const uint32_t colour = (bits >> bit) & 1 ? lit : kDark;
        for (int i = 0; i < pre.w; ++i) *out++ = colour;
      }
    }
    for (int r = 1; r < pre.h; ++r)
      std::memcpy(row + static_cast<ptrdiff_t>(r) * pitch, row, sizeof(uint32_t) * static_cast<size_t>(width));
  }
}

}  // namespace zv
