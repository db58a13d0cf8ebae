#include "host/live/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zv::live {
namespace {

constexpr int kViewWidth = 800, kViewHeight = 600, kViewRowRepeat = kViewHeight / kPictureHeight;

struct PngError {
  char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Only plain data here, so that the long jump of libpng's error leaves no
// destructor unrun.
bool Encode(FILE* file, int colourType, int bitDepth, int width, int height, size_t rowBytes,
            const uint8_t* pixels, PngError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(error.message, sizeof error.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error.message[0] == '\0') std::snprintf(error.message, sizeof error.message, "out of memory");
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, PngFormat format, int width, int height,
              const std::vector<uint8_t>& pixels, std::string& why) {
  int colourType = PNG_COLOR_TYPE_GRAY, bitDepth = 8;
  size_t rowBytes = 0;
  switch (format) {
    case PngFormat::Grey1:
      bitDepth = 1;
      rowBytes = (static_cast<size_t>(width) + 7) / 8;
      break;
    case PngFormat::Rgb8:
      colourType = PNG_COLOR_TYPE_RGB;
      rowBytes = 3 * static_cast<size_t>(width);
      break;
    case PngFormat::Rgba8:
      colourType = PNG_COLOR_TYPE_RGB_ALPHA;
      rowBytes = 4 * static_cast<size_t>(width);
      break;
  }
  if (width <= 0 || height <= 0 || pixels.size() != rowBytes * static_cast<size_t>(height)) {
    why = path + ": no picture to write";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wbx");  // never over an existing file
  if (file == nullptr) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  PngError error;
  bool ok = Encode(file, colourType, bitDepth, width, height, rowBytes, pixels.data(), error);
  if (!ok) why = path + ": " + error.message;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    why = path + ": " + std::strerror(errno);
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

std::vector<uint8_t> PictureRows(const Picture& video) {
  std::vector<uint8_t> rows(static_cast<size_t>(kRowBytes) * kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * kRowBytes, video.data() + VideoRowOffset(y),
                kRowBytes);
  return rows;
}

RgbImage PlayerView(const Picture& video, bool squareAspect, uint32_t lit) {
  const uint8_t litRgb[3] = {static_cast<uint8_t>(lit >> 16), static_cast<uint8_t>(lit >> 8), static_cast<uint8_t>(lit)};
  const std::vector<uint8_t> rows = PictureRows(video);
  auto bit = [&rows](int x, int y) { return (rows[static_cast<size_t>(y) * kRowBytes + x / 8] >> (7 - x % 8)) & 1; };

  RgbImage image;
  image.width = squareAspect ? kPictureWidth : kViewWidth;
  image.height = squareAspect ? kPictureHeight : kViewHeight;
  const int repeat = squareAspect ? 1 : kViewRowRepeat;
  const size_t rowBytes = 3 * static_cast<size_t>(image.width);
  image.rgb.resize(rowBytes * static_cast<size_t>(image.height));
  // Output column i spans [W i, W (i + 1)) and picture column x spans
  // [w x, w (x + 1)) in units of 1 / (w W) of the picture's width.
  const int W = kPictureWidth, w = image.width;
  for (int y = 0; y < kPictureHeight; ++y) {
    uint8_t* out = image.rgb.data() + static_cast<size_t>(y) * repeat * rowBytes;
    for (int i = 0; i < w; ++i) {
      const int from = W * i, to = W * (i + 1);
      int covered = 0;  // lit units within the output pixel
      for (int x = from / w; x < kPictureWidth && w * x < to; ++x) {
        const int lo = std::max(from, w * x), hi = std::min(to, w * (x + 1));
        if (bit(x, y)) covered += hi - lo;
      }
      for (int c = 0; c < 3; ++c)
        out[3 * i + c] = static_cast<uint8_t>((litRgb[c] * covered + W / 2) / W);
    }
    for (int r = 1; r < repeat; ++r) std::memcpy(out + r * rowBytes, out, rowBytes);
  }
  return image;
}

std::string ScreenshotStem(const std::tm& when, int n) {
  char stem[64];
  std::strftime(stem, sizeof stem, "zorvanek-%Y%m%d-%H%M%S", &when);
  std::string out = stem;
  if (n > 1) out += "-" + std::to_string(n);
  return out;
}

bool SaveScreenshot(const Picture& video, bool squareAspect, uint32_t lit, std::time_t now,
                    std::vector<std::string>& names, std::string& why) {
  std::tm local{};
  localtime_r(&now, &local);
  std::string exact, view;
  for (int n = 1;; ++n) {
    if (n > 999) {
      why = "no free screenshot name for " + ScreenshotStem(local, 1);
      return false;
    }
    const std::string stem = ScreenshotStem(local, n);
    exact = stem + ".png";
    view = stem + "-screen.png";
    std::error_code ec;
    if (!std::filesystem::exists(exact, ec) && !std::filesystem::exists(view, ec)) break;
  }
  if (!WritePng(exact, PngFormat::Grey1, kPictureWidth, kPictureHeight, PictureRows(video), why)) return false;
  const RgbImage image = PlayerView(video, squareAspect, lit);
  if (!WritePng(view, PngFormat::Rgb8, image.width, image.height, image.rgb, why)) {
    std::remove(exact.c_str());
    return false;
  }
  names = {exact, view};
  return true;
}

}  // namespace zv::live
