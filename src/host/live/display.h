// The window and its picture: the 640 x 200 one-bit display memory drawn as
// a 4:3 picture (or with square pixels), letterboxed in a window of any size.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "host/live_settings.h"
#include "machine/machine.h"

namespace zv::live {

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

// Where the picture goes in a drawable of `out` pixels: the largest 4:3
// rectangle, centred; with `squareAspect` the largest whole multiple of
// 640 x 200 (or, in a drawable smaller than that, the largest 16:5 rectangle).
Rect PictureRect(Size out, bool squareAspect);

// How many texture pixels each picture pixel becomes, across and down, before
// the renderer scales the texture smoothly onto `rect`: the whole part of the
// final scale, so that every row and column comes out the same size.
Size Prescale(Rect rect, Size maxTexture);

// The window size to open with: for `scale` N, 640N x 480N (640N x 200N with
// square pixels); for 0, the largest such size, in steps of half of 640 x 480
// (or of 640 x 200), that fits in 90 % of the usable desktop `desktop`.
Size DefaultWindowSize(Size desktop, int scale, bool squareAspect);

// 0xAARRGGBB of a lit pixel.
uint32_t LitColour(int palette);
inline constexpr uint32_t kDark = 0xFF000000;

// Draws the display memory into `pixels` (rows of `pitch` 32-bit pixels),
// each picture pixel as a block of `pre.w` x `pre.h`.
void ExpandPicture(const Picture& video, Size pre, uint32_t lit, uint32_t* pixels, int pitch);

class PictureScaler;
struct RowSpan;

// The window and how its picture is drawn: by SDL's renderer from a texture
// where there is a GPU, or, on an X server without one, by scaling the
// picture here into the window's own pixels, only the rows that changed.
// Lives on the main thread.
class LiveWindow {
 public:
  // Initialises SDL video and opens the window "ZORVANEK"; on failure gives
  // nullptr and the reason in `why`.
  static std::unique_ptr<LiveWindow> Open(const LiveSettings& settings, std::string& why);
  ~LiveWindow();
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  // Draws `video` letterboxed and presents it at the next refresh. Without
  // `changed` (the window was uncovered or resized) the whole window is
  // drawn again.
  void Draw(const Picture& video, bool changed);
  void ToggleFullscreen();
  bool Fullscreen() const;
  void SetTitle(const std::string& title);
  // One refresh of the display the window is on.
  std::chrono::nanoseconds RefreshPeriod() const;
  // Whether the picture is scaled here rather than by a renderer.
  bool DrawsOwnPixels() const { return renderer_ == nullptr; }

 private:
  LiveWindow();
  bool OpenRenderer(std::string& why);
  bool MakeTexture(Size pre);
  void DrawWithRenderer(const Picture& video, bool changed);
  void DrawOwnPixels(const Picture& video, bool changed);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Drawing without a renderer: the window's pixels as last seen (a new
  // size brings new ones), a 32-bit copy where the window's pixels are not
  // 32-bit, and the scaler.
  SDL_Surface* surface_ = nullptr;
  Size surfaceSize_{};
  SDL_Surface* shadow_ = nullptr;
  std::unique_ptr<PictureScaler> scaler_;
  std::vector<RowSpan> spans_;  // the rows drawn, and the window's rectangles sent
  std::vector<SDL_Rect> rects_;
  Size texturePre_{};
  Size maxTexture_{};
  Size windowedSize_{};
  bool squareAspect_ = false;
  uint32_t lit_ = 0xFFFFFFFF;
};

}  // namespace zv::live
