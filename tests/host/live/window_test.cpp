/*
 * Checks the first window size for several desktops, both for a size chosen to fit and for a scale
 * asked for by the user.
 */
#include "host/live/window.h"

#include <gtest/gtest.h>

namespace zv::live {
namespace {

TEST(LiveLayout, DefaultWindowSizeFitsTheDesktopUnlessAScaleIsAskedFor) {
  struct Case {
    Size desktop;
    int scale;
    bool square;
    Size want;
  };
  // Scale 3 gives 3 * 640 by 3 * 480, taller than its desktop. Square pixels count 200 lines a
  // step, so scale 2 gives 1280 by 400.
  const Case cases[] = {
      {{1920, 1050}, 0, false, {960, 720}},
      {{2560, 1400}, 0, false, {1600, 1200}},
      {{1280, 1024}, 0, false, {960, 720}},
      {{800, 600}, 0, false, {640, 480}},
      {{640, 480}, 0, false, {576, 432}},  // a desktop too small for 640 x 480
      {{1920, 1050}, 0, true, {1600, 500}},
      {{1920, 1050}, 3, false, {1920, 1440}},  // asked for: given, whatever the desktop
      {{1920, 1050}, 2, true, {1280, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "desktop " << c.desktop.w << "x" << c.desktop.h << ", scale " << c.scale
                                    << (c.square ? " square" : ""));
    const Size got = DefaultWindowSize(c.desktop, c.scale, c.square);
    EXPECT_EQ(got, c.want) << got.w << "x" << got.h;
  }
}

}  // namespace
}  // namespace zv::live
