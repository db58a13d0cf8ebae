// Screenshots (F12): the picture shown, saved as two PNG files in the current
// directory, named by the local date and time:
//   zorvanek-YYYYMMDD-HHMMSS.png         the display memory exactly: 640 x 200,
//                                        one bit a pixel, lit white
//   zorvanek-YYYYMMDD-HHMMSS-screen.png  the picture as the player sees it, in
//                                        the palette's colour: 800 x 600 (4:3,
//                                        every row three rows high), or
//                                        640 x 200 with square pixels
// A second shot within the same second gets "-2", "-3", ... after the time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/live/display.h"

namespace zv::live {

enum class PngFormat { Grey1, Rgb8, Rgba8 };

// Writes `height` rows (top first) of `width` pixels, packed as `format` says
// (Grey1: eight pixels a byte, the leftmost in bit 7, 1 white), to a new file
// `path`; an existing file is left alone and counts as a failure. On failure
// gives false and the reason in `why`, and leaves no file behind.
bool WritePng(const std::string& path, PngFormat format, int width, int height,
              const std::vector<uint8_t>& pixels, std::string& why);

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows of 3 * width bytes, top first
};

// The display memory's 200 rows of 80 bytes in screen order (the memory
// keeps even rows at 0x0000 and odd ones at 0x2000).
std::vector<uint8_t> PictureRows(const Picture& video);

// The picture as the window shows it, lit pixels in `lit` (0xAARRGGBB): 4:3
// at 800 x 600, each row three times and each column 1.25 pixels wide (a
// column's edge shares a pixel with its neighbour, by how much of the pixel
// each covers); with `squareAspect` 640 x 200, one pixel for one.
RgbImage PlayerView(const Picture& video, bool squareAspect, uint32_t lit);

// "zorvanek-20261223-142501", and for n > 1 "zorvanek-20261223-142501-n".
std::string ScreenshotStem(const std::tm& when, int n);

// Saves both files for the local time `now`, in the current directory, and
// gives their names, the exact picture first.
bool SaveScreenshot(const Picture& video, bool squareAspect, uint32_t lit, std::time_t now,
                    std::vector<std::string>& names, std::string& why);

}  // namespace zv::live
