/*
 * Opens the SDL window and shows the one-bit picture in it, letterboxed, by one of two routes.
 * Open settles the video driver, the window's size and the route, and leaves renderer_ null when
 * the pixels are to be drawn here; Draw branches on that same pointer. The renderer route keeps
 * the picture in a streaming texture and presents the whole window, while the other scales it into
 * the window's surface and sends just the rectangles that were touched. Both work out the
 * picture's rectangle again at each draw, so resizing needs no separate handling. Full screen
 * likewise has two forms, chosen by coverScreen_, which has to be set before the first toggle.
 */
#include "host/live/window.h"

#include <SDL_syswm.h>
#if defined(ZV_WITH_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/live/overlay.h"
#include "host/live/picture_scaler.h"

namespace zv::live {
namespace {

constexpr char kWindowTitle[] = "ZORVANEK";

}  // namespace

// With a scale given, the desktop is ignored, so a caller that needs the window to fit goes
// through FittingScale first. With scale 0, a 1440 x 900 desktop leaves 1296 x 810; that is 4 half
// units across and 3 down, so k is 3 and the window is 960 x 720.
Size DefaultWindowSize(Size desktop, int scale, bool squareAspect) {
  const int unitW = kPictureWidth;
  const int unitH = squareAspect ? kPictureHeight : 480;
  if (scale > 0) return {unitW * scale, unitH * scale};
  // 64-bit, so that multiplying by 9 before dividing cannot overflow.
  const int64_t roomW = static_cast<int64_t>(desktop.w) * 9 / 10;
  const int64_t roomH = static_cast<int64_t>(desktop.h) * 9 / 10;
  // Half steps: k halves of the unit.
  const int64_t k = std::min(roomW * 2 / unitW, roomH * 2 / unitH);
  // k counts halves, so 2 is one whole unit. Anything less goes on to the fitted rectangle below,
  // where the floors of 64 and 48 keep a tiny or zero desktop size from reaching FitRect.
  if (k >= 2) return {static_cast<int>(unitW * k / 2), static_cast<int>(unitH * k / 2)};
  // A desktop smaller than one unit: whatever of that shape fits.
  const Rect r = FitRect(
      {static_cast<int>(std::max<int64_t>(roomW, 64)), static_cast<int>(std::max<int64_t>(roomH, 48))}, unitW, unitH);
  return {r.w, r.h};
}

// Steps down until the window fits the full usable desktop, not the 90 % used for scale 0. On 1366
// x 768, scale 3 (1920 x 1440) and scale 2 (1280 x 960) are both too large, so 1 is returned.
// Scale 1 comes back even if it does not fit, and 0 skips the loop.
int FittingScale(Size desktop, int scale, bool squareAspect) {
  while (scale > 1) {
    const Size size = DefaultWindowSize(desktop, scale, squareAspect);
    if (size.w <= desktop.w && size.h <= desktop.h) break;
    --scale;
  }
  return scale;
}

namespace {

// A variable that is set but empty counts as unset.
bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The video drivers worth trying. Left to itself SDL falls back on its
// offscreen driver, which "opens" a window nobody can see; and its Wayland
// driver complains on stderr when there is no Wayland session at all.
// SDL_VIDEODRIVER, when set, decides instead.
void ChooseVideoDrivers() {
  if (EnvSet("SDL_VIDEODRIVER")) return;
  std::string drivers;
  // SDL tries the names in the order listed, so X11 comes before Wayland when both are present.
  // KMSDRM ends the list without a comma, which also means the hint is not empty when neither
  // session is found.
  if (EnvSet("DISPLAY")) drivers += "x11,";
  if (EnvSet("WAYLAND_DISPLAY") || EnvSet("XDG_RUNTIME_DIR")) drivers += "wayland,";
  drivers += "KMSDRM";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// Meaningful only once SDL video is initialised, since before that there is no current driver. An
// offscreen or dummy driver is accepted when SDL_VIDEODRIVER is set, because it was then asked
// for.
bool InvisibleDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
         !EnvSet("SDL_VIDEODRIVER");
}

// Whether the window is on an X server that draws without a GPU (a
// virtual X server, a remote desktop): one offering none of the extensions
// through which a GPU's drivers render. There SDL's renderers go through a
// software rasteriser, which costs many times the processor time and memory
// of scaling the picture here. SDL_RENDER_DRIVER, when set, chooses a
// renderer instead.
bool OnXServerWithoutGpu(SDL_Window* window) {
  if (EnvSet("SDL_RENDER_DRIVER")) return false;
#if defined(ZV_WITH_X11) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL reads the version to know which layout of the struct the caller was built with, so it must
  // be filled in before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  // One of these extensions is enough to count as having a GPU; the answer is true only when all
  // three are absent.
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return false;
  }
  return true;
#else
  (void)window;
  return false;
#endif
}

// Whether the window is on an X server without a window manager (none
// names itself on the root window). There SDL's full screen asks nobody
// and changes nothing, so the window makes itself cover the screen.
bool WithoutWindowManager(SDL_Window* window) {
#if defined(ZV_WITH_X11) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  // True asks for the atom only if it exists already. None therefore means that no client has used
  // the name on this server, so no window manager can have set the property.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads one item of type WINDOW. If the property is missing or has another type, the call can
  // still succeed but with a count of 0, which is why the count is checked too.
  const bool named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     data != nullptr && count == 1;
  // Xlib allocates the data, and it has to be given back with XFree whether or not the property
  // was usable.
  if (data != nullptr) XFree(data);
  return !named;
#else
  (void)window;
  return false;
#endif
}

// Whether the renderer draws through OpenGL on a software rasteriser (a
// machine without a GPU, or a virtual X server): SDL's own software renderer
// then does the same picture for a fraction of the processor time.
bool OnSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // Six characters are compared so that the OpenGL ES renderers, whose names also begin with
  // "opengl", are covered as well.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  // Looked up through SDL rather than linked, so the program needs no OpenGL library of its own.
  // It is called while the renderer exists, as glGetString needs a current context.
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(getString(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(name, soft) != nullptr) return true;
  }
  return false;
}

}  // namespace

