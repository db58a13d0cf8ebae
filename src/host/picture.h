// The 640 x 200 one-bit picture as the hosts show it: where a 4:3 picture
// (or one of square pixels) goes in an area of any size, how many pixels a
// picture pixel becomes before smooth scaling so that every row comes out
// the same height, the monitor colours, and the picture drawn as pixels.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/screen.h"
#include "machine/machine.h"

namespace zv {

inline constexpr int kPictureWidth = kScreenWidth;
inline constexpr int kPictureHeight = kScreenHeight;

using Picture = std::array<uint8_t, kVideoBytes>;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// The largest rectangle of shape aw:ah inside `out`, centred.
Rect FitRect(Size out, int aw, int ah);

// Where the picture goes in a drawable of `out` pixels: the largest 4:3
// rectangle, centred; with `squareAspect` the largest whole multiple of
// 640 x 200 (or, in a drawable smaller than that, the largest 16:5 rectangle).
Rect PictureRect(Size out, bool squareAspect);

// How many texture pixels each picture pixel becomes, across and down, before
// the renderer scales the texture smoothly onto `rect`: the whole part of the
// final scale, so that every row and column comes out the same size.
Size Prescale(Rect rect, Size maxTexture);

// 0xAARRGGBB of a lit pixel.
uint32_t LitColour(int palette);
inline constexpr uint32_t kDark = 0xFF000000;

// Draws the display memory into `pixels` (rows of `pitch` 32-bit pixels),
// each picture pixel as a block of `pre.w` x `pre.h`.
void ExpandPicture(const Picture& video, Size pre, uint32_t lit, uint32_t* pixels, int pitch);

}  // namespace zv
