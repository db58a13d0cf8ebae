// The picture scaled on the processor, for windows drawn without a GPU: the
// same picture the renderer makes (each picture pixel a block of Prescale()
// texels, the texels filtered linearly onto the picture's rectangle), kept
// from one frame to the next so that a new picture costs only the parts of
// its rows in which it differs from the last.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/picture.h"

namespace zv::live {

// Pixel values from dark (0) to lit (kFullShade), in whatever format the
// target takes.
inline constexpr int kFullShade = 256;
using ShadeRamp = std::array<uint32_t, kFullShade + 1>;

// The ramp from kDark to `lit` (both 0xAARRGGBB), each channel linear.
ShadeRamp ArgbShades(uint32_t lit);

// A rectangle of the picture's rectangle that was drawn: columns [x, x + w)
// of rows [y, y + h).
struct DrawnRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const DrawnRect&) const = default;
};

class PictureScaler {
 public:
  // Scales onto a `rect` of rect.w x rect.h pixels through a texture of
  // `pre` texels a picture pixel; forgets what was drawn.
  void Configure(Size rect, Size pre, const ShadeRamp& shades);

  // Draws `video` into the rectangle at `pixels` (rows `pitch` pixels apart):
  // all of it when `full` or after Configure, otherwise only the pixels that
  // show a part of a picture row changed since the last call (a changed row
  // whole where most of it changed). The rectangles drawn are put in
  // `rects`, in order of their rows; rows drawn alike are one rectangle.
  void Draw(const Picture& video, bool full, uint32_t* pixels, int pitch, std::vector<DrawnRect>& rects);

 private:
  // A pixel's two nearest texels, as the picture column (or row) each
  // belongs to, and the weight of the second in 1/kFullShade.
  struct Tap {
    uint16_t first = 0, second = 0;
    uint16_t weight = 0;
    bool operator==(const Tap&) const = default;
  };
  // Output columns [from, to).
  struct Columns {
    int from = 0, to = 0;
    bool operator==(const Columns&) const = default;
  };
  static std::vector<Tap> Taps(int out, int count, int pre);
  void FindChanges(const Picture& video, int row);
  void Cover(const Picture& video, int row, int fromByte, int toByte);
  void DrawRow(const Tap& down, uint32_t* out, Columns columns) const;
  static void Unite(const std::vector<Columns>& a, const std::vector<Columns>& b, std::vector<Columns>& out);

  Size rect_{};
  std::vector<Tap> across_, down_;
  // The output columns that show each byte of a picture row.
  std::array<Columns, kRowBytes> byteColumns_{};
  // For each picture row, how much of each output column is lit, 0 to
  // kFullShade.
  std::vector<uint16_t> coverage_;
  // Where every weight across is 0 and each byte of a row makes the same
  // `byteWidth_` columns: the coverage of those columns for each byte value.
  std::vector<uint16_t> byteCoverage_;
  int byteWidth_ = 0;
  ShadeRamp shades_{};
  Picture last_{};
  bool drawn_ = false;
  // This frame's changed output columns of each picture row, and scratch for
  // an output row's.
  std::array<std::vector<Columns>, kPictureHeight> changed_;
  std::vector<Columns> rowColumns_, previousColumns_;
};

}  // namespace zv::live