LiveWindow::LiveWindow() = default;

// The hints come before SDL starts, because the driver is chosen during initialisation. Until the
// object exists, a failure has to shut SDL down by hand; from then on, returning nullptr destroys
// the object and its destructor does so.
std::unique_ptr<LiveWindow> LiveWindow::Open(const LiveSettings& settings, std::string& why) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  ChooseVideoDrivers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || InvisibleDriver()) {
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
      why = "cannot open a window: no display (DISPLAY is not set)";
    else if (EnvSet("DISPLAY"))
      why = std::string("cannot open a window on the display \"") + std::getenv("DISPLAY") + "\" (" + SDL_GetError() +
            ")";
    else
      why = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return nullptr;
  }
  std::unique_ptr<LiveWindow> w(new LiveWindow());
  w->squareAspect_ = settings.squareAspect;
  w->lit_ = LitColour(settings.palette);
  w->overlay_ = std::make_unique<Overlay>(w->lit_);

  // These values stand in for the desktop if neither query can fill them.
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const Size desktop{usable.w, usable.h};
  const int scale = FittingScale(desktop, settings.scale, settings.squareAspect);
  if (scale != settings.scale)
    std::fprintf(stderr, "zorvanek: warning: --scale %d does not fit the desktop's %d x %d; scale %d instead\n",
                 settings.scale, desktop.w, desktop.h, scale);
  Size size = DefaultWindowSize(desktop, scale, settings.squareAspect);
  // A size from the settings counts only when no scale is in force. Width and height are capped
  // separately, so the shape may change; the letterboxing absorbs that.
  if (scale == 0 && settings.windowWidth > 0)
    size = {std::min(settings.windowWidth, desktop.w), std::min(settings.windowHeight, desktop.h)};
  w->windowedSize_ = size;

  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  w->window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
  if (w->window_ == nullptr) {
    why = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;  // the destructor lets SDL video go
  }
  // Must come before the toggle below, which reads coverScreen_ to decide how full screen is done.
  w->coverScreen_ = WithoutWindowManager(w->window_);
  if (settings.fullscreen) w->ToggleFullscreen();
  // Keys are keys here, never text.
  SDL_StopTextInput();
  if (OnXServerWithoutGpu(w->window_)) {
    // The window's pixels straight from the X server's shared memory, never
    // through a renderer (SDL would otherwise try OpenGL to decide).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w->scaler_ = std::make_unique<PictureScaler>();
    // Returning from inside this branch leaves renderer_ null, which is what later selects
    // DrawOwnPixels. The first fill and update show a black window before any picture arrives.
    if (SDL_Surface* surface = SDL_GetWindowSurface(w->window_); surface != nullptr) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_UpdateWindowSurface(w->window_);
      return w;
    }
    w->scaler_.reset();  // no pixels to draw into: a renderer, then
  }
  if (!w->OpenRenderer(why)) return nullptr;
  return w;
}

