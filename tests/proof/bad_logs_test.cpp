// Broken input logs given to the program as a user would give them
// (`zorvanek --headless --input FILE`): each ends at once with one line that
// names the file and the line, exit status 2, and nothing run.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/options.h"
#include "app/session.h"

namespace zv {
namespace {

struct Outcome {
  int status = -1;
  std::string message;
  bool ran = false;
};

// What main() does with the command line, up to the run.
Outcome RunCommandLine(const std::string& path) {
  const char* argv[] = {"zorvanek", "--headless", "--input", path.c_str()};
  const ParsedOptions parsed = ParseOptions(4, argv);
  Outcome out;
  if (!parsed.ok) {
    out.status = 2;
    out.message = parsed.error;
    return out;
  }
  RunSettings settings;
  std::string error;
  if (!ResolveSettings(parsed.options, settings, error)) {
    out.status = 2;
    out.message = error;
    return out;
  }
  out.ran = true;
  out.status = RunHeadless(parsed.options, settings, error);
  out.message = error;
  return out;
}

std::string WriteLog(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "zv_bad_" + name + ".log";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

const std::string kHead = "zorvanek-input 1\n";

std::string ManyEvents(int n) {
  std::string text = kHead;
  for (int i = 0; i < n; ++i) text += std::to_string(100 + i) + " A down\n";
  return text;
}

TEST(BadLogs, EachEndsWithItsLineNamedAndStatusTwo) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    const char* says;
  };
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
  const Case cases[] = {
      {"empty", "", 1, "expected \"zorvanek-input 1\" as the first line, got end of file"},
      {"only_comments", "# nothing\n\n", 2, "got end of file"},
      {"wrong_header", "zorvanek-record 1\n120 F2 down\n", 1, "got \"zorvanek-record 1\""},
      {"wrong_version", "zorvanek-input 2\n", 1, "unsupported version \"2\""},
      {"unknown_key", kHead + "120 F2 down\n130 F13 down\n", 3, "got \"F13\""},
      {"lower_case_key", kHead + "120 f2 down\n", 2, "got \"f2\""},
      {"letters_in_stamp", kHead + "12x F2 down\n", 2, "expected a stamp"},
      {"empty_offset", kHead + "120+ F2 down\n", 2, "expected a stamp"},
      {"offset_too_big", kHead + "120+16390 F2 down\n", 2, "offset from 0 to 16389"},
      {"negative_stamp", kHead + "-5 F2 down\n", 2, "expected a stamp"},
      {"backwards", kHead + "200 F2 down\n199+16389 F2 up\n", 3, "no earlier than the one before (200)"},
      {"no_action", kHead + "120\n", 2, "after the stamp, got end of line"},
      {"no_direction", kHead + "120 F2\n", 2, "\"down\" or \"up\""},
      {"cut_direction", kHead + "120 F2 do", 2, "got \"do\""},
      {"byte_without_value", kHead + "120 byte\n", 2, "after \"byte\", got end of line"},
      {"byte_too_wide", kHead + "120 byte 0x100\n", 2, "got \"0x100\""},
      {"extra_word", kHead + "120 F2 down now\n", 2, "end of line after the event"},
      {"huge_stamp", kHead + "99999999999999999999999999 F2 down\n", 2, "stamp tick from 0 to"},
      {"huge_time_of_day", kHead + "time-of-day 99999999999\n", 2, "from 0 to 1573039"},
      {"passes_too_many", kHead + "passes-per-tick 1001\n", 2, "from 1 to 1000"},
      {"passes_zero", kHead + "passes-per-tick 0\n", 2, "from 1 to 1000"},
      {"setting_after_event", kHead + "120 F2 down\ntime-of-day 5\n", 3, "settings come before the first event"},
      {"setting_twice", kHead + "time-of-day 5\ntime-of-day 6\n", 3, "first on line 2"},
      {"nul_byte", kHead + std::string("120 F2 down\n130 F2\0up\n", 19), 3, "control byte 0x00"},
      {"binary_junk", junk, 1, "expected"},
      {"junk_after_events", kHead + "120 F2 down\n" + junk, 3, "expected"},
      {"long_line", kHead + "120 F2 down #" + std::string(5000, 'x') + "\n", 2, "at most 4096 characters"},
      {"bad_line_after_many", ManyEvents(200000) + "9 A down\n", 200002, "no earlier than the one before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteLog(c.name, c.text);
    const auto start = std::chrono::steady_clock::now();
    const Outcome out = RunCommandLine(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out.status, 2);
    EXPECT_FALSE(out.ran);
    const std::string where = "zorvanek: " + path + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(out.message.rfind(where, 0), 0u) << out.message;
    EXPECT_NE(out.message.find(c.says), std::string::npos) << out.message;
    EXPECT_EQ(out.message.find('\n'), std::string::npos) << out.message;
    EXPECT_LT(seconds, 10.0);
  }
}

TEST(BadLogs, AMissingFileSaysSoWithStatusTwo) {
  const std::string path = testing::TempDir() + "zv_bad_no_such_dir/none.log";
  const Outcome out = RunCommandLine(path);
  EXPECT_EQ(out.status, 2);
  EXPECT_FALSE(out.ran);
  EXPECT_EQ(out.message, "zorvanek: " + path + ": cannot read: No such file or directory");
}

}  // namespace
}  // namespace zv
