// The picture scaled on the processor, for windows drawn without a GPU: the
// same picture the renderer makes (each picture pixel a block of Prescale()
// texels, the texels filtered linearly onto the picture's rectangle), kept
// from one frame to the next so that a new picture costs only the rows in
// which it differs from the last.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/live/display.h"

namespace zv::live {

// Pixel values from dark (0) to lit (kFullShade), in whatever format the
// target takes.
inline constexpr int kFullShade = 256;
using ShadeRamp = std::array<uint32_t, kFullShade + 1>;

// The ramp from kDark to `lit` (both 0xAARRGGBB), each channel linear.
ShadeRamp ArgbShades(uint32_t lit);

// Rows [first, last) of the rectangle that were drawn.
struct RowSpan {
  int first = 0, last = 0;
};

class PictureScaler {
 public:
  // Scales onto a `rect` of rect.w x rect.h pixels through a texture of
  // `pre` texels a picture pixel; forgets what was drawn.
  void Configure(Size rect, Size pre, const ShadeRamp& shades);

  // Draws `video` into the rectangle at `pixels` (rows `pitch` pixels apart):
  // every row when `full` or after Configure, otherwise only the rows that
  // show a picture row changed since the last call. The rows drawn are put
  // in `spans`, runs merged.
  void Draw(const Picture& video, bool full, uint32_t* pixels, int pitch, std::vector<RowSpan>& spans);

 private:
  // A pixel's two nearest texels, as the picture column (or row) each
  // belongs to, and the weight of the second in 1/kFullShade.
  struct Tap {
    uint16_t first = 0, second = 0;
    uint16_t weight = 0;
  };
  static std::vector<Tap> Taps(int out, int count, int pre);
  void Cover(const Picture& video, int row);
  void DrawRow(const Tap& down, uint32_t* out) const;

  Size rect_{};
  std::vector<Tap> across_, down_;
  // For each picture row, how much of each output column is lit, 0 to
  // kFullShade.
  std::vector<uint16_t> coverage_;
  ShadeRamp shades_{};
  Picture last_{};
  bool drawn_ = false;
};

}  // namespace zv::live
