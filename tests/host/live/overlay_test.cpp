/*
 * Checks the text shown over the picture and the replay speed that can be changed while it plays.
 * HostMessages decides which lines are due at a given time, and LayOutOverlay turns such a list of
 * lines into a bitmap placed inside the picture. ReplayPace is a small value stepped up and down.
 * Times are passed in as arguments, so expiry is tested without waiting.
 */
#include "host/live/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/live/host_messages.h"
#include "host/live/replay_controls.h"

namespace zv::live {
namespace {

// Counting ink lets the tests compare drawn areas without knowing the shapes of the font.
int InkIn(const OverlayLayout& layout) {
  int ink = 0;
  for (uint8_t p : layout.pixels) ink += p == OverlayLayout::kInk ? 1 : 0;
  return ink;
}

TEST(OverlayLayout, GrowsWithTheWindowAndStaysInsideThePicture) {
  struct Case {
    // Where the picture lies in the window. It may start away from the corner, as at x = 240, and
    // the layout's position is in the same coordinates.
    Rect picture;
    std::vector<std::string> lines;
    int scale;
    // The lines after wrapping and after dropping those that do not fit, so they can differ from
    // the input.
    std::vector<std::string> drawn;
  };
  const std::string longLine = "left ship, right: 192.168.100.200:28713, round trip 130 ms, 2 watchers";
  // The scales agree with one step per 270 rows of picture, rounded down and at least 1: 600 rows
  // give 2, 960 give 3 and 1080 give 4. Width can then only lower it.
  const Case cases[] = {
      {{0, 0, 800, 600}, {"paused"}, 2, {"paused"}},
      {{0, 32, 1280, 960}, {"paused", "sound off"}, 3, {"paused", "sound off"}},
      {{240, 0, 1440, 1080}, {"paused"}, 4, {"paused"}},
      // Too wide at 4: smaller, until it fits.
      {{240, 0, 1440, 1080}, {longLine}, 3, {longLine}},
      // Too wide even at one: wrapped at spaces.
      {{0, 0, 200, 150}, {"waiting for a player on UDP port 28713"}, 1, {"waiting for a player on UDP", "port 28713"}},
      // Too many lines for the height: the first ones.
      {{0, 0, 320, 40}, {"one", "two", "three"}, 1, {"one", "two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front() + " in " + std::to_string(c.picture.w) + "x" + std::to_string(c.picture.h));
    const OverlayLayout got = LayOutOverlay(c.lines, c.picture);
    EXPECT_EQ(got.scale, c.scale);
    EXPECT_EQ(got.lines, c.drawn);
    EXPECT_GE(got.at.x, c.picture.x);
    EXPECT_GE(got.at.y, c.picture.y);
    EXPECT_LE(got.at.x + got.at.w, c.picture.x + c.picture.w);
    EXPECT_LE(got.at.y + got.at.h, c.picture.y + c.picture.h);
    // One byte per output pixel, already enlarged, with no padding between rows.
    EXPECT_EQ(got.pixels.size(), static_cast<size_t>(got.at.w) * static_cast<size_t>(got.at.h));
    EXPECT_GT(InkIn(got), 0);
  }
  // Empty pixels mean there is nothing to draw, whether no lines were given or not even one
  // character fits.
  EXPECT_TRUE(LayOutOverlay({}, {0, 0, 800, 600}).pixels.empty());
  EXPECT_TRUE(LayOutOverlay({"x"}, {0, 0, 10, 10}).pixels.empty()) << "no room";
}

TEST(OverlayLayout, AFontPixelIsASquareOfTheScale) {
  // "i" has a lone dot on its top row: at scale 3 it is a 3 x 3 block.
  const OverlayLayout one = LayOutOverlay({"i"}, {0, 0, 640, 270});
  // Both sides are three times those of the first picture, so only the scale differs.
  const OverlayLayout three = LayOutOverlay({"i"}, {0, 0, 1920, 810});
  ASSERT_EQ(one.scale, 1);
  ASSERT_EQ(three.scale, 3);
  // Each font pixel becomes 3 x 3 output pixels, hence nine times the ink.
  EXPECT_EQ(InkIn(three), 9 * InkIn(one));
  // Any byte outside printable ASCII is drawn as "?".
  EXPECT_EQ(InkIn(LayOutOverlay({"\xC3\xA9"}, {0, 0, 640, 270})), 2 * InkIn(LayOutOverlay({"?"}, {0, 0, 640, 270})));
}

TEST(HostMessages, NotesGoAfterAWhileAndAWaitingStatusStays) {
  const WallTime t0{};
  HostMessages m;
  m.Note("paused", t0);
  m.Status("waiting for a player on UDP port 28713", t0);
  // The status comes first although the note was added before it.
  EXPECT_EQ(m.Lines(t0 + std::chrono::seconds(1), std::nullopt),
            (std::vector<std::string>{"waiting for a player on UDP port 28713", "paused"}));
  // After ten seconds the note has expired but the waiting status has not. The replay line is
  // handed in by the caller and goes below the status.
  EXPECT_EQ(m.Lines(t0 + std::chrono::seconds(10), "replay 2x 0:10 / 1:00"),
            (std::vector<std::string>{"waiting for a player on UDP port 28713", "replay 2x 0:10 / 1:00"}));
  // Connected: shown for a while; a new round trip only changes the figure.
  const WallTime t1 = t0 + std::chrono::seconds(20);
  m.Status("left ship, right: 10.0.0.2:5000, round trip 40 ms", t1);
  m.Status("left ship, right: 10.0.0.2:5000, round trip 41 ms", t1 + std::chrono::seconds(2));
  EXPECT_EQ(m.Lines(t1 + std::chrono::seconds(3), std::nullopt),
            (std::vector<std::string>{"left ship, right: 10.0.0.2:5000, round trip 41 ms"}));
  // The new figure must not restart the time the status is shown: if it did, the line would be
  // visible at this very moment.
  m.Status("left ship, right: 10.0.0.2:5000, round trip 52 ms", t1 + std::chrono::seconds(6));
  EXPECT_TRUE(m.Lines(t1 + std::chrono::seconds(6), std::nullopt).empty());
  // More than the figure changed here, so the status is shown again.
  m.Status("left ship, right: gone", t1 + std::chrono::seconds(7));
  EXPECT_EQ(m.Lines(t1 + std::chrono::seconds(8), std::nullopt), (std::vector<std::string>{"left ship, right: gone"}));
  m.Status("joining 10.0.0.1:28713", t1 + std::chrono::seconds(30));
  EXPECT_EQ(m.Lines(t1 + std::chrono::seconds(60), std::nullopt), (std::vector<std::string>{"joining 10.0.0.1:28713"}));
  // The newest notes at once.
  for (const char* n : {"a", "b", "c", "d"}) m.Note(n, t1);
  // Three notes fit at once, oldest at the top; the fourth pushed out "a".
  EXPECT_EQ(m.Lines(t1, std::nullopt), (std::vector<std::string>{"joining 10.0.0.1:28713", "b", "c", "d"}));
}

TEST(ReplayPace, StepsFromAQuarterToSixteenThenAsFastAsItGoes) {
  ReplayPace pace;
  std::vector<std::string> up{pace.SpeedText()};
  // Faster returns a new pace and leaves the old one alone, so the result is assigned back. The
  // sixth step stays at "fastest".
  for (int i = 0; i < 6; ++i) up.push_back((pace = pace.Faster()).SpeedText());
  EXPECT_EQ(up, (std::vector<std::string>{"1x", "2x", "4x", "8x", "16x", "fastest", "fastest"}));
  std::vector<std::string> down;
  // Goes on from "fastest", where the first loop ended, so the first step down is 16x. The eighth
  // stays at 1/4x.
  for (int i = 0; i < 8; ++i) down.push_back((pace = pace.Slower()).SpeedText());
  EXPECT_EQ(down, (std::vector<std::string>{"16x", "8x", "4x", "2x", "1x", "1/2x", "1/4x", "1/4x"}));
  // Own holds for the default pace, 1x and running; the 1/4x reached here fails it, and so does a
  // pause at 1x.
  EXPECT_FALSE(pace.Own());
  EXPECT_TRUE(ReplayPace{}.Own());
  EXPECT_FALSE((ReplayPace{.paused = true}).Own());
}

}  // namespace
}  // namespace zv::live
