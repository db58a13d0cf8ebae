/*
 * Turns lines of text into a small framed box and puts it at the picture's top left corner. Layout
 * yields one colour index per pixel, and the two ways of drawing, onto a surface or through a
 * renderer, both read that same buffer. Laying out waits for a draw, since only then is the
 * picture's rectangle known, and is kept until the text or the rectangle changes. The renderer's
 * texture is a further copy with its own stale mark.
 */
#include "host/live/overlay.h"

#include <algorithm>
#include <cstring>

#include "host/live/overlay_font.h"

namespace zv::live {
namespace {

// In font pixels: a character's advance, a line's, the room inside the
// frame, and the gap between the picture's corner and the box.
constexpr int kAdvance = kGlyphColumns + 1, kLineHeight = kGlyphRows + 2, kPad = 3, kMargin = 4;
// Sets the starting scale: a picture 1080 rows high gives 4, and one below 540 gives 1.
constexpr int kPictureRowsPerFontPixel = 270;

// The gap after the last character is not needed, hence the - 1; BoxHeight drops the last line's
// two gap rows likewise.
int BoxWidth(size_t chars, int scale) { return (static_cast<int>(chars) * kAdvance - 1 + 2 * kPad) * scale; }
int BoxHeight(size_t lines, int scale) { return (static_cast<int>(lines) * kLineHeight - 2 + 2 * kPad) * scale; }

// Splits `line` into pieces of at most `width` characters, at spaces where it can.
void Wrap(const std::string& line, size_t width, std::vector<std::string>& out) {
  std::string rest = line;
  while (rest.size() > width) {
    // The search includes index `width`, so a word that ends exactly at the limit stays whole.
    // With width 10, "replay ended: press" gives "replay", "ended:" and "press".
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    out.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  }
  out.push_back(rest);
}

}  // namespace

OverlayLayout LayOutOverlay(const std::vector<std::string>& lines, Rect picture) {
  OverlayLayout out;
  if (lines.empty()) return out;
  size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const int roomW = picture.w - 2 * kMargin, roomH = picture.h - 2 * kMargin;
  // A smaller scale is preferred to wrapping: the loop stops once the widest line fits, so lines
  // are split only at scale 1.
  int scale = std::max(1, picture.h / kPictureRowsPerFontPixel);
  while (scale > 1 && BoxWidth(widest, scale) + 2 * kMargin * scale > picture.w) --scale;
  // BoxWidth solved for the number of characters. The test below also keeps a negative count from
  // becoming a huge size_t.
  const int fitsAcross = (roomW / scale - 2 * kPad + 1) / kAdvance;
  if (fitsAcross < 1) return out;
  for (const std::string& line : lines) Wrap(line, static_cast<size_t>(fitsAcross), out.lines);
  const int fitsDown = (roomH / scale - 2 * kPad + 2) / kLineHeight;
  if (fitsDown < 1) {
    out.lines.clear();
    return out;
  }
  // Lines that don't fit are dropped from the end.
  if (out.lines.size() > static_cast<size_t>(fitsDown)) out.lines.resize(static_cast<size_t>(fitsDown));
  // Measured again because wrapped pieces can be shorter than the line they came from, and the box
  // should hug them.
  widest = 0;
  for (const std::string& line : out.lines) widest = std::max(widest, line.size());

  out.scale = scale;
  out.at = {picture.x + kMargin * scale, picture.y + kMargin * scale, BoxWidth(widest, scale),
            BoxHeight(out.lines.size(), scale)};
  const auto w = static_cast<size_t>(out.at.w);
  out.pixels.assign(w * static_cast<size_t>(out.at.h), OverlayLayout::kBackground);
  for (int x = 0; x < out.at.w; ++x) {
    out.pixels[static_cast<size_t>(x)] = OverlayLayout::kFrame;
    out.pixels[(static_cast<size_t>(out.at.h) - 1) * w + static_cast<size_t>(x)] = OverlayLayout::kFrame;
  }
  for (int y = 0; y < out.at.h; ++y) {
    out.pixels[static_cast<size_t>(y) * w] = OverlayLayout::kFrame;
    out.pixels[static_cast<size_t>(y) * w + w - 1] = OverlayLayout::kFrame;
  }
  for (size_t l = 0; l < out.lines.size(); ++l) {
    const int top = (kPad + static_cast<int>(l) * kLineHeight) * scale;
    for (size_t c = 0; c < out.lines[l].size(); ++c) {
      const Glyph& glyph = GlyphOf(out.lines[l][c]);
      const int left = (kPad + static_cast<int>(c) * kAdvance) * scale;
      for (int r = 0; r < kGlyphRows; ++r)
        for (int col = 0; col < kGlyphColumns; ++col) {
          // The leftmost column is the highest of the row's kGlyphColumns low bits.
          if (((glyph[static_cast<size_t>(r)] >> (kGlyphColumns - 1 - col)) & 1) == 0) continue;
          for (int dy = 0; dy < scale; ++dy) {
            uint8_t* row = out.pixels.data() + static_cast<size_t>(top + r * scale + dy) * w;
            std::memset(row + left + col * scale, OverlayLayout::kInk, static_cast<size_t>(scale));
          }
        }
    }
  }
  return out;
}

Overlay::~Overlay() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
}

