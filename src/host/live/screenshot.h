// Screenshots (F12): the picture shown, saved as two PNG files in the
// screenshot folder, named by the local date and time:
//   zorvanek-YYYYMMDD-HHMMSS.png          the picture as the player sees it,
//                                         in the palette's colour, at the
//                                         size it has in the window, every
//                                         pixel crisp (4:3, or square pixels)
//   zorvanek-YYYYMMDD-HHMMSS-640x200.png  the display memory exactly: one bit
//                                         a pixel, lit white
// A second shot within the same second gets "-2", "-3", ... after the time.
// The folder is the `screenshot-dir` setting, else "zorvanek" in the
// pictures folder of xdg-user-dirs ($XDG_PICTURES_DIR, else ~/Pictures).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/picture.h"

namespace zv::live {

enum class PngFormat { Grey1, Rgb8, Rgba8 };

// Writes `height` rows (top first) of `width` pixels, packed as `format` says
// (Grey1: eight pixels a byte, the leftmost in bit 7, 1 white), to a new file
// `path`; an existing file is left alone and counts as a failure. On failure
// gives false and the reason in `why`, and leaves no file behind.
bool WritePng(const std::string& path, PngFormat format, int width, int height, const std::vector<uint8_t>& pixels,
              std::string& why);

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows of 3 * width bytes, top first
};

// The display memory's 200 rows of 80 bytes in screen order (the memory
// keeps even rows at 0x0000 and odd ones at 0x2000).
std::vector<uint8_t> PictureRows(const Picture& video);

// The picture as the window shows it at `view` pixels (the picture's
// rectangle in the window), lit pixels in `lit` (0xAARRGGBB): every output
// pixel the colour of the picture pixel under its centre, so the pixels stay
// crisp at any size. An empty `view` is 800 x 600 (640 x 200 with
// `squareAspect`).
RgbImage PlayerView(const Picture& video, bool squareAspect, uint32_t lit, Size view = {});

// "zorvanek-20261223-142501", and for n > 1 "zorvanek-20261223-142501-n".
std::string ScreenshotStem(const std::tm& when, int n);

// Where screenshots go: `setting` if given ("~/" is the home folder), else
// "zorvanek" in the pictures folder: XDG_PICTURES_DIR of
// `configHome`/user-dirs.dirs (configHome: $XDG_CONFIG_HOME, else
// ~/.config), else the environment's `picturesDir`, else ~/Pictures.
// Empty when there is no home folder to go by.
std::string ScreenshotFolder(const std::string& setting, const char* configHome, const char* home,
                             const char* picturesDir);

// `path` with the home folder `home` at its start written "~".
std::string HomeShort(const std::string& path, const char* home);

// Saves both files for the local time `now` in `folder` (made if missing)
// and gives their paths, the view first.
bool SaveScreenshot(const Picture& video, bool squareAspect, uint32_t lit, Size view, const std::string& folder,
                    std::time_t now, std::vector<std::string>& names, std::string& why);

}  // namespace zv::live
