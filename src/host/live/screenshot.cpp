/*
 * Turns a picture into two images, writes them as PNG files and works out the folder they belong
 * in. SaveScreenshot makes the folder, finds a number free for both names, scales the picture with
 * PlayerView and passes each image to WritePng, which checks it and has Encode run libpng.
 * Failures come back as false with the reason in `why`, and the two files are kept as a pair: when
 * the second cannot be written, the first is removed.
 */
#include "host/live/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "host/xdg_dirs.h"

namespace zv::live {
namespace {

constexpr int kViewWidth = 800, kViewHeight = 600;

struct PngError {
  char message[200] = "";
};

// libpng requires that its error handler never return, so this keeps the text (cut to fit) and
// jumps to the setjmp in Encode.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  png_longjmp(png, 1);
}

// Given in place of a null handler, with which libpng would print its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Only plain data here, so that the long jump of libpng's error leaves no
// destructor unrun.
bool Encode(FILE* file, int colourType, int bitDepth, int width, int height, size_t rowBytes, const uint8_t* pixels,
            PngError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(error.message, sizeof error.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // An error in any libpng call below comes back here a second time. `png` and `info` are not
  // changed after setjmp, so their values still hold for the clean-up. When `info` could not be
  // made, no message may have been set, hence the default text.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error.message[0] == '\0') std::snprintf(error.message, sizeof error.message, "out of memory");
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, PngFormat format, int width, int height, const std::vector<uint8_t>& pixels,
              std::string& why) {
  int colourType = PNG_COLOR_TYPE_GRAY, bitDepth = 8;
  size_t rowBytes = 0;
  switch (format) {
    case PngFormat::Grey1:
      bitDepth = 1;
      // Rounded up to whole bytes: 640 pixels take 80 bytes, 641 take 81.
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
  // Encode reads height rows of rowBytes without looking at the vector's size, so the exact match
  // has to be settled here. It also comes before the file is created, so a refusal leaves nothing
  // to remove.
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
  // Closing flushes what is still buffered, so a full disk may show only now. An earlier reason
  // from libpng is kept.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    why = path + ": " + std::strerror(errno);
  }
  // Reached only when this call created the file, so a file that was there before is never
  // deleted.
  if (!ok) std::remove(path.c_str());
  return ok;
}

std::vector<uint8_t> PictureRows(const Picture& video) {
  std::vector<uint8_t> rows(static_cast<size_t>(kRowBytes) * kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * kRowBytes, video.data() + VideoRowOffset(y), kRowBytes);
  return rows;
}

RgbImage PlayerView(const Picture& video, bool squareAspect, uint32_t lit, Size view) {
  const uint8_t litRgb[3] = {static_cast<uint8_t>(lit >> 16), static_cast<uint8_t>(lit >> 8),
                             static_cast<uint8_t>(lit)};
  const std::vector<uint8_t> rows = PictureRows(video);
  // The leftmost pixel is the top bit: x = 10 reads byte 1, bit 5.
  auto bit = [&rows](int x, int y) { return (rows[static_cast<size_t>(y) * kRowBytes + x / 8] >> (7 - x % 8)) & 1; };

  if (view.w <= 0 || view.h <= 0)
    view = squareAspect ? Size{kPictureWidth, kPictureHeight} : Size{kViewWidth, kViewHeight};
  RgbImage image;
  image.width = view.w;
  image.height = view.h;
  const size_t rowBytes = 3 * static_cast<size_t>(image.width);
  image.rgb.resize(rowBytes * static_cast<size_t>(image.height));
  // The picture column under output column i's centre: floor((2i + 1) W / 2w).
  std::vector<int> column(static_cast<size_t>(view.w));
  // With a view 800 wide, columns 0 to 4 take picture columns 0, 1, 2, 2, 3, and column 799 takes
  // 639, so the index stays in range. The 64-bit product cannot overflow for any int width.
  for (int i = 0; i < view.w; ++i)
    column[static_cast<size_t>(i)] = static_cast<int>((2 * int64_t{i} + 1) * kPictureWidth / (2 * int64_t{view.w}));
  int last = -1;
  for (int j = 0; j < view.h; ++j) {
    uint8_t* out = image.rgb.data() + static_cast<size_t>(j) * rowBytes;
    const int y = static_cast<int>((2 * int64_t{j} + 1) * kPictureHeight / (2 * int64_t{view.h}));
    // At 600 rows each picture row fills three, and two of them are copies. `last` starts at -1,
    // so row 0 is always drawn and the copy never reads before the buffer.
    if (y == last) {
      std::memcpy(out, out - rowBytes, rowBytes);
      continue;
    }
    last = y;
    for (int i = 0; i < view.w; ++i) {
      const bool on = bit(column[static_cast<size_t>(i)], y) != 0;
      for (int c = 0; c < 3; ++c) out[3 * i + c] = on ? litRgb[c] : 0;
    }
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

namespace {

// XDG_PICTURES_DIR as user-dirs.dirs gives it: "$HOME/..." or an absolute
// path, in double quotes; anything else is not taken.
std::optional<std::string> PicturesDirIn(const std::string& file, const std::string& home) {
  // A file that cannot be opened yields no lines and so no folder. Later valid entries replace
  // earlier ones, as they would if a shell read the file.
  std::ifstream in(file);
  std::optional<std::string> found;
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 17, "XDG_PICTURES_DIR=") != 0) continue;
    std::string value = line.substr(start + 17);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // $HOME must stand alone or be followed by a slash: with home "/h", "$HOME/Pics" becomes
    // "/h/Pics", while "$HOMES/Pics" is passed over.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = home + value.substr(5);
    else if (!value.empty() && value.front() == '/')
      found = value;
  }
  return found;
}

}  // namespace

std::string ScreenshotFolder(const std::string& setting, const char* configHome, const char* home,
                             const char* picturesDir) {
  const std::string homeDir = home != nullptr ? home : "";
  if (!setting.empty()) {
    // "~/shots" with home "/h" gives "/h/shots"; a form such as "~name/shots" is used as it
    // stands. Without a home the result is empty, which SaveScreenshot turns down.
    if (setting == "~" || setting.rfind("~/", 0) == 0) return homeDir.empty() ? "" : homeDir + setting.substr(1);
    return setting;
  }
  const std::string config = XdgBaseDir(configHome, home, ".config");
  std::optional<std::string> pictures;
  if (!config.empty() && !homeDir.empty()) pictures = PicturesDirIn(config + "/user-dirs.dirs", homeDir);
  // From here on `pictures` holds a value, perhaps an empty one, so it can be dereferenced below.
  if (!pictures) pictures = XdgBaseDir(picturesDir, home, "Pictures");
  if (pictures->empty()) return "";
  while (pictures->size() > 1 && pictures->back() == '/') pictures->pop_back();
  return *pictures + "/zorvanek";
}

std::string HomeShort(const std::string& path, const char* home) {
  if (home == nullptr || *home == '\0') return path;
  std::string prefix = home;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // The match has to end at a slash: home "/home/me" shortens "/home/me/a.png" to "~/a.png" but
  // leaves "/home/me2/a.png" alone. The home folder itself is also left as it is.
  if (prefix == "/" || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
      path[prefix.size()] != '/')
    return path;
  return "~" + path.substr(prefix.size());
}

bool SaveScreenshot(const Picture& video, bool squareAspect, uint32_t lit, Size view, const std::string& folder,
                    std::time_t now, std::vector<std::string>& names, std::string& why) {
  if (folder.empty()) {
    why = "no folder for screenshots (HOME is not set; the setting screenshot-dir names one)";
    return false;
  }
  std::error_code made;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, made);
  if (made) {
    why = folder + ": " + made.message();
    return false;
  }
  std::tm local{};
  localtime_r(&now, &local);
  std::string exact, shown;
  const std::string dir = folder.back() == '/' ? folder : folder + "/";
  for (int n = 1;; ++n) {
    if (n > 999) {
      why = "no free screenshot name for " + ScreenshotStem(local, 1);
      return false;
    }
    const std::string stem = dir + ScreenshotStem(local, n);
    shown = stem + ".png";
    exact = stem + "-640x200.png";
    std::error_code ec;
    // Both names must be free, so that the pair shares one number. A check that itself fails
    // counts as free; the exclusive open in WritePng then decides.
    if (!std::filesystem::exists(exact, ec) && !std::filesystem::exists(shown, ec)) break;
  }
  const RgbImage image = PlayerView(video, squareAspect, lit, view);
  if (!WritePng(shown, PngFormat::Rgb8, image.width, image.height, image.rgb, why)) return false;
  // WritePng removes only its own unfinished file, so the view already saved has to be removed
  // here. `names` is set only once both files exist.
  if (!WritePng(exact, PngFormat::Grey1, kPictureWidth, kPictureHeight, PictureRows(video), why)) {
    std::remove(shown.c_str());
    return false;
  }
  names = {shown, exact};
  return true;
}

}  // namespace zv::live
