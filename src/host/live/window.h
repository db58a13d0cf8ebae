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

#include "host/live/live_settings.h"
#include "host/picture.h"

namespace zv::live {

// The window size to open with: for `scale` N, 640N x 480N (640N x 200N with
// square pixels); for 0, the largest such size, in steps of half of 640 x 480
// (or of 640 x 200), that fits in 90 % of the usable desktop `desktop`.
Size DefaultWindowSize(Size desktop, int scale, bool squareAspect);

// The largest scale from 1 to `scale` whose window fits on the usable
// desktop; 0 stays 0 (fit).
int FittingScale(Size desktop, int scale, bool squareAspect);

class Overlay;
class PictureScaler;
struct DrawnRect;

// The window and how its picture is drawn: by SDL's renderer from a texture
// where there is a GPU, or, on an X server without one, by scaling the
// picture here into the window's own pixels, only the parts that changed.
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
  // The title: "ZORVANEK", then the status if there is one (who is
  // connected), then the note while one is shown.
  void SetTitleStatus(const std::string& status);
  void SetTitleNote(const std::string& note);
  // The window's own messages over the picture (host/live/overlay.h); true
  // when they changed, and the window is then to be drawn again in full.
  bool SetOverlay(std::vector<std::string> lines);
  bool Fullscreen() const;
  // The window's size out of full screen: now, or when full screen began.
  Size WindowedSize() const;
  // One refresh of the display the window is on.
  std::chrono::nanoseconds RefreshPeriod() const;
  // Whether the picture is scaled here rather than by a renderer.
  bool DrawsOwnPixels() const { return renderer_ == nullptr; }
  // The size of the picture's rectangle in the window's pixels.
  Size PictureSize() const;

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
  uint32_t shadedLit_ = 0;  // the lit colour the scaler's shades are of
  SDL_Surface* shadow_ = nullptr;
  std::unique_ptr<PictureScaler> scaler_;
  std::vector<DrawnRect> drawn_;  // the parts of the picture drawn, and the window's rectangles sent
  std::unique_ptr<Overlay> overlay_;
  std::vector<SDL_Rect> rects_;
  Size texturePre_{};
  Size maxTexture_{};
  Size windowedSize_{};
  // Without a window manager full screen is the window covering the screen.
  void ShowTitle();
  std::string titleStatus_, titleNote_;
  bool coverScreen_ = false;
  bool covering_ = false;
  bool squareAspect_ = false;
  uint32_t lit_ = 0xFFFFFFFF;
};

}  // namespace zv::live