// Tries renderers from the most to the least demanding: accelerated with vsync, then any with
// vsync, then any at all. The window is cleared and presented once so that it starts black.
bool LiveWindow::OpenRenderer(std::string& why) {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ != nullptr && !EnvSet("SDL_RENDER_DRIVER") && OnSoftwareGl(renderer_)) {
    // The first renderer goes before the second is made, since a window can have only one. If the
    // software renderer cannot be created, renderer_ is null and the attempts below carry on.
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    why = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  // Caps the enlargement of the texture in DrawWithRenderer; it stays zero if the query fails.
  if (SDL_GetRendererInfo(renderer_, &info) == 0) maxTexture_ = {info.max_texture_width, info.max_texture_height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

// Also runs on a window that Open gave up half-way, hence the null checks. Things go in reverse
// order of dependence: textures, renderer, window, then SDL itself. SDL_Quit ends every SDL
// subsystem, not just video.
LiveWindow::~LiveWindow() {
  overlay_.reset();  // its texture before the renderer
  if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

// Returns true when the texture was replaced, meaning its contents are undefined and the caller
// must fill it. If creation fails it still returns true with texture_ null, and the next call
// tries again.
bool LiveWindow::MakeTexture(Size pre) {
  if (texture_ != nullptr && texturePre_ == pre) return false;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPictureWidth * pre.w,
                               kPictureHeight * pre.h);
  if (texture_ != nullptr) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
  texturePre_ = pre;
  return true;
}

void LiveWindow::Draw(const Picture& video, bool changed) {
  if (renderer_ != nullptr)
    DrawWithRenderer(video, changed);
  else
    DrawOwnPixels(video, changed);
}

// Without a change the texture still holds the last picture, so it is only copied to the window
// again.
void LiveWindow::DrawWithRenderer(const Picture& video, bool changed) {
  int ow = 0, oh = 0;
  // With high-DPI windows the output can have more pixels than the window's size says, so the
  // renderer is asked first.
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) SDL_GetWindowSize(window_, &ow, &oh);
  const Rect rect = PictureRect({ow, oh}, squareAspect_);
  if (MakeTexture(Prescale(rect, maxTexture_))) changed = true;

  if (changed && texture_ != nullptr) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      // The pitch is in bytes and each pixel takes four, so dividing by 4 gives the row length in
      // pixels, which may exceed the texture's width.
      ExpandPicture(video, texturePre_, lit_, static_cast<uint32_t*>(pixels), pitch / 4);
      SDL_UnlockTexture(texture_);
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // Clearing the whole output is what paints the black bars around the picture.
  SDL_RenderClear(renderer_);
  if (texture_ != nullptr && rect.w > 0 && rect.h > 0) {
    const SDL_Rect dst{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  overlay_->DrawOn(renderer_, rect);
  SDL_RenderPresent(renderer_);
}

// Here a changed picture is the cheap case: the scaler redraws only parts of it. An unchanged one
// means the window itself needs repainting, so everything is drawn.
void LiveWindow::DrawOwnPixels(const Picture& video, bool changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const Size size{surface->w, surface->h};
  // Drawn whole when uncovered, resized or in another colour.
  const bool full = !changed || surface != surface_ || !(size == surfaceSize_) || lit_ != shadedLit_;
  SDL_Surface* target = surface;
  // The scaler writes 32-bit pixels. For a window of another depth they go into shadow_, and are
  // converted when copied across at the end.
  if (surface->format->BytesPerPixel != 4) {
    if (shadow_ == nullptr || shadow_->w != size.w || shadow_->h != size.h) {
      if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (shadow_ == nullptr) return;
    }
    target = shadow_;
  }
  const Rect rect = PictureRect(size, squareAspect_);
  if (full) {
    surface_ = surface;
    surfaceSize_ = size;
    shadedLit_ = lit_;
    // The shades come as ARGB and are repacked in the target's own channel order, so the scaler
    // can store them directly. For example, 0xFF102030 splits into red 0x10, green 0x20 and blue
    // 0x30.
    ShadeRamp shades = ArgbShades(lit_);
    for (uint32_t& shade : shades)
      shade = SDL_MapRGB(target->format, static_cast<uint8_t>(shade >> 16), static_cast<uint8_t>(shade >> 8),
                         static_cast<uint8_t>(shade));
    scaler_->Configure({rect.w, rect.h}, Prescale(rect, {}), shades);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  }

  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  // Rows are stepped in bytes and columns in pixels, hence the two casts. With rect.y 50 and a
  // pitch of 3200, the picture's first row starts 160000 bytes in, plus rect.x pixels.
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                             static_cast<ptrdiff_t>(rect.y) * target->pitch) +
                 rect.x;
  scaler_->Draw(video, full, origin, target->pitch / 4, drawn_);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  // The scaler reports rectangles relative to the picture, while SDL wants them relative to the
  // window, so each is shifted by the picture's corner.
  rects_.clear();
  if (full)
    rects_.push_back({0, 0, size.w, size.h});
  else
    for (const DrawnRect& r : drawn_) rects_.push_back({rect.x + r.x, rect.y + r.y, r.w, r.h});
  // Over whatever parts of the picture were drawn: the messages are drawn
  // again after every picture.
  overlay_->DrawOn(target, rect, rects_);
  if (rects_.empty()) return;
  // Each rectangle is taken by copy because SDL_BlitSurface writes the clipped result back into
  // its destination rectangle, and rects_ is still needed for the update below.
  if (target == shadow_)
    for (SDL_Rect r : rects_) SDL_BlitSurface(shadow_, &r, surface, &r);
  SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

void LiveWindow::SetTitleStatus(const std::string& status) {
  titleStatus_ = status;
  ShowTitle();
}

void LiveWindow::SetTitleNote(const std::string& note) {
  titleNote_ = note;
  ShowTitle();
}

bool LiveWindow::SetOverlay(std::vector<std::string> lines) { return overlay_->Set(std::move(lines)); }

// An empty part is left out together with its dash, so a note without a status reads "ZORVANEK -
// note".
void LiveWindow::ShowTitle() {
  std::string title = kWindowTitle;
  for (const std::string* part : {&titleStatus_, &titleNote_})
    if (!part->empty()) title += " - " + *part;
  SDL_SetWindowTitle(window_, title.c_str());
}

// Measures the same area as the draw routes do: the renderer's output where there is one,
// otherwise the window's size.
Size LiveWindow::PictureSize() const {
  Size out;
  if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, &out.w, &out.h) != 0)
    SDL_GetWindowSize(window_, &out.w, &out.h);
  const Rect rect = PictureRect(out, squareAspect_);
  return {rect.w, rect.h};
}

Size LiveWindow::WindowedSize() const {
  if (Fullscreen()) return windowedSize_;
  Size now;
  SDL_GetWindowSize(window_, &now.w, &now.h);
  return now;
}

bool LiveWindow::Fullscreen() const {
  if (coverScreen_) return covering_;
  // The desktop full-screen flag is made of several bits, one of them shared with ordinary full
  // screen, so the whole mask is compared rather than tested for non-zero.
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// The windowed size is saved on the way in and restored on the way out; WindowedSize relies on
// this while full screen lasts.
void LiveWindow::ToggleFullscreen() {
  if (coverScreen_) {
    covering_ = !covering_;
    SDL_SetWindowBordered(window_, covering_ ? SDL_FALSE : SDL_TRUE);
    // Used as they are if the display's bounds cannot be read: the top left corner and the last
    // recorded windowed size.
    SDL_Rect bounds{0, 0, windowedSize_.w, windowedSize_.h};
    if (covering_) {
      SDL_GetWindowSize(window_, &windowedSize_.w, &windowedSize_.h);
      const int display = SDL_GetWindowDisplayIndex(window_);
      SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    } else {
      // Resized before it is centred, so that the centring works from the restored size.
      SDL_SetWindowSize(window_, windowedSize_.w, windowedSize_.h);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    return;
  }
  if (Fullscreen()) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowedSize_.w, windowedSize_.h);
  } else {
    SDL_GetWindowSize(window_, &windowedSize_.w, &windowedSize_.h);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

// SDL gives 0 for an unknown refresh rate; that and anything else below 24 is taken as 60 Hz,
// which also rules out dividing by zero. At 60 the result is 16,666,666 ns, rounded down.
std::chrono::nanoseconds LiveWindow::RefreshPeriod() const {
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0) display = 0;
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 24) hz = mode.refresh_rate;
  return std::chrono::nanoseconds(1'000'000'000 / hz);
}

}  // namespace zv::live
