/*
 * Checks where screenshots are saved, how a path is shortened for showing, and how picture pixels
 * are stretched to an output image. The folder cases rewrite one user-dirs.dirs in the test's
 * temporary directory, while the home folder and the environment's value are passed as arguments.
 * The view test lights two pixels at opposite corners of the picture, then counts the output
 * pixels that take their colour.
 */
#include "host/live/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zv::live {
namespace {

TEST(ScreenshotFolder, FollowsTheSettingThenUserDirsThenTheEnvironmentThenPictures) {
  const std::filesystem::path config = std::filesystem::path(testing::TempDir()) / "zv-user-dirs";
  std::filesystem::create_directories(config);
  const std::string withFile = config.string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // ScreenshotFolder reads the file.
  auto userDirs = [&](const std::string& text) { std::ofstream(config / "user-dirs.dirs") << text; };
  struct Case {
    const char* name;
    std::string file;  // user-dirs.dirs; empty: none
    std::string setting;
    const char* env;
    std::string want;
  };
  // The setting is used as it stands, with a leading ~ expanded, while a folder from the other
  // sources gets "zorvanek" added. A source that can't be used, such as a relative or unquoted
  // path, falls through to the next one instead of failing.
  const Case cases[] = {
      {"the setting", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/shots", "/env", "/srv/shots"},
      {"the setting from home", "", "~/shots", nullptr, "/home/p/shots"},
      {"$HOME in user-dirs", "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "", "/env", "/home/p/Bilder/zorvanek"},
      {"absolute in user-dirs", "XDG_PICTURES_DIR=\"/data/pics/\"\r\n", "", nullptr, "/data/pics/zorvanek"},
      {"user-dirs not quoted", "XDG_PICTURES_DIR=$HOME/x\n", "", "/env", "/env/zorvanek"},
      {"user-dirs relative", "XDG_PICTURES_DIR=\"pics\"\n", "", nullptr, "/home/p/Pictures/zorvanek"},
      {"$HOMEX is not $HOME", "XDG_PICTURES_DIR=\"$HOMEX/a\"\n", "", nullptr, "/home/p/Pictures/zorvanek"},
      {"no file, the environment", "", "", "/env/", "/env/zorvanek"},
      {"a relative environment", "", "", "rel", "/home/p/Pictures/zorvanek"},
      {"neither", "", "", nullptr, "/home/p/Pictures/zorvanek"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case with an empty `file` must not find the file of the case before it. Removing a file
    // that isn't there is no error.
    std::filesystem::remove(config / "user-dirs.dirs");
    if (!c.file.empty()) userDirs(c.file);
    EXPECT_EQ(ScreenshotFolder(c.setting, withFile.c_str(), "/home/p", c.env), c.want);
  }
  std::filesystem::remove(config / "user-dirs.dirs");
  // Only the last resort, Pictures, and a $HOME or ~ need a home; an absolute environment folder
  // works without one.
  EXPECT_EQ(ScreenshotFolder("", nullptr, nullptr, nullptr), "") << "no home: no folder";
  EXPECT_EQ(ScreenshotFolder("", nullptr, nullptr, "/env"), "/env/zorvanek");
}

TEST(ScreenshotFolder, HomeShortWritesTheHomeFolderAsTilde) {
  EXPECT_EQ(HomeShort("/home/p/Pictures/a.png", "/home/p"), "~/Pictures/a.png");
  EXPECT_EQ(HomeShort("/home/p/Pictures/a.png", "/home/p/"), "~/Pictures/a.png");
  // The match must end at a whole folder name: "/home/pa" starts with the text "/home/p" but is
  // another folder.
  EXPECT_EQ(HomeShort("/home/pa/a.png", "/home/p"), "/home/pa/a.png");
  EXPECT_EQ(HomeShort("/tmp/a.png", nullptr), "/tmp/a.png");
  EXPECT_EQ(HomeShort("/a.png", "/"), "/a.png");
}

TEST(ScreenshotView, EveryPixelIsThePicturePixelUnderItsCentre) {
  // The braces zero the whole picture, so the two pixels set below are the only ones lit.
  Picture video{};
  // Picture pixel (1, 0) and (639, 199) lit: the top row's bytes are at 0,
  // the last (odd) row at 0x2000 + 99 * 80.
  video[0] = 0x40;
  // Row 199 is odd and is row 99 of the second half, since 2 * 99 + 1 = 199. The lowest bit of a
  // byte is its rightmost pixel.
  video[0x2000 + 99 * kRowBytes + kRowBytes - 1] = 0x01;
  const uint32_t amber = 0xFFFFB000;
  const RgbImage image = PlayerView(video, false, amber, {1440, 1080});
  ASSERT_EQ(image.width, 1440);
  ASSERT_EQ(image.height, 1080);
  // Green alone tells lit from dark, because the loop asserts that each pixel is exactly black or
  // exactly amber.
  auto lit = [&](int x, int y) { return image.rgb[(static_cast<size_t>(y) * 1440 + x) * 3 + 1] == 0xB0; };
  int litCount = 0;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1440; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * 1440 + x) * 3];
      ASSERT_TRUE((p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 0xFF && p[1] == 0xB0 && p[2] == 0))
          << "a colour between at " << x << "," << y;
      litCount += lit(x, y) ? 1 : 0;
    }
  // Column 1 of 640 covers output columns 2.25 to 4.5: centres 2.5, 3.5; row 0
  // covers 0 to 5.4: rows 0 to 4. The last pixel likewise at the far corner.
  EXPECT_TRUE(lit(2, 0) && lit(3, 4) && lit(1439, 1079) && lit(1438, 1075));
  // The nearest neighbours outside: column 4 has its centre at 4.5, where picture column 2 begins,
  // and row 5 has its centre at 5.5, past 5.4.
  EXPECT_FALSE(lit(1, 0) || lit(4, 0) || lit(2, 5));
  EXPECT_EQ(litCount, 2 * 5 + 2 * 5);
  // In the square view with no size given, one output pixel stands for one picture pixel.
  const RgbImage square = PlayerView(video, true, amber);
  EXPECT_EQ(square.width, 640);
  EXPECT_EQ(square.height, 200);
}

}  // namespace
}  // namespace zv::live