// True only when the text differs, so a caller can offer the same lines repeatedly without causing
// a redraw.
bool Overlay::Set(std::vector<std::string> lines) {
  if (lines == lines_) return false;
  lines_ = std::move(lines);
  laid_ = false;
  return true;
}

const OverlayLayout& Overlay::LaidOut(Rect picture) {
  if (!laid_ || !(picture == laidFor_)) {
    layout_ = LayOutOverlay(lines_, picture);
    laidFor_ = picture;
    laid_ = true;
    textureStale_ = true;
  }
  return layout_;
}

// Colours are ARGB. The frame is the ink at half brightness: the mask removes the bit each
// channel's shift pushes into its neighbour, so 0xFFFFB000 gives 0xFF7F5800.
uint32_t Overlay::Colour(uint8_t index) const {
  switch (index) {
    case OverlayLayout::kInk: return ink_;
    case OverlayLayout::kFrame: return 0xFF000000 | ((ink_ >> 1) & 0x7F7F7F);
    default: return kDark;
  }
}

// Writes 32-bit pixels directly, so the target must have four bytes per pixel.
void Overlay::DrawOn(SDL_Surface* target, Rect picture, std::vector<SDL_Rect>& rects) {
  if (lines_.empty()) return;
  const OverlayLayout& layout = LaidOut(picture);
  if (layout.pixels.empty()) return;
  const Rect at = layout.at;
  // Nothing below clips, so a box that would leave the surface is not drawn at all.
  if (at.x < 0 || at.y < 0 || at.x + at.w > target->w || at.y + at.h > target->h) return;
  uint32_t colours[3];
  for (uint8_t i = 0; i < 3; ++i) {
    const uint32_t c = Colour(i);
    colours[i] = SDL_MapRGB(target->format, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                            static_cast<uint8_t>(c));
  }
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  for (int y = 0; y < at.h; ++y) {
    // The pitch counts bytes and may exceed the visible row, so the row is found before the cast
    // to pixels.
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                            static_cast<ptrdiff_t>(at.y + y) * target->pitch) +
                at.x;
    const uint8_t* in = layout.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(at.w);
    for (int x = 0; x < at.w; ++x) out[x] = colours[in[x]];
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  rects.push_back({at.x, at.y, at.w, at.h});
}

void Overlay::DrawOn(SDL_Renderer* renderer, Rect picture) {
  if (lines_.empty()) return;
  const OverlayLayout& layout = LaidOut(picture);
  if (layout.pixels.empty()) return;
  const Size size{layout.at.w, layout.at.h};
  // A texture belongs to the renderer that made it and has a fixed size; new text in a box of
  // equal size just refills it.
  if (texture_ == nullptr || textureOf_ != renderer || !(textureSize_ == size)) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, size.w, size.h);
    if (texture_ == nullptr) return;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    textureOf_ = renderer;
    textureSize_ = size;
    textureStale_ = true;
  }
  if (textureStale_) {
    void* pixels = nullptr;
    int pitch = 0;
    // The stale mark stays set on failure, so the next draw tries again.
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < size.h; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
      const uint8_t* in = layout.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(size.w);
      for (int x = 0; x < size.w; ++x) out[x] = Colour(in[x]);
    }
    SDL_UnlockTexture(texture_);
    textureStale_ = false;
  }
  const SDL_Rect dst{layout.at.x, layout.at.y, size.w, size.h};
  SDL_RenderCopy(renderer, texture_, nullptr, &dst);
}

}  // namespace zv::live
