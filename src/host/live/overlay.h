// The window's own messages (paused, a screenshot and where, a controller,
// online play, a replay's speed), drawn over the picture at the window's
// resolution, after the picture and never into it: the display memory, the
// traces, dumps and 640 x 200 screenshots never hold them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/picture.h"

namespace zv::live {

// A block of text laid out for the window: where it goes and each of its
// pixels as an index into {background, frame, ink}.
struct OverlayLayout {
  enum : uint8_t { kBackground = 0, kFrame = 1, kInk = 2 };
  Rect at;
  int scale = 0;                   // window pixels a font pixel
  std::vector<uint8_t> pixels;     // at.w x at.h, rows top first
  std::vector<std::string> lines;  // as drawn: wrapped, and cut to what fits
};

// Lays out `lines` near the top left corner of `picture` (a rectangle of the
// window). A font pixel is picture.h / 270 window pixels (at least one), or
// fewer where the widest line would not fit across; at one pixel, lines too
// wide are wrapped at spaces (or cut), and lines that do not fit down are
// left off. No lines, or no room: an empty layout.
OverlayLayout LayOutOverlay(const std::vector<std::string>& lines, Rect picture);

// The lines shown and their pixels, ready for either way of drawing the window.
class Overlay {
 public:
  explicit Overlay(uint32_t ink) : ink_(ink) {}
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // The lines to show from now on; true when they differ from those shown,
  // so that the window is to be drawn again in full.
  bool Set(std::vector<std::string> lines);
  bool Empty() const { return lines_.empty(); }
  // Draws over a window-sized 32-bit surface whose picture is at `picture`;
  // adds the rectangle drawn to `rects`.
  void DrawOn(SDL_Surface* target, Rect picture, std::vector<SDL_Rect>& rects);
  // Draws through the renderer, after the picture and before presenting.
  void DrawOn(SDL_Renderer* renderer, Rect picture);

 private:
  const OverlayLayout& LaidOut(Rect picture);
  uint32_t Colour(uint8_t index) const;

  uint32_t ink_;
  std::vector<std::string> lines_;
  OverlayLayout layout_;
  Rect laidFor_{};
  bool laid_ = false;
  SDL_Texture* texture_ = nullptr;
  SDL_Renderer* textureOf_ = nullptr;
  Size textureSize_{};
  bool textureStale_ = true;
};

}  // namespace zv::live
